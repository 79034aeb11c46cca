/*
 * Carries the model's commands to the native tunnel side over one method channel and turns the
 * replies into values or optional texts. Commands pass through invokeVpnChannel, which leaves the
 * exceptions of get_status to its caller and sends other methods through invokeVpnChannelChecked,
 * where a failure becomes an empty value. The code also decides from the bundle's layout whether
 * the tunnel runs in a packet tunnel extension or through a helper. requestAccess, sendToken and
 * fetchTunnelProperties hold a QPointer across their waits, because the model may be destroyed
 * meanwhile.
 */
#include "connection/vpn_model.h"

#include "core/app_values.h"
#include "platform/builtin_config.h"

#include <QFileInfo>

using namespace std::chrono_literals;

// The tunnel channel: the invoker and the native calls that are not the connect road.

QString executableDir()
{
    // Worked out once, so the first call must come after the application object exists. Links are
    // resolved to find the real bundle; canonicalFilePath is empty when the file cannot be found,
    // and then the path is used as given. The closing slash is needed by packetTunnelExtensionIn,
    // which appends to it directly.
    static const QString dir = [] {
        const QString path = QCoreApplication::applicationFilePath();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return QFileInfo(resolved.isEmpty() ? path : resolved).absolutePath() + QLatin1Char('/');
    }();
    return dir;
}

// From "Contents/MacOS/" this looks at "Contents/PlugIns/PacketTunnel.appex". An extension is a
// bundle, hence the test for a directory.
bool packetTunnelExtensionIn(const QString &executableDirectory)
{
    return QFileInfo(executableDirectory + QStringLiteral("../PlugIns/PacketTunnel.appex")).isDir();
}

bool hasPacketTunnelExtension()
{
    static const bool present = packetTunnelExtensionIn(executableDir());
    return present;
}

bool usesTunnelHelper()
{
    return !hasPacketTunnelExtension();
}

QCoro::Task<QVariant> VpnModel::invokeVpnChannel(QString method, QVariantMap args)
{
    // refreshStatus has its own answer for a failed status query, so the exception must reach it
    // instead of turning into an empty value that reads as a reply.
    if (method == QLatin1String("get_status")) {
        const MethodChannel channel = m_channel;
        co_return co_await channel.invoke(method, args);
    }
    const ChannelReply reply = co_await invokeVpnChannelChecked(std::move(method), std::move(args));
    co_return reply.value;
}

// The flag in the reply tells a call that returned nothing from one that failed; invokeVpnChannel
// drops that difference. Only a PlatformError is reported, and other exceptions just give the
// failed reply.
QCoro::Task<VpnModel::ChannelReply> VpnModel::invokeVpnChannelChecked(QString method, QVariantMap args)
{
    // A copy held in the coroutine frame, so the pending call does not go through the model's
    // member.
    const MethodChannel channel = m_channel;
    QString failure;
    try {
        const QVariant value = co_await channel.invoke(method, args);
        co_return ChannelReply { value, true };
    } catch (const PlatformError &error) {
        failure = method + QStringLiteral(": ") + error.message();
    } catch (...) {
        co_return ChannelReply { QVariant(), false };
    }
    // Reported outside the handler: the report itself is a channel call.
    co_await logVpnChannelError(failure);
    co_return ChannelReply { QVariant(), false };
}

// Calls the channel directly and swallows its own failure. Going through invokeVpnChannelChecked
// would make a failing report set off another report.
QCoro::Task<> VpnModel::logVpnChannelError(QString message)
{
    const MethodChannel channel = m_channel;
    QVariantMap args;
    args.insert(QStringLiteral("message"), message);
    // Named outside the co_await: this compiler mishandles temporaries built
    // inside one in a try block.
    const QString print = QStringLiteral("print");
    try {
        co_await channel.invoke(print, args);
    } catch (...) { }
}

void VpnModel::registerVpnChannelHandler()
{
    // The channel keeps the handler, so it tests the pointer before it touches the model. Methods
    // other than vpn_helper_unavailable do nothing here and get an empty reply.
    QPointer<VpnModel> self(this);
    m_channel.setMethodCallHandler(
        [self](const QString &method, const QVariantMap &) -> QCoro::Task<QVariant> {
            if (self && method == QLatin1String("vpn_helper_unavailable")) {
                self->setConnected(false);
                self->notifyListeners();
            }
            co_return QVariant();
        });
}

// A null reply and a failed call both clear the access code, so an older code does not survive a
// refusal.
QCoro::Task<std::optional<QString>> VpnModel::requestAccess()
{
    QPointer<VpnModel> self(this);
    AppValues::setStartupStage(24);
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("access"));
    AppValues::setStartupStage(25);
    if (!self)
        co_return std::nullopt;
    if (reply.isValid() && !reply.isNull())
        m_accessCode = reply.toString();
    else
        m_accessCode.reset();
    // A copy: the compiler moves from a member named in co_return.
    const std::optional<QString> code = m_accessCode;
    co_return code;
}

QCoro::Task<> VpnModel::sendToken()
{
    QPointer<VpnModel> self(this);
    // The same lock as in connect and disconnect, so the token is not sent in the middle of
    // either.
    auto held = co_await m_connectLock.lock();
    if (!self)
        co_return;
    // Without a source for the current user, the parameters of the previous call are sent again.
    // With a source but no user, token and uid go out as empty texts.
    if (m_rootContext && m_rootContext->currentUser) {
        const std::optional<RootContext::UserInfo> user = m_rootContext->currentUser();
        QString uid;
        // The name goes first, then the uid, then an empty text.
        if (user)
            uid = user->name ? *user->name : user->uid.value_or(QString());
        m_tokenParams = {
            { QStringLiteral("app"), AppValues::appId() },
            { QStringLiteral("token"), user ? user->token : QString() },
            { QStringLiteral("uid"), uid },
            { QStringLiteral("device"), AppValues::deviceId() },
            { QStringLiteral("version"), AppValues::appVersion() },
        };
    }
    co_await invokeVpnChannel(QStringLiteral("set_token"), m_tokenParams);
}

QCoro::Task<std::optional<QString>> VpnModel::getTunnelProperty(QString key)
{
    QVariantMap args;
    args.insert(QStringLiteral("key"), key);
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("tunnel_property"), args);
    if (!reply.isValid() || reply.isNull())
        co_return std::nullopt;
    co_return reply.toString();
}

// Position 0 of the id list fills m_securityVersion and position 1 fills m_sign. A field that
// already has a value is not asked for, and one whose request gives nothing stays empty, so a
// later call tries again.
QCoro::Task<> VpnModel::fetchTunnelProperties()
{
    QPointer<VpnModel> self(this);
    const QStringList ids = BuiltinConfig::texts(QStringLiteral("tunnel_property_ids"));
    std::optional<QCoro::Task<std::optional<QString>>> first;
    std::optional<QCoro::Task<std::optional<QString>>> second;
    // A QCoro task starts running when it is created, so both requests are under way before the
    // first is awaited.
    if (m_securityVersion.isEmpty() && ids.size() > 0)
        first.emplace(getTunnelProperty(ids.at(0)));
    if (m_sign.isEmpty() && ids.size() > 1)
        second.emplace(getTunnelProperty(ids.at(1)));
    if (first) {
        const std::optional<QString> value = co_await *first;
        if (self && value)
            m_securityVersion = *value;
    }
    if (second) {
        const std::optional<QString> value = co_await *second;
        if (self && value)
            m_sign = *value;
    }
}

QCoro::Task<std::optional<QString>> VpnModel::getTunnelVersion()
{
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("get_tunnel_version"));
    if (!reply.isValid() || reply.isNull())
        co_return std::nullopt;
    co_return reply.toString();
}
