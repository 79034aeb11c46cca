#pragma once

#include <QObject>

// The one-shot start-up guard of the router: completed by the init page when
// start-up has finished, never reset (tests aside). Until then every
// navigation is held at the init page.
class RouterReady : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool completed READ isCompleted NOTIFY completed)

public:
    bool isCompleted() const { return m_completed; }
    // Only the first call counts.
    void complete();
    void resetForTests();

Q_SIGNALS:
    void completed();

private:
    bool m_completed = false;
};

// Also known as the start-up completer.
RouterReady &routerReady();
