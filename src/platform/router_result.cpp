#include "router_result.h"

#include <QCoreApplication>
#include <QTimer>

void RouterResult::complete(const QVariant &value)
{
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->value = value;
    auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    // Resumed later so the navigator finishes its change before callers run.
    for (auto waiter : waiters)
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}
