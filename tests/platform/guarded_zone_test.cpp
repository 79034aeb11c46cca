/*
 * Checks that an exception escaping a task started with spawnGuarded() ends up in the one
 * GuardedZone handler, and that a handler which itself throws does not end the process.
 */
#include "platform/guarded_zone.h"
#include "platform/traced_exception.h"
#include "tests/support/task_wait.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
QCoro::Task<> throwsAtOnce()
{
    throw TracedException(QStringLiteral("at once"));
    // Not reached, but it makes this function a coroutine, so the exception is stored in the task
    // instead of leaving the call.
    co_return;
}

QCoro::Task<> throwsLater()
{
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("later");
}

QCoro::Task<int> succeeds()
{
    co_await QCoro::sleepFor(1ms);
    co_return 1;
}

void spin(const QStringList &seen, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (seen.size() < count && timer.elapsed() < 2000)
        waitOrThrow(QCoro::sleepFor(2ms));
}
} // namespace

TEST(GuardedZone, EscapingErrorsReachTheOneHandler)
{
    QStringList seen;
    GuardedZone::setHandler([&](std::exception_ptr error) { seen << TracedException::textOf(error); });
    // Started first but fails only after 5 ms, so its text comes second in seen.
    spawnGuarded(throwsLater());
    spawnGuarded(throwsAtOnce());
    spawnGuarded(succeeds());
    spin(seen, 2);
    waitOrThrow(QCoro::sleepFor(10ms));
    // The handler refers to the local seen, so it is removed before seen goes out of scope.
    GuardedZone::setHandler({});
    EXPECT_EQ(seen, (QStringList { "at once", "later" }));
}

TEST(GuardedZone, HandlerThatThrowsDoesNotTakeTheProcessDown)
{
    GuardedZone::setHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    spawnGuarded(throwsAtOnce());
    GuardedZone::setHandler({});
    SUCCEED();
}
