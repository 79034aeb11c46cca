/*
 * Closes a dialog frame at most once and reports its answer; frame and state are held in pointers
 * that clear when their object dies.
 */
#include "dialog_session.h"

DialogSession::DialogSession(QObject *frame, QObject *state, QObject *parent)
    : QObject(parent)
    , m_frame(frame)
    , m_state(state)
{ }

DialogSession::~DialogSession()
{
    // The view goes before the state it reads.
    delete m_frame.data();
}

void DialogSession::finish(const QVariant &result)
{
    if (m_finished)
        return;
    // Set before closing, so a close that leads back into finish() returns early.
    m_finished = true;
    if (m_frame) {
        m_frame->setProperty("closingFromCode", true);
        QMetaObject::invokeMethod(m_frame, "close");
    }
    Q_EMIT finished(result);
}
