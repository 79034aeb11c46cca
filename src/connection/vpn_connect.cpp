/*
 * Turns the tunnel on and off and keeps m_connected in step with what the native side reports.
 * connect and disconnect take the same lock, send one command and then let pollStatusUntil repeat
 * refreshStatus until the wanted state shows or the polls run out. The command's reply alone does
 * not settle the outcome: the flag set by refreshStatus does. A failed connect returns its error
 * text and keeps it in m_lastError.
 */
#include "connection/vpn_model.h"

#include "core/first_of.h"
#include "platform/guarded_zone.h"

using namespace std::chrono_literals;

// Connect, disconnect and status polling.

namespace {
// The result when the command was accepted but the status did not come up within the polls.
const QString kNever = QStringLiteral("2007");
// A build whose VPN channel has no native side can never connect: said at
// once, with its own texts, instead of after a status poll that cannot end well.
const QString kNoTunnel = QStringLiteral("no_tunnel");
} // namespace

// A bool reply is taken as it is. In helper mode any other reply gives the fallback, or the
// present flag without one. Otherwise a null reply means down and an unreadable one gives the
// fallback. With no answer at all the flag stays unchanged.
QCoro::Task<bool> VpnModel::refreshStatus(bool notify, std::optional<bool> fallback, bool verify)
{
    QPointer<VpnModel> self(this);
    const bool helper = helperMode();
    std::optional<bool> answer;
    QString method = QStringLiteral("get_status");
    QVariantMap noArgs;
    try {
        const QVariant reply = co_await invokeVpnChannel(std::move(method), std::move(noArgs));
        if (!self)
            co_return false;
        if (reply.typeId() == QMetaType::Bool) {
            answer = reply.toBool();
        } else if (helper) {
            answer = fallback.value_or(m_connected);
        } else if (!reply.isValid() || reply.isNull()) {
            answer = false;
        } else {
            answer = fallback; // an unreadable reply counts as a failed query
        }
    } catch (...) {
        if (!self)
            co_return false;
        answer = fallback;
    }
    if (answer)
        setConnected(*answer);
    if (notify)
        notifyListeners();
    if (verify && m_connected) {
        // Lifts 0 to 1 before the check starts, so isConnectedState need not read as down while it
        // runs. A verification already running keeps control of the status.
        if (m_internetStatus == 0 && m_runningVerifications <= 0)
            setInternetStatus(1);
        spawnGuarded(verifyInternet());
    }
    co_return m_connected;
}

QCoro::Task<std::optional<QString>> VpnModel::connect(bool markVerified)
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    // Tested after the lock is held, because a connect that was ahead in the queue may have
    // brought the tunnel up.
    if (!self || m_connected)
        co_return std::nullopt;
    if (!MethodChannel::hasNativeSide(QString::fromLatin1(kChannelName))) {
        m_lastError = kNoTunnel;
        co_return kNoTunnel;
    }

    QVariantMap args {
        { QStringLiteral("tlsMode"), m_tlsMode },
        { QStringLiteral("dnsMode"), dnsMode() },
    };
    if (useProxy())
        args.insert(QStringLiteral("useProxy"), QStringLiteral("1"));
    // A failed call arrives here as an invalid value, just like an empty reply, and is then judged
    // by the status polls.
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("on"), args);
    if (!self)
        co_return std::nullopt;
    std::optional<QString> result;
    if (reply.isValid() && !reply.isNull())
        result = reply.toString();
    // "0" and no reply both mean go on; any other text is an error and returns without polling.
    if (result && *result != QLatin1String("0")) {
        m_lastError = result;
        co_return result;
    }

    // A status query that fails or cannot be read counts as down: only a
    // tunnel that says it is up is taken as up.
    co_await pollStatusUntil(true);
    if (!self)
        co_return std::nullopt;
    if (m_connected) {
        if (markVerified)
            setInternetStatus(1);
        notifyListeners();
    } else {
        m_lastError = kNever;
        result = kNever;
    }

    // Given back by hand so that the check starts with the lock free, not held until this
    // coroutine ends. The check is spawned after a failed poll too.
    held.release();
    spawnGuarded(verifyAfterConnect());
    co_return result;
}

// Does nothing when the tunnel is already down. Listeners are told after the polls even if the
// flag still says up.
QCoro::Task<> VpnModel::disconnect(bool notify)
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    if (!self || !m_connected)
        co_return;
    co_await invokeVpnChannel(QStringLiteral("off"));
    if (!self)
        co_return;
    co_await pollStatusUntil(false);
    if (self && notify)
        notifyListeners();
}

// One query at once, then up to statusPolls more with a pause before each: 3 allows four queries.
// The fallback of false means that a failed query ends a wait for down but not a wait for up.
QCoro::Task<> VpnModel::pollStatusUntil(bool connected)
{
    QPointer<VpnModel> self(this);
    co_await refreshStatus(false, false);
    for (int poll = 0; self && m_connected != connected && poll < m_timing.statusPolls; ++poll) {
        co_await pauseUnlessGone(this, m_timing.statusPollInterval);
        if (!self)
            co_return;
        co_await refreshStatus(false, false);
    }
}
