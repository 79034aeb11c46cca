#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class Router;
class UserModel;
class VpnModel;

// The home page's card of plan time or data left: counts the last day down,
// turns to whichever resource ran out, brings the tunnel down when one did,
// and prompts once per order when the plan has expired.
class PlanStatusCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home page")
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString trafficText READ trafficText NOTIFY changed)
    Q_PROPERTY(QString shownTrafficText READ shownTrafficText NOTIFY changed)
    Q_PROPERTY(bool timeExpired READ timeExpired NOTIFY changed)
    Q_PROPERTY(bool trafficExhausted READ trafficExhausted NOTIFY changed)
    Q_PROPERTY(bool showTraffic READ showTraffic NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(bool valueRed READ valueRed NOTIFY changed)
    Q_PROPERTY(QString iconGlyph READ iconGlyph NOTIFY changed)
    Q_PROPERTY(bool sibling READ sibling NOTIFY changed)

public:
    // The countdown's period and the wait before the plan-expired prompt.
    static std::chrono::milliseconds tickInterval;
    static std::chrono::milliseconds promptDelay;

    // user: the model to read, else the shared one.
    explicit PlanStatusCardState(
        Router *router = nullptr, UserModel *user = nullptr, QObject *parent = nullptr);

    QString timeText() const { return m_timeText; }
    QString trafficText() const { return m_trafficText; }
    QString shownTrafficText() const;
    bool timeExpired() const { return m_timeExpired; }
    bool trafficExhausted() const { return m_trafficExhausted; }
    bool showTraffic() const { return m_showTraffic; }
    bool expiryPromptPending() const { return m_expiryPromptPending; }
    bool countdownRunning() const { return m_countdown.isActive(); }
    QString title() const;
    QString value() const;
    bool valueRed() const;
    // Code point of the side's icon under the current brand.
    int iconCodePoint() const;
    QString iconGlyph() const;
    bool sibling() const;

    // Re-reads the user (on insertion and every change of the model).
    Q_INVOKABLE void refresh();
    // The time is up: marks it and prompts once per order.
    void onTimeUp();
    // The tap: the other side.
    Q_INVOKABLE void toggle();
    // One countdown tick (the timer's, callable by tests).
    void tick();

    // H:MM:SS of a duration under a day.
    static QString formatTime(std::chrono::milliseconds left);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> prompt(QString oid, bool signedIn);
    void disconnectTunnel();

    QPointer<Router> m_router;
    QPointer<UserModel> m_user;
    QPointer<VpnModel> m_vpn;
    QTimer m_countdown;
    std::chrono::milliseconds m_timeLeft { 0 };
    QString m_trafficText;
    QString m_timeText = QStringLiteral("0:00:00");
    bool m_timeExpired = false;
    bool m_trafficExhausted = false;
    bool m_showTraffic = false;
    bool m_expiryPromptPending = false;
};
