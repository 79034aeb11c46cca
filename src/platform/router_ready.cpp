#include "router_ready.h"

#include <QCoreApplication>
#include <QTimer>

void RouterReady::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    Q_EMIT completed();
    for (auto waiter : waiters)
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}

void RouterReady::resetForTests()
{
    m_completed = false;
}

RouterReady &routerReady()
{
    static RouterReady *ready = new RouterReady;
    return *ready;
}
