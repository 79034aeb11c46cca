/*
 * Answers the client's calls on a method channel from memory, in place of a native tunnel. A call
 * comes in through the handler set by plugInto(), goes to answer(), which logs it and waits out
 * any scripted delay, and then to handle(), which changes the kept state and picks the reply.
 * setUp() is the one place where the tunnel goes up or down, taking the proxy with it. Calls the
 * other way start as the nativeCall signal, which plugInto() forwards to the client. Scripts and
 * delays are looked up by method name while a call is being answered.
 */
#include "platform/simulated_tunnel_host.h"

#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/method_channel.h"
#include "platform/resume_guard.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QTcpServer>

#include <chrono>

namespace {
constexpr int kDefaultProxyPort = 9876;

// The app's host runs for the whole session; its logs keep the latest.
constexpr qsizetype kMaxLogged = 1000;
} // namespace

SimulatedTunnelHost::SimulatedTunnelHost(int proxyPort, QObject *parent)
    : QObject(parent)
    , m_proxyPort(proxyPort >= 0
              ? proxyPort
              : BuiltinConfig::integer(QStringLiteral("tunnel_proxy_port"), kDefaultProxyPort))
{
    m_clock.start();
    if (m_proxyPort == 0) {
        // Fix the port now, so the client can be told where the proxy will be.
        QTcpServer probe;
        // Listening on port 0 makes the system pick a free one. The probe closes at the end of
        // this block, so the proxy can bind the same number when the tunnel comes up.
        if (probe.listen(QHostAddress::LocalHost, 0))
            m_proxyPort = probe.serverPort();
    }
}

namespace {
// The arguments are taken by value because the coroutine may still be suspended after the signal
// that started it has returned.
QCoro::Task<> tellClient(QString channel, QString method, QVariantMap args)
{
    try {
        co_await MethodChannel::callClient(channel, method, args);
    } catch (...) {
        // A client without a handler simply does not hear it.
    }
}
} // namespace

SimulatedTunnelHost::~SimulatedTunnelHost()
{
    unplug();
}

void SimulatedTunnelHost::plugInto(const QString &channelName)
{
    // Plugging in twice would otherwise leave the old channel registered and forward every native
    // call twice.
    unplug();
    m_channelName = channelName;
    QPointer<SimulatedTunnelHost> self(this);
    MethodChannel::setNativeSide(
        channelName, [self](const QString &method, const QVariantMap &args) -> QCoro::Task<QVariant> {
            if (!self)
                throw PlatformError(
                    PlatformError::missingNativeSide(), QStringLiteral("the simulated tunnel host is gone"));
            // Only the local reply is used after this wait, since the host may be gone by then.
            const Answer reply = co_await self->answer(method, args);
            if (reply.platformError)
                throw PlatformError(reply.errorCode, reply.errorMessage);
            co_return reply.value;
        });
    // The host is both sender and receiver here, which lets unplug() cut this link without
    // touching outside listeners of nativeCall.
    QObject::connect(this, &SimulatedTunnelHost::nativeCall, this,
        [channelName](const QString &method, const QVariant &args) {
            spawnGuarded(tellClient(channelName, method, args.toMap()));
        });
}

void SimulatedTunnelHost::unplug()
{
    // An empty name means "not plugged in", so a second unplug() or the destructor after it does
    // nothing.
    if (m_channelName.isEmpty())
        return;
    MethodChannel::clearNativeSide(m_channelName);
    QObject::disconnect(this, &SimulatedTunnelHost::nativeCall, this, nullptr);
    m_channelName.clear();
}

namespace {
// The pointer clears itself when the host is deleted, by the application object or by
// removeAppHostForTests(), so installForApp() can then make a new one.
QPointer<SimulatedTunnelHost> &appHostSlot()
{
    static QPointer<SimulatedTunnelHost> host;
    return host;
}
} // namespace

SimulatedTunnelHost &SimulatedTunnelHost::installForApp(const QString &channelName)
{
    QPointer<SimulatedTunnelHost> &host = appHostSlot();
    // The channel name counts only when a host is made; later calls return the existing one
    // wherever it is plugged in.
    if (!host) {
        host = new SimulatedTunnelHost(-1, QCoreApplication::instance());
        host->plugInto(channelName);
    }
    return *host;
}

SimulatedTunnelHost *SimulatedTunnelHost::appHost()
{
    return appHostSlot();
}

void SimulatedTunnelHost::removeAppHostForTests()
{
    delete appHostSlot();
}

QCoro::Task<SimulatedTunnelHost::Answer> SimulatedTunnelHost::answer(QString method, QVariantMap args)
{
    const ResumeGuard self(this);
    // Counted across clearCalls(), so a log cleared while this call waits
    // is never written past its end.
    const qsizetype serial = m_clearedCalls + m_calls.size();
    m_calls.append(Call { method, args, m_clock.elapsed(), -1 });
    if (m_calls.size() > kMaxLogged) {
        const qsizetype dropped = m_calls.size() - kMaxLogged;
        // With 1000 calls logged, the next one makes 1001: the oldest goes and m_clearedCalls
        // grows by one, so serial minus m_clearedCalls still finds each remaining entry.
        m_calls.remove(0, dropped);
        m_clearedCalls += dropped;
    }
    if (const int delay = m_delays.value(method, 0); delay > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        if (!self)
            co_return Answer { QVariant(), true, QStringLiteral("UNAVAILABLE"), QStringLiteral("host gone") };
    }
    // State and scripts are read after the delay, so a slow call sees what changed while it
    // waited.
    Answer result = handle(method, args);
    // Serial 5 with 3 calls dropped is index 2; with 6 dropped it is -1, and the end time is not
    // recorded.
    if (const qsizetype index = serial - m_clearedCalls; index >= 0 && index < m_calls.size())
        m_calls[index].endedMs = m_clock.elapsed();
    co_return result;
}

SimulatedTunnelHost::Answer SimulatedTunnelHost::handle(const QString &method, const QVariantMap &args)
{
    // A scripted answer replaces the reply, not the effect: "on" scripted to
    // fail does not start the tunnel, anything else still keeps its state.
    const auto scripted = m_scripts.constFind(method);
    const bool overridden = scripted != m_scripts.constEnd();
    // "on" scripted to reply "0" or nothing still starts the tunnel, while "1" does not. For other
    // methods only a platform error blocks the effect.
    const bool failing = overridden
        && (scripted->platformError
            || (method == QLatin1String("on") && scripted->value.isValid()
                && scripted->value.toString() != QLatin1String("0")));
    Answer natural;
    if (method == QLatin1String("access")) {
        natural.value = QStringLiteral("0");
    } else if (method == QLatin1String("init")) {
        if (!failing)
            m_init = args;
    } else if (method == QLatin1String("get_status")) {
        // With two polls to wait, the first two queries lower the counter to 1 and 0 and report
        // down; the third brings the tunnel up and reports it.
        if (m_starting && !failing) {
            if (m_pollsLeft > 0)
                --m_pollsLeft;
            else if (!m_neverUp)
                setUp(true);
        }
        natural.value = m_up;
    } else if (method == QLatin1String("set_token")) {
        if (!failing)
            m_token = args;
    } else if (method == QLatin1String("set_hive")) {
        if (!failing)
            m_hive = args;
    } else if (method == QLatin1String("on")) {
        natural.value = QStringLiteral("0");
        if (!failing) {
            m_onArgs = args;
            // "on" while up only stores the new arguments; while still starting, it begins the
            // countdown again.
            if (!m_up) {
                m_starting = true;
                m_pollsLeft = m_pollsUntilUp;
                if (m_pollsUntilUp == 0 && !m_neverUp)
                    setUp(true);
            }
        }
    } else if (method == QLatin1String("off")) {
        if (!failing)
            setUp(false);
    } else if (method == QLatin1String("set_rules")) {
        if (!failing)
            m_rules = args.value(QStringLiteral("rules")).toString();
    } else if (method == QLatin1String("set_cidr_rules")) {
        if (!failing)
            m_cidrRules = args.value(QStringLiteral("cidrRules")).toString();
    } else if (method == QLatin1String("set_force_routing")) {
        if (!failing)
            m_forceRouting = args.value(QStringLiteral("state")).toString();
    } else if (method == QLatin1String("repair_network")) {
        // Nothing to repair in a simulation.
    } else if (method == QLatin1String("tunnel_property")) {
        natural.value = propertyValue(args.value(QStringLiteral("key")).toString());
    } else if (method == QLatin1String("get_tunnel_version")) {
        natural.value = version();
    } else if (method == QLatin1String("print")) {
        m_printed << args.value(QStringLiteral("message")).toString();
        if (m_printed.size() > kMaxLogged)
            m_printed.removeFirst();
    } else {
        // This returns before the script is applied, so a reply scripted for an unknown method has
        // no effect.
        return Answer { QVariant(), true, QStringLiteral("NOT_IMPLEMENTED"),
            method + QStringLiteral(" is not a method") };
    }
    return overridden ? *scripted : natural;
}

void SimulatedTunnelHost::setUp(bool up)
{
    // Cleared before the early return below, so that "off" during start-up cancels the start even
    // though the tunnel was not up yet.
    m_starting = false;
    if (up) {
        // The proxy belongs to the "up" tunnel; a port that is taken leaves
        // the tunnel up without it, as a helper with a broken proxy would.
        if (!m_proxy.start(quint16(m_proxyPort)))
            qWarning("simulated tunnel: proxy cannot listen on 127.0.0.1:%d", m_proxyPort);
    } else {
        m_proxy.stop();
    }
    if (m_up == up)
        return;
    m_up = up;
    Q_EMIT upChanged(up);
}

void SimulatedTunnelHost::scriptReply(const QString &method, const QVariant &value)
{
    m_scripts.insert(method, Answer { value, false, {}, {} });
}

void SimulatedTunnelHost::scriptNoReply(const QString &method)
{
    m_scripts.insert(method, Answer {});
}

void SimulatedTunnelHost::scriptPlatformError(
    const QString &method, const QString &message, const QString &code)
{
    m_scripts.insert(method, Answer { QVariant(), true, code, message });
}

void SimulatedTunnelHost::clearScript(const QString &method)
{
    m_scripts.remove(method);
}

void SimulatedTunnelHost::clearScripts()
{
    m_scripts.clear();
}

void SimulatedTunnelHost::setCallDelay(const QString &method, int ms)
{
    m_delays.insert(method, ms);
}

void SimulatedTunnelHost::setPollsUntilUp(int polls)
{
    // Read at the next "on"; a countdown already running keeps its length.
    m_pollsUntilUp = qMax(0, polls);
}

void SimulatedTunnelHost::setNeverUp(bool never)
{
    m_neverUp = never;
}

void SimulatedTunnelHost::announceHelperUnavailable()
{
    // The tunnel drops first, so a client that asks for the status on hearing the call already
    // finds it down.
    setUp(false);
    Q_EMIT nativeCall(QStringLiteral("vpn_helper_unavailable"), QVariant());
}

QVariant SimulatedTunnelHost::propertyValue(const QString &key)
{
    const QStringList ids = BuiltinConfig::texts(QStringLiteral("tunnel_property_ids"));
    // The position in the configured list decides the answer, so the order of the ids there
    // matters; an unknown key gives -1 and no value.
    const qsizetype index = ids.indexOf(key);
    if (index == 0)
        return QStringLiteral("sim-security-1");
    if (index == 1)
        return QStringLiteral("sim-sign-1");
    return {};
}

QString SimulatedTunnelHost::version()
{
    return QStringLiteral("simulated-1.0");
}

QStringList SimulatedTunnelHost::calledMethods() const
{
    QStringList out;
    for (const Call &c : m_calls)
        out << c.method;
    return out;
}

int SimulatedTunnelHost::callCount(const QString &method) const
{
    // Counts what the log still holds, calls in progress included, but not those cleared or
    // trimmed away.
    int n = 0;
    for (const Call &c : m_calls)
        n += c.method == method ? 1 : 0;
    return n;
}
