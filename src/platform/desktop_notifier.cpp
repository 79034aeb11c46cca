/*
 * Holds waiting notifications in a map ordered by due time, with one single-shot timer set for the
 * earliest, and sends each to the notification service over D-Bus when it falls due. Once the
 * service replies with its own id, three hashes link that id, the configured id and the payload,
 * so that later click and close signals can be traced back. If the bus is down or the call fails,
 * the notice goes to the fallback, whose clicks come out through the same tapped signal. Changes
 * to the map must be followed by arm(), which keeps the timer in step with the first entry.
 */
#include "platform/desktop_notifier.h"

#include "platform/clock.h"
#include "platform/resume_guard.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

std::chrono::milliseconds DesktopNotifier::answerTimeout { 1500 };
// 24 days are 2,073,600,000 ms, which still fits the int passed to the timer (at most
// 2,147,483,647).
std::chrono::milliseconds DesktopNotifier::longestWait { std::chrono::hours(24 * 24) };

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotifier::fireDue);
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(
        kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

QCoro::Task<bool> DesktopNotifier::isEnabled()
{
    const ResumeGuard self(this);
    // Worked out before the wait, so that nothing after the resumption has to read a member.
    const bool systemFallback = m_fallback.available && m_fallback.available();
    if (!m_bus.isConnected())
        co_return systemFallback;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, int(answerTimeout.count())));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (!self)
        co_return {};
    co_return !watcher.isError() || systemFallback;
}

void DesktopNotifier::schedule(
    int id, const QString &title, const QString &body, const QString &payload, const QDateTime &due)
{
    // Scheduling an id again replaces it: its waiting entry is dropped, and a notification known
    // to be on screen under that id is closed.
    cancel(id);
    m_pending.emplace(due.toUTC(), Pending { id, title, body, payload });
    arm();
}

QList<std::pair<int, QDateTime>> DesktopNotifier::scheduled() const
{
    QList<std::pair<int, QDateTime>> out;
    for (const auto &[due, pending] : m_pending)
        out.append({ pending.id, due });
    return out;
}

void DesktopNotifier::cancel(int id)
{
    // The map is keyed by time, so finding an id takes a full scan.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.id == id)
            it = m_pending.erase(it);
        else
            ++it;
    }
    if (const auto server = m_serverOf.constFind(id); server != m_serverOf.constEnd()) {
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
            << *server);
        // The iterator points into m_serverOf, so the server's id is used here before that entry
        // is removed.
        m_idOfServer.remove(*server);
        m_serverOf.remove(id);
        m_payloadOf.remove(id);
    }
    arm();
}

void DesktopNotifier::arm()
{
    m_timer.stop();
    if (m_pending.empty())
        return;
    // An overdue time gives a negative difference, raised to 0 so that the timer fires as soon as
    // the event loop runs. For a due time 30 days off the timer fires after 24 days, fireDue()
    // finds nothing due, and the next arm() waits for the remaining 6.
    const qint64 wait = std::max<qint64>(0, Clock::now().msecsTo(m_pending.begin()->first));
    m_timer.start(int(std::min<qint64>(wait, longestWait.count())));
}

void DesktopNotifier::fireDue()
{
    const QDateTime now = Clock::now();
    while (!m_pending.empty() && m_pending.begin()->first <= now) {
        // Copied and erased before it is shown, because show() can call the fallback directly, and
        // that outside code may schedule or cancel. The loop takes begin() afresh each round for
        // the same reason.
        const Pending due = m_pending.begin()->second;
        m_pending.erase(m_pending.begin());
        show(due);
    }
    arm();
}

void DesktopNotifier::show(const Pending &pending)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A "default" action makes a click on the body reach ActionInvoked. The
    // service may read the body as markup (pictures from any address, links):
    // the text goes as text. The summary is plain by the protocol.
    call << QCoreApplication::applicationName() << uint(0) << QString() << pending.title
         << pending.body.toHtmlEscaped() << QStringList { QStringLiteral("default"), QString() }
         << QVariantMap() << int(-1);
    if (!m_bus.isConnected()) {
        showFallback(pending);
        return;
    }
    // The watcher belongs to this object, so it goes with the notifier if no reply has come by
    // then; otherwise the handler disposes of it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(answerTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, pending] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // No service answered: the notice still reaches the user.
            showFallback(pending);
            return;
        }
        const uint server = reply.value();
        m_idOfServer.insert(server, pending.id);
        m_serverOf.insert(pending.id, server);
        m_payloadOf.insert(pending.id, pending.payload);
        Q_EMIT shown(pending.id, server);
    });
}

void DesktopNotifier::showFallback(const Pending &pending)
{
    if (!m_fallback.show)
        return;
    // The tap callback may outlive the notifier, so it holds a weak pointer and does nothing once
    // the object is gone.
    QPointer<DesktopNotifier> self(this);
    m_fallback.show(pending.title, pending.body, [self, id = pending.id, payload = pending.payload] {
        if (self)
            Q_EMIT self->tapped(id, payload);
    });
}

void DesktopNotifier::onActionInvoked(uint serverId, const QString &)
{
    // The signal may concern another program's notification; a server id not recorded here is
    // ignored.
    const auto id = m_idOfServer.constFind(serverId);
    if (id == m_idOfServer.constEnd())
        return;
    Q_EMIT tapped(*id, m_payloadOf.value(*id));
}

void DesktopNotifier::onClosed(uint serverId, uint)
{
    const auto id = m_idOfServer.constFind(serverId);
    if (id == m_idOfServer.constEnd())
        return;
    // The id stays known a little longer: a click is reported before the close.
    const int configured = *id;
    QTimer::singleShot(0, this, [this, serverId, configured] {
        m_idOfServer.remove(serverId);
        // The configured id may have been shown again under a new server id by now. If id 5 moved
        // from server id 40 to 41, closing 40 drops only the entry for 40 and keeps the payload
        // for 41.
        if (m_serverOf.value(configured) == serverId) {
            m_serverOf.remove(configured);
            m_payloadOf.remove(configured);
        }
    });
}
