#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

// One shared dialog open in a window without a router: the frame, its state
// and the answer once it closed.
class DialogSession : public QObject
{
    Q_OBJECT

public:
    DialogSession(QObject *frame, QObject *state, QObject *parent = nullptr);
    ~DialogSession() override;

    QObject *state() const { return m_state; }
    QObject *frame() const { return m_frame; }
    bool isFinished() const { return m_finished; }
    // Closes the frame and reports the answer (once).
    void finish(const QVariant &result);

public Q_SLOTS:
    void finishFromState(const QVariant &result) { finish(result); }
    void finishDismissed() { finish(QVariant()); }

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    QPointer<QObject> m_frame;
    QPointer<QObject> m_state;
    bool m_finished = false;
};
