/*
 * Stores the result before completing, so resumed waiters read the final value.
 */
#include "platform/router_result.h"

void RouterResult::complete(const QVariant &value)
{
    if (m_done.isDone())
        return;
    *m_value = value;
    m_done.complete();
}

void RouterResult::completeAtOnce()
{
    m_done.completeAtOnce();
}
