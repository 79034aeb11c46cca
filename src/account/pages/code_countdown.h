#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// The wait before a code can be sent again: one second less per tick until
// none is left, and the resend button's label with the seconds left or the
// resend text.
class CodeCountdown final : public QObject
{
    Q_OBJECT

public:
    explicit CodeCountdown(QObject *parent = nullptr);

    int secondsLeft() const { return m_seconds; }
    // Starts over from seconds, one less every tick.
    void start(int seconds, std::chrono::milliseconds tick);
    // Nothing left to wait.
    void stop();
    // Stops counting, the seconds left kept.
    void halt() { m_timer.stop(); }
    QString resendLabel() const;

Q_SIGNALS:
    void changed();

private:
    int m_seconds = 0;
    QTimer m_timer;
};
