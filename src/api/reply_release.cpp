/*
 * Keeps a reference to each non-empty reply for the hold time, then drops it on a one-thread pool.
 */
#include "api/reply_release.h"

#include <QCoreApplication>
#include <QTimer>

ReplyRelease &ReplyRelease::instance()
{
    static ReplyRelease release;
    return release;
}

ReplyRelease::ReplyRelease()
{
    m_worker.setMaxThreadCount(1);
}

void ReplyRelease::keep(const QJsonObject &tree)
{
    if (tree.isEmpty())
        return;
    ++m_held;
    QTimer::singleShot(m_hold, QCoreApplication::instance(), [this, kept = tree]() mutable {
        --m_held;
        // The exchange empties the timer's copy, so the event loop holds no reference that could
        // outlive the worker's.
        m_worker.start([this, last = std::exchange(kept, {})]() mutable {
            last = QJsonObject();
            m_released.fetch_add(1);
        });
    });
}
