/*
 * Turns window and sleep reports into a resumed() signal. Hidden, minimised and asleep set m_away
 * through awayReasonChanged, while lost activation is judged by how long it lasted. Both routes
 * end in returned(), which clears the marks of both, so the second route does not report the same
 * return again.
 */
#include "platform/app_lifecycle.h"

#include "platform/clock.h"

#include <QDBusConnection>
#include <QGuiApplication>

std::chrono::milliseconds AppLifecycle::inactiveThreshold { 60'000 };

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{ }

AppLifecycle &AppLifecycle::instance()
{
    // Created on first use and never deleted, so it does not depend on the order of destruction at
    // exit.
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

void AppLifecycle::watch(QWindow *window)
{
    // Without this, reports from the old window would go on changing the state kept for the new
    // one.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    // The starting state is set directly, not through awayReasonChanged, so a window that starts
    // hidden does not set m_away and its first show is not taken for a return.
    m_hidden = !window->isVisible();
    m_minimised = window->windowStates().testFlag(Qt::WindowMinimized);
    m_active = window->isActive();
    connect(window, &QWindow::visibleChanged, this, &AppLifecycle::windowVisibilityChanged);
    connect(window, &QWindow::windowStateChanged, this,
        [this](Qt::WindowState state) { windowMinimisedChanged(state == Qt::WindowMinimized); });
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window)
            windowActiveChanged(m_window->isActive());
    });
    connectSleepSignal();
}

void AppLifecycle::connectSleepSignal()
{
    if (m_sleepConnected)
        return;
    // Set before the attempt, so a failed connection is not tried again at the next watch().
    m_sleepConnected = true;
    // No system bus (containers, CI): no wake-ups, nothing else changes.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void AppLifecycle::onPrepareForSleep(bool sleeping)
{
    sleepChanged(sleeping);
}

bool AppLifecycle::isForeground() const
{
    if (!m_window)
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    return inFront();
}

bool AppLifecycle::inFront() const
{
    return !m_hidden && !m_minimised && !m_asleep;
}

void AppLifecycle::awayReasonChanged(bool &reason, bool on)
{
    if (on == reason)
        return;
    reason = on;
    // Minimise, sleep, wake, restore: waking leaves m_minimised on and reports nothing, and the
    // restore then clears the last reason and gives the one signal.
    if (on)
        m_away = true;
    else if (m_away && inFront())
        returned();
}

void AppLifecycle::windowVisibilityChanged(bool visible)
{
    awayReasonChanged(m_hidden, !visible);
}

void AppLifecycle::windowMinimisedChanged(bool minimised)
{
    awayReasonChanged(m_minimised, minimised);
}

void AppLifecycle::windowActiveChanged(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_inactiveSince = Clock::now();
        return;
    }
    // With the threshold at 60000 ms, an absence of 59999 ms does not count and one of 60000 does.
    // The time is invalid until a deactivation has been seen, so a first activation is not a long
    // absence.
    const bool longAway
        = m_inactiveSince.isValid() && m_inactiveSince.msecsTo(Clock::now()) >= inactiveThreshold.count();
    m_inactiveSince = {};
    if ((longAway || m_away) && inFront())
        returned();
}

void AppLifecycle::sleepChanged(bool sleeping)
{
    awayReasonChanged(m_asleep, sleeping);
}

void AppLifecycle::returned()
{
    // Cleared before the signal, so slots already see the state after the return.
    m_away = false;
    m_inactiveSince = {};
    Q_EMIT resumed();
}

void AppLifecycle::resetForTests()
{
    // m_sleepConnected is left as it is: the bus connection outlives the reset, and a second one
    // would deliver each sleep report twice.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
    m_hidden = m_minimised = m_asleep = m_away = false;
    m_active = true;
    m_inactiveSince = {};
}
