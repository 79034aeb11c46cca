/*
 * Holds the navigator through a guarded pointer, without owning it.
 */
#include "platform/router_shell_state.h"

#include "platform/router_navigator.h"

RouterShellState::RouterShellState(RouterNavigator *navigator, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
{ }
