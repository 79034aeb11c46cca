/*
 * Counts down the seconds until a code can be sent again and makes the button text from them.
 */
#include "account/pages/code_countdown.h"

#include "core/locale_model.h"

CodeCountdown::CodeCountdown(QObject *parent)
    : QObject(parent)
{
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // start(2, 1s) reports 2 at once, then 1 and 0 on the next two ticks; the third tick stops
        // the timer without a signal.
        if (m_seconds > 0) {
            --m_seconds;
            Q_EMIT changed();
        } else {
            m_timer.stop();
        }
    });
}

void CodeCountdown::start(int seconds, std::chrono::milliseconds tick)
{
    m_seconds = seconds;
    Q_EMIT changed();
    m_timer.stop();
    m_timer.start(tick);
}

void CodeCountdown::stop()
{
    m_timer.stop();
    m_seconds = 0;
    Q_EMIT changed();
}

QString CodeCountdown::resendLabel() const
{
    if (m_seconds > 0)
        return QString::number(m_seconds) + translated(QStringLiteral("second_unit"));
    return translated(QStringLiteral("code_resend"));
}
