/*
 * Awaits a task inside a catch-all coroutine and hands whatever escapes to one process-wide
 * handler, or to the log when none is set.
 */
#include "platform/guarded_zone.h"

#include "platform/traced_exception.h"

#include <QtGlobal>

namespace {
GuardedZone::Handler &handler()
{
    static GuardedZone::Handler h;
    return h;
}

QCoro::Task<> guard(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        GuardedZone::report(std::current_exception());
    }
}
} // namespace

void GuardedZone::setHandler(Handler h)
{
    handler() = std::move(h);
}

void GuardedZone::report(std::exception_ptr error)
{
    if (handler()) {
        try {
            handler()(error);
        } catch (...) {
            // The text logged is that of the original error, not of the one the handler threw.
            qWarning("guarded zone: the error handler threw while handling: %s",
                qPrintable(TracedException::textOf(error)));
        }
        return;
    }
    qWarning("guarded zone: unhandled error: %s", qPrintable(TracedException::textOf(error)));
}

void spawnGuarded(QCoro::Task<> task)
{
    // The returned task object is dropped; a QCoro coroutine runs on without it.
    guard(std::move(task));
}
