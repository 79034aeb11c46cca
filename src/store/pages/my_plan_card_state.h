#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class UserModel;

// The minute timer of the card's last hour; tests shorten it.
struct MyPlanCardTiming
{
    std::chrono::milliseconds period { 60'000 };
};

// The my-plan card at the end of the account page: the expiry or the data
// left (whichever ran out shows by itself; a click switches), and the
// points that lead to the referral page. In the plan's last hour a minute
// timer turns the expiry red when the time runs out.
class MyPlanCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showDataLeft READ showDataLeft NOTIFY changed)
    Q_PROPERTY(bool timeOver READ timeOver NOTIFY changed)
    Q_PROPERTY(bool noData READ noData NOTIFY changed)
    Q_PROPERTY(bool hasEndTime READ hasEndTime NOTIFY changed)
    Q_PROPERTY(QString expiryDate READ expiryDate NOTIFY changed)
    Q_PROPERTY(QString expiryTime READ expiryTime NOTIFY changed)
    Q_PROPERTY(QString dataText READ dataText NOTIFY changed)
    Q_PROPERTY(qint64 points READ points NOTIFY changed)
    Q_PROPERTY(QVariantMap icons READ icons CONSTANT)
    // The icons as text of the installed icon font.
    Q_PROPERTY(QVariantMap iconGlyphs READ iconGlyphs CONSTANT)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    using Timing = MyPlanCardTiming;
    // Made by a view: the user model of the mounted root view.
    explicit MyPlanCardState(QObject *parent = nullptr);
    explicit MyPlanCardState(UserModel *users, Timing timing = {}, QObject *parent = nullptr);

    bool showDataLeft() const { return m_showDataLeft; }
    bool timeOver() const { return m_timeOver; }
    bool noData() const { return m_noData; }
    bool hasEndTime() const;
    QString expiryDate() const;
    QString expiryTime() const;
    QString dataText() const;
    qint64 points() const { return m_points; }
    bool timerRunning() const { return m_timer.isActive(); }
    std::chrono::milliseconds timeLeft() const { return m_timeLeft; }
    QVariantMap icons() const;
    QVariantMap iconGlyphs() const;
    QVariantMap labels() const;

    // Runs when the card is shown and at every change of the user model.
    void update();
    void tick();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void openPoints();
    // The card left the screen.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void changed();

private:
    QPointer<UserModel> m_users;
    Timing m_timing;
    QTimer m_timer;
    std::chrono::milliseconds m_timeLeft { 0 };
    QString m_dataLeft;
    bool m_timeOver = false;
    bool m_noData = false;
    bool m_showDataLeft = false;
    qint64 m_points = 0;
};
