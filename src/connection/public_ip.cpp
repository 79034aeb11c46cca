#include "connection/public_ip.h"

#include "api/api_exception.h"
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
#include "platform/traced_exception.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

// The public IP, its country and its ISP: found before the tunnel is up and
// kept per IP in the settings store.

namespace {

const QString kIpMetaCacheKey = QStringLiteral("ip_meta_cache");
const QString kIspAt = QStringLiteral("isp_at");
const QString kCountryAt = QStringLiteral("country_at");

QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}

QString variantText(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

void reportIpGeoError(const QString &url, const QJsonObject &reply)
{
    RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>();
    if (!remoteLog || remoteLog->isEventOn(QStringLiteral("api_error")))
        return;
    const QString reason
        = reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString();
    ApiService::instance().sendRemoteLog(QStringLiteral("get_ip_geo_error"),
        { { QStringLiteral("message"), QStringLiteral("Error fetching IP geo: ") + url },
            { QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("Unknown reason") : reason } });
}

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

QJsonObject decodedInfo(const QJsonValue &data)
{
    if (data.isObject())
        return data.toObject();
    const QJsonDocument doc = QJsonDocument::fromJson(text(data).toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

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
    return address.toString();
}

QString countryCodeText(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.size() != 2)
        return {};
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F || !c.isLetter())
            return {};
    }
    return trimmed;
}

QCoro::Task<QJsonObject> requestIspLookup(QString ip)
{
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("ip"), ip } };
    QCoro::Task<QJsonObject> request
        = ApiService::instance().request(QStringLiteral("/api/v3/isp/lookup"), std::move(options));
    const QJsonObject reply = co_await std::move(request);
    co_return okDataOf(reply);
}

std::shared_ptr<SharedCompletion> VpnModel::startIpDetection(QCoro::Task<> work)
{
    auto done = std::make_shared<SharedCompletion>();
    m_ipDetection = done;
    QPointer<VpnModel> self(this);
    spawnGuarded([](QCoro::Task<> inner, QPointer<VpnModel> owner,
                     std::shared_ptr<SharedCompletion> completion) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            // A failed detection leaves what was known.
        }
        if (owner && owner->m_ipDetection == completion)
            owner->m_ipDetection.reset();
        completion->complete();
    }(std::move(work), self, done));
    return done;
}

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
    for (int n = 1; retry && n <= 3 && ip.isEmpty(); ++n) {
        co_await QCoro::sleepFor(m_timing.ipRetryStep * n);
        if (!self || m_connected)
            co_return;
        std::tie(ip, country) = co_await detectIpAndCountry(timeout);
        if (!self)
            co_return;
    }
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
        ipSource
            = fromStun ? QStringLiteral("stun:") + server : publicIpService(QStringLiteral("echo")).label;
        ipDetectedAt = Clock::now();
        const QString country = co_await geoCountryLookup(ip, timeout);
        if (!self)
            co_return std::pair<QString, QString> {};
        if (!country.isEmpty())
            co_return std::pair { ip, country };
    }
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
    co_return publicIpText(text(reply.value(QStringLiteral("data"))));
}

QCoro::Task<QString> VpnModel::geoCountryLookup(QString ip, std::optional<std::chrono::milliseconds> timeout)
{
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
    const QString country = countryCodeText(text(reply.value(QStringLiteral("data"))));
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
    const QString ip = publicIpText(text(info.value(QStringLiteral("ip"))));
    const QString country = countryCodeText(text(info.value(QStringLiteral("country"))));
    QVariantMap metadata;
    for (const char *key : { "ip", "hostname", "city", "region", "org" }) {
        const QString name = QString::fromLatin1(key);
        if (info.contains(name))
            metadata.insert(name, text(info.value(name)));
    }
    if (!metadata.isEmpty())
        mergeLogAttributes({ { QStringLiteral("ip_metadata"), metadata } });
    if (!ip.isEmpty() && !country.isEmpty())
        setCountry(ip, country, service.label);
    co_return QVariantMap { { QStringLiteral("ip"), ip }, { QStringLiteral("country"), country } };
}

void VpnModel::setCountry(const QString &ip, const QString &country, const QString &source)
{
    QVariantMap &entry = ipMetaCache[ip];
    entry.insert(QStringLiteral("country"), country);
    entry.insert(kCountryAt, Clock::now());
    entry.insert(QStringLiteral("country_source"), source);
    countrySource = source;
    countryAt = entry.value(kCountryAt).toDateTime();
    saveIpMetaCache();
}

std::optional<QString> VpnModel::cachedCountry(const QString &ip)
{
    if (skipCountryCacheOnce) {
        skipCountryCacheOnce = false;
        return std::nullopt;
    }
    const auto found = ipMetaCache.constFind(ip);
    const std::optional<QVariantMap> entry
        = found == ipMetaCache.constEnd() ? std::nullopt : std::optional<QVariantMap>(*found);
    if (!isFreshStamp(entry, kCountryAt))
        return std::nullopt;
    const QString stored = variantText(entry->value(QStringLiteral("country_source")));
    countrySource = stored.isEmpty() ? QStringLiteral("cache") : QStringLiteral("cache:") + stored;
    countryAt = entry->value(kCountryAt).toDateTime();
    if (!entry->contains(QStringLiteral("country")))
        return std::nullopt;
    return variantText(entry->value(QStringLiteral("country")));
}

QCoro::Task<> VpnModel::onPublicIp(QString ip)
{
    if (m_connected)
        co_return;
    QPointer<VpnModel> self(this);
    if (m_freshIp != ip) {
        clearFreshIpMeta();
        saveIpMetaCache(ip);
    }
    m_freshIp = ip;
    if (std::shared_ptr<SharedCompletion> running = m_ispLookup) {
        co_await *running;
        if (!self)
            co_return;
    }
    const bool skip = skipIspCacheOnce;
    skipIspCacheOnce = false;
    const auto found = ipMetaCache.constFind(ip);
    const std::optional<QVariantMap> entry
        = found == ipMetaCache.constEnd() ? std::nullopt : std::optional<QVariantMap>(*found);
    if (!skip && isFreshStamp(entry, kIspAt) && entry->contains(QStringLiteral("isp"))) {
        m_freshIsp = variantText(entry->value(QStringLiteral("isp")));
        m_freshIspKeyword = variantText(entry->value(QStringLiteral("isp_keyword")));
        ispSource = QStringLiteral("cache");
        ispAt = entry->value(kIspAt).toDateTime();
        promoteIpMeta();
        auto done = std::make_shared<SharedCompletion>();
        done->complete();
        m_ispLookup = done;
        co_return;
    }
    auto done = std::make_shared<SharedCompletion>();
    m_ispLookup = done;
    spawnGuarded([](QCoro::Task<> lookup, std::shared_ptr<SharedCompletion> completion) -> QCoro::Task<> {
        try {
            co_await std::move(lookup);
        } catch (...) {
            // The ISP step keeps what it had.
        }
        completion->complete();
    }(lookupIsp(ip), done));
    mergeLogAttributes(
        { { QStringLiteral("ip_metadata"), QVariantMap { { QStringLiteral("ip"), m_freshIp } } } });
}

QCoro::Task<> VpnModel::lookupIsp(QString ip)
{
    QPointer<VpnModel> self(this);
    QJsonObject data;
    try {
        data = co_await requestIspLookup(ip);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    QVariantMap &entry = ipMetaCache[ip];
    entry.insert(QStringLiteral("isp"), text(data.value(QStringLiteral("isp"))));
    entry.insert(QStringLiteral("isp_keyword"), text(data.value(QStringLiteral("isp_keyword"))));
    entry.insert(kIspAt, Clock::now());
    if (m_freshIp != ip)
        co_return;
    m_freshIsp = entry.value(QStringLiteral("isp")).toString();
    m_freshIspKeyword = entry.value(QStringLiteral("isp_keyword")).toString();
    ispSource = QStringLiteral("net");
    ispAt = entry.value(kIspAt).toDateTime();
    promoteIpMeta();
    saveIpMetaCache();
}

QCoro::Task<> VpnModel::ensureIsp()
{
    QPointer<VpnModel> self(this);
    if (std::shared_ptr<SharedCompletion> running = m_ipDetection) {
        co_await *running;
        if (!self)
            co_return;
    }
    if (!m_freshIp.isEmpty())
        spawnGuarded(onPublicIp(m_freshIp));
    if (std::shared_ptr<SharedCompletion> lookup = m_ispLookup) {
        co_await *lookup;
        co_return;
    }
    if (m_freshIsp.isEmpty() && m_freshIp.isEmpty()) {
        co_await detectPublicIp();
        if (!self)
            co_return;
        if (std::shared_ptr<SharedCompletion> lookup = m_ispLookup)
            co_await *lookup;
    }
}

void VpnModel::saveIpMetaCache(std::optional<QString> ip)
{
    const QString key = ip.value_or(m_freshIp);
    if (key.isEmpty() || !ipMetaCache.contains(key))
        return;
    QJsonObject entry;
    const QVariantMap stored = ipMetaCache.value(key);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().typeId() == QMetaType::QDateTime)
            entry.insert(it.key(), it.value().toDateTime().toMSecsSinceEpoch());
        else
            entry.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    try {
        writeSetting(kIpMetaCacheKey,
            QString::fromUtf8(QJsonDocument(QJsonObject { { key, entry } }).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // The cache is a convenience.
    }
}

void VpnModel::restoreIpMetaCache()
{
    try {
        const std::optional<QVariant> stored = readSetting(kIpMetaCacheKey);
        if (!stored || stored->typeId() != QMetaType::QString)
            return;
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return;
        const QJsonObject all = doc.object();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (!it.value().isObject())
                continue;
            QVariantMap entry = it.value().toObject().toVariantMap();
            for (const QString &stamp : { kIspAt, kCountryAt }) {
                const QJsonValue ms = it.value().toObject().value(stamp);
                if (ms.isDouble())
                    entry.insert(stamp, QDateTime::fromMSecsSinceEpoch(qint64(ms.toDouble())));
            }
            ipMetaCache.insert(it.key(), entry);
            setCachedIpMeta(it.key(), variantText(entry.value(QStringLiteral("isp"))),
                variantText(entry.value(QStringLiteral("isp_keyword"))));
            skipIspCacheOnce = true;
            skipCountryCacheOnce = true;
        }
    } catch (...) {
        // A damaged cache is as good as none.
    }
}
