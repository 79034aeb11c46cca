/*
 * Finds the ISP of the current public IP and keeps ISP and country per IP in ipMetaCache.
 * onPublicIp() answers from a fresh entry or starts lookupIsp(), and publishes the progress as
 * m_ispLookup, which ensureIsp() awaits. A save writes the entry of one IP, and a restore makes
 * the next ISP and country reads pass over the cache once. The coroutines check a QPointer after
 * waiting, because the model may be gone by then.
 */
#include "connection/public_ip.h"

#include "api/api_exception.h"
#include "api/api_service.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

// What is known per public IP: its country and its ISP, used for a day and
// kept for the last IP in the settings store.

namespace {

const QString kIpMetaCacheKey = QStringLiteral("ip_meta_cache");
// Separate stamps let one of the two values be fresh while the other is stale.
const QString kIspAt = QStringLiteral("isp_at");
const QString kCountryAt = QStringLiteral("country_at");

QString variantText(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

QCoro::Task<QJsonObject> requestIspLookup(QString ip)
{
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("ip"), ip } };
    QCoro::Task<QJsonObject> request
        = ApiService::instance().request(QStringLiteral("/api/v3/isp/lookup"), std::move(options));
    const QJsonObject reply = co_await std::move(request);
    co_return okDataOf(reply);
}

void VpnModel::setCountry(const QString &ip, const QString &country, const QString &source)
{
    // Creates the entry if needed and keeps ISP fields already in it.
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
    // Set by a restore: the first read reports no country and uses up the flag.
    if (skipCountryCacheOnce) {
        skipCountryCacheOnce = false;
        return std::nullopt;
    }
    const auto found = ipMetaCache.constFind(ip);
    const std::optional<QVariantMap> entry
        = found == ipMetaCache.constEnd() ? std::nullopt : std::optional<QVariantMap>(*found);
    // The reads below use the entry unchecked, so they rely on a missing entry not being fresh.
    if (!isFreshStamp(entry, kCountryAt))
        return std::nullopt;
    const QString stored = variantText(entry->value(QStringLiteral("country_source")));
    // A country stored with the source "net" reads back as "cache:net", one without a source as
    // "cache".
    countrySource = stored.isEmpty() ? QStringLiteral("cache") : QStringLiteral("cache:") + stored;
    countryAt = entry->value(kCountryAt).toDateTime();
    if (!entry->contains(QStringLiteral("country")))
        return std::nullopt;
    return variantText(entry->value(QStringLiteral("country")));
}

QCoro::Task<> VpnModel::onPublicIp(QString ip)
{
    // An IP reported while the tunnel is up is ignored, so m_freshIp keeps its earlier value.
    if (m_connected)
        co_return;
    QPointer<VpnModel> self(this);
    // For a new IP the old ISP values are dropped at once, and its cache entry, if there is one,
    // becomes the saved one. The IP is passed explicitly because m_freshIp still holds the old one
    // here.
    if (m_freshIp != ip) {
        clearFreshIpMeta();
        saveIpMetaCache(ip);
    }
    m_freshIp = ip;
    // Waiting for the earlier lookup lets its result reach the cache before this call reads it, so
    // a second call for the same IP need not ask again.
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
    // The key is checked as well as the stamp, because an entry may hold only a country.
    if (!skip && isFreshStamp(entry, kIspAt) && entry->contains(QStringLiteral("isp"))) {
        m_freshIsp = variantText(entry->value(QStringLiteral("isp")));
        m_freshIspKeyword = variantText(entry->value(QStringLiteral("isp_keyword")));
        ispSource = QStringLiteral("cache");
        ispAt = entry->value(kIspAt).toDateTime();
        promoteIpMeta();
        // A cache hit publishes a completion that is already done, so ensureIsp() finds something
        // to await and does not wait on it.
        auto done = std::make_shared<SharedCompletion>();
        done->complete();
        m_ispLookup = done;
        co_return;
    }
    auto done = std::make_shared<SharedCompletion>();
    m_ispLookup = done;
    // Completes after success and failure alike; otherwise those awaiting m_ispLookup would hang
    // after an error.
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
        // A failed lookup leaves the cache and the current ISP as they were, so the next call can
        // try again.
        co_return;
    }
    if (!self)
        co_return;
    QVariantMap &entry = ipMetaCache[ip];
    entry.insert(QStringLiteral("isp"), textOfJson(data.value(QStringLiteral("isp"))));
    entry.insert(QStringLiteral("isp_keyword"), textOfJson(data.value(QStringLiteral("isp_keyword"))));
    entry.insert(kIspAt, Clock::now());
    // The public IP may have changed during the request. The answer then stays in memory under its
    // own IP, but is neither made current nor saved.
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
    // A running detection may still change m_freshIp, so it is awaited before that is read.
    if (std::shared_ptr<SharedCompletion> running = m_ipDetection) {
        co_await *running;
        if (!self)
            co_return;
    }
    // QCoro tasks start at once, so onPublicIp() has run up to its first wait before m_ispLookup
    // is read below.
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
        // Read again, because the detection may have led to a lookup.
        if (std::shared_ptr<SharedCompletion> lookup = m_ispLookup)
            co_await *lookup;
    }
}

void VpnModel::saveIpMetaCache(std::optional<QString> ip)
{
    const QString key = ip.value_or(m_freshIp);
    // Without an argument the entry of m_freshIp is meant. If there is none, the text stored
    // earlier stays in place.
    if (key.isEmpty() || !ipMetaCache.contains(key))
        return;
    QJsonObject entry;
    const QVariantMap stored = ipMetaCache.value(key);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // JSON has no date type, so stamps are written as milliseconds since the epoch;
        // restoreIpMetaCache() turns them back.
        if (it.value().typeId() == QMetaType::QDateTime)
            entry.insert(it.key(), it.value().toDateTime().toMSecsSinceEpoch());
        else
            entry.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    try {
        // The stored object has this one key, so each save replaces the entry of the IP saved
        // before.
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
            // After the JSON round trip the stamps are plain numbers; they become date-times
            // again, the type that cachedCountry() and onPublicIp() read.
            for (const QString &stamp : { kIspAt, kCountryAt }) {
                const QJsonValue ms = it.value().toObject().value(stamp);
                if (!ms.isDouble())
                    continue;
                // A stamp no clock can hold is no stamp: the entry is stale.
                if (const std::optional<qint64> at = truncatedInteger(ms.toDouble()))
                    entry.insert(stamp, QDateTime::fromMSecsSinceEpoch(*at));
                else
                    entry.remove(stamp);
            }
            ipMetaCache.insert(it.key(), entry);
            setCachedIpMeta(it.key(), variantText(entry.value(QStringLiteral("isp"))),
                variantText(entry.value(QStringLiteral("isp_keyword"))));
            // Restored values are at hand, yet the next onPublicIp() asks the network and the next
            // cachedCountry() reports none. With no usable entry the flags stay as they were.
            skipIspCacheOnce = true;
            skipCountryCacheOnce = true;
        }
    } catch (...) {
        // A damaged cache is as good as none.
    }
}
