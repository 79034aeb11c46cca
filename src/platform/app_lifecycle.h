#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>

// The app's lifecycle on this desktop. "Resumed" is the return to the
// foreground: the window shown after being hidden, restored from minimised,
// activated after a long enough inactive spell, or the machine waking from
// sleep while the window is shown. A shorter focus switch is no return, and
// one return gives one resumed().
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    // How long the window must have been inactive for an activation to count.
    static std::chrono::milliseconds inactiveThreshold;

    static AppLifecycle &instance();

    // Follows this window (and, once, the system bus's sleep signal).
    void watch(QWindow *window);
    // Whether the app is in the foreground: the window shown, not minimised,
    // the machine awake. Without a watched window, whether the application
    // is active.
    bool isForeground() const;

    // The events, as the window and the system report them (public so tests
    // can drive them).
    void windowVisibilityChanged(bool visible);
    void windowMinimisedChanged(bool minimised);
    void windowActiveChanged(bool active);
    void sleepChanged(bool sleeping);

    void resetForTests();

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    explicit AppLifecycle(QObject *parent = nullptr);
    // The window shown, not minimised, the machine awake.
    bool inFront() const;
    // One of hidden, minimised, asleep turned on or off; the last one off returns.
    void awayReasonChanged(bool &reason, bool on);
    void returned();
    void connectSleepSignal();

    QPointer<QWindow> m_window;
    bool m_hidden = false;
    bool m_minimised = false;
    bool m_asleep = false;
    bool m_active = true;
    // Something took the app out of the foreground since the last return.
    bool m_away = false;
    QDateTime m_inactiveSince;
    bool m_sleepConnected = false;
};
