/*
 * Latches a process-wide flag and emits completed() on the call that sets it.
 */
#include "platform/router_ready.h"

void RouterReady::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    Q_EMIT completed();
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
