/*
 * Hands the parent to QObject, whose destruction then deletes this object too.
 */
#include "init_page_state.h"

InitPageState::InitPageState(QObject *parent)
    : QObject(parent)
{ }
