/*
 * Finds the machine's address and country while the tunnel is down: STUN is asked first, then the
 * echo service, then the cache or geo service for the country, and the info service for what is
 * still missing. startIpDetection keeps the running detection in m_ipDetection, so detectPublicIp
 * joins it and scheduleIpRefresh does nothing while it lasts. Coroutines that use the model after
 * a wait hold a QPointer and test it, since the model can be gone by then.
 */
#include "connection/public_ip.h"

#include "api/api_service.h"
#include "connection/node_model.h"
#include "connection/stun_client.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "core/remote_log_service.h"
#include "platform/builtin_config.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

// The public IP, its country and its ISP: found before the tunnel is up and
// kept per IP in the settings store.

namespace {

void reportIpGeoError(const QString &url, const QJsonObject &reply)
{
    RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>();
    // Sent only while the "api_error" event is off.
    if (!remoteLog || remoteLog->isEventOn(QStringLiteral("api_error")))
        return;
    // An "error" that is no object gives an empty one here, so plain error text is reported as
    // "Unknown reason".
    const QString reason
        = reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString();
    ApiService::instance().sendRemoteLog(QStringLiteral("get_ip_geo_error"),
        { { QStringLiteral("message"), QStringLiteral("Error fetching IP geo: ") + url },
            { QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("Unknown reason") : reason } });
}

// The URL is taken by value because a reference could dangle across the co_await. An error reply
// is reported but still returned, so callers must test for "error" themselves.
QCoro::Task<QJsonObject> lookUp(QString url, std::optional<std::chrono::milliseconds> timeout)
{
    ApiGetOptions options;
    options.host = url;
    options.timeout = timeout;
    QCoro::Task<QJsonObject> request
        = ApiService::instance().get(url, false, false, true, std::move(options));
    QJsonObject reply = co_await std::move(request);
    if (reply.contains(QStringLiteral("error")))
        reportIpGeoError(url, reply);
    co_return reply;
}

// Takes the data either parsed or as JSON text; text that holds no JSON object gives an empty
// object.
QJsonObject decodedInfo(const QJsonValue &data)
{
    if (data.isObject())
        return data.toObject();
    const QJsonDocument doc = QJsonDocument::fromJson(textOfJson(data).toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

// An unknown kind gives an empty URL, which the look-ups treat as "no service" and send no
// request.
PublicIpService publicIpService(const QString &kind)
{
    const QJsonObject entry
        = BuiltinConfig::object(QStringLiteral("public_ip_services")).value(kind).toObject();
    return { entry.value(QStringLiteral("url")).toString(), entry.value(QStringLiteral("label")).toString() };
}

QString publicIpText(const QString &body)
{
    const QString trimmed = body.trimmed();
    // A captive portal's page or an error text is no address.
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return {};
    const QHostAddress address(trimmed);
    if (address.isNull())
        return {};
    // Short IPv4 forms ("192.0.2") parse too, but no look-up answers with them.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() != trimmed)
        return {};
    // IPv6 comes back in Qt's own spelling, so long and short forms of one address end up as the
    // same cache key.
    return address.toString();
}

QString countryCodeText(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.size() != 2)
        return {};
    // isLetter accepts letters of other scripts, hence the ASCII limit. "de" passes with its case
    // kept; "D1" gives "".
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F || !c.isLetter())
            return {};
    }
    return trimmed;
}

std::shared_ptr<SharedCompletion> VpnModel::startIpDetection(QCoro::Task<> work)
{
    auto done = std::make_shared<SharedCompletion>();
    // Set before the wrapper runs: QCoro tasks start at once, so a detection that ends without
    // waiting would otherwise be stored after it had finished and block later ones.
    m_ipDetection = done;
    QPointer<VpnModel> self(this);
    // Everything is passed as a parameter, which lives in the coroutine frame; captures would die
    // with the temporary lambda at the first suspension.
    spawnGuarded([](QCoro::Task<> inner, QPointer<VpnModel> owner,
                     std::shared_ptr<SharedCompletion> completion) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            // A failed detection leaves what was known.
        }
        // Only the detection's own entry is cleared, and before complete(), so a waiter that
        // resumes can start a new one. Failure passes here too, so no waiter is left hanging.
        if (owner && owner->m_ipDetection == completion)
            owner->m_ipDetection.reset();
        completion->complete();
    }(std::move(work), self, done));
    return done;
}

// A caller that joins a running detection waits on that run's terms, including the delay and
// retries of a scheduled refresh; its own timeout is not used.
QCoro::Task<> VpnModel::detectPublicIp(std::optional<std::chrono::milliseconds> timeout)
{
    if (m_connected)
        co_return;
    std::shared_ptr<SharedCompletion> running = m_ipDetection;
    if (!running)
        running = startIpDetection(refreshPublicIpAndCountry(false, timeout));
    co_await *running;
}

void VpnModel::scheduleIpRefresh()
{
    if (m_connected || m_ipDetection)
        return;
    startIpDetection(delayedIpRefresh());
}

QCoro::Task<> VpnModel::delayedIpRefresh()
{
    QPointer<VpnModel> self(this);
    co_await QCoro::sleepFor(m_timing.ipRefreshDelay);
    // The tunnel may have come up during the delay, and look-ups through it would see its exit
    // address.
    if (!self || m_connected)
        co_return;
    co_await refreshPublicIpAndCountry(true, std::nullopt);
}

QCoro::Task<> VpnModel::refreshPublicIpAndCountry(
    bool retry, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<VpnModel> self(this);
    auto [ip, country] = co_await detectIpAndCountry(timeout);
    if (!self)
        co_return;
    // Only a missing address is retried, not a missing country. With a step of 2 s the waits are
    // 2, 4 and 6 s, so at most four attempts are made.
    for (int n = 1; retry && n <= 3 && ip.isEmpty(); ++n) {
        co_await QCoro::sleepFor(m_timing.ipRetryStep * n);
        if (!self || m_connected)
            co_return;
        std::tie(ip, country) = co_await detectIpAndCountry(timeout);
        if (!self)
            co_return;
    }
    // Not awaited, so those waiting for the detection are released without it.
    if (!ip.isEmpty())
        spawnGuarded(onPublicIp(ip));
    if (!country.isEmpty() && !m_connected)
        NodeModel::setDetectedCountry(country);
}

QCoro::Task<std::pair<QString, QString>> VpnModel::detectIpAndCountry(
    std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<VpnModel> self(this);
    // Named first: this compiler may destroy a temporary argument of a
    // co_await expression twice.
    QCoro::Task<std::pair<QString, QString>> stun = stunPublicIp(m_stunRandom, m_timing.stunBaseTimeout);
    const auto [stunIp, server] = co_await std::move(stun);
    if (!self)
        co_return std::pair<QString, QString> {};
    QString ip = stunIp;
    const bool fromStun = !ip.isEmpty();
    if (ip.isEmpty()) {
        ip = co_await ipEchoLookup(timeout);
        if (!self)
            co_return std::pair<QString, QString> {};
    }
    if (!ip.isEmpty()) {
        // Source and time are recorded before the country look-up and so stand even when that
        // fails.
        ipSource
            = fromStun ? QStringLiteral("stun:") + server : publicIpService(QStringLiteral("echo")).label;
        ipDetectedAt = Clock::now();
        const QString country = co_await geoCountryLookup(ip, timeout);
        if (!self)
            co_return std::pair<QString, QString> {};
        if (!country.isEmpty())
            co_return std::pair { ip, country };
    }
    // Reached when the address or the country is still missing. An address found earlier keeps its
    // value, source and time; only the country is then taken from this reply.
    const QVariantMap info = co_await ipInfoLookup(timeout);
    if (!self)
        co_return std::pair<QString, QString> {};
    const QString infoIp = info.value(QStringLiteral("ip")).toString();
    if (ip.isEmpty() && !infoIp.isEmpty()) {
        ipSource = publicIpService(QStringLiteral("info")).label;
        ipDetectedAt = Clock::now();
        ip = infoIp;
    }
    co_return std::pair { ip, info.value(QStringLiteral("country")).toString() };
}

QCoro::Task<QString> VpnModel::ipEchoLookup(std::optional<std::chrono::milliseconds> timeout)
{
    const QString url = publicIpService(QStringLiteral("echo")).url;
    if (url.isEmpty())
        co_return QString();
    QCoro::Task<QJsonObject> request = lookUp(url, timeout);
    const QJsonObject reply = co_await std::move(request);
    if (reply.contains(QStringLiteral("error")))
        co_return QString();
    co_return publicIpText(textOfJson(reply.value(QStringLiteral("data"))));
}

QCoro::Task<QString> VpnModel::geoCountryLookup(QString ip, std::optional<std::chrono::milliseconds> timeout)
{
    // A cached empty country counts as unknown and is asked for again.
    if (const std::optional<QString> cached = cachedCountry(ip); cached && !cached->isEmpty())
        co_return *cached;
    const PublicIpService service = publicIpService(QStringLiteral("geo"));
    if (service.url.isEmpty())
        co_return QString();
    QPointer<VpnModel> self(this);
    QCoro::Task<QJsonObject> request = lookUp(service.url + ip, timeout);
    const QJsonObject reply = co_await std::move(request);
    if (!self || reply.contains(QStringLiteral("error")))
        co_return QString();
    const QString country = countryCodeText(textOfJson(reply.value(QStringLiteral("data"))));
    // Only a valid code is cached, so a bad reply is asked for again next time.
    if (!country.isEmpty())
        setCountry(ip, country, service.label);
    co_return country;
}

QCoro::Task<QVariantMap> VpnModel::ipInfoLookup(std::optional<std::chrono::milliseconds> timeout)
{
    const PublicIpService service = publicIpService(QStringLiteral("info"));
    if (service.url.isEmpty())
        co_return QVariantMap();
    QPointer<VpnModel> self(this);
    QCoro::Task<QJsonObject> request = lookUp(service.url, timeout);
    const QJsonObject reply = co_await std::move(request);
    if (!self || reply.contains(QStringLiteral("error")))
        co_return QVariantMap();
    const QJsonObject info = decodedInfo(reply.value(QStringLiteral("data")));
    const QString ip = publicIpText(textOfJson(info.value(QStringLiteral("ip"))));
    const QString country = countryCodeText(textOfJson(info.value(QStringLiteral("country"))));
    QVariantMap metadata;
    // The log gets these values as they came, while the returned address and country have passed
    // the checks above.
    for (const char *key : { "ip", "hostname", "city", "region", "org" }) {
        const QString name = QString::fromLatin1(key);
        if (info.contains(name))
            metadata.insert(name, textOfJson(info.value(name)));
    }
    if (!metadata.isEmpty())
        mergeLogAttributes({ { QStringLiteral("ip_metadata"), metadata } });
    // Stored under the address the info service reported, which need not be the one STUN or echo
    // found.
    if (!ip.isEmpty() && !country.isEmpty())
        setCountry(ip, country, service.label);
    co_return QVariantMap { { QStringLiteral("ip"), ip }, { QStringLiteral("country"), country } };
}
