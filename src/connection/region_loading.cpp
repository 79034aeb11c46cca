/*
 * Loads region display names and region weights from the service into the model, with a copy in
 * secure storage to fall back on. The two load methods ask the service object whether a fetch is
 * due, set an in-flight mark, await the matching fetch method, fill the model's maps and emit
 * changed(). They swallow exceptions, so a failed load leaves its caller nothing to handle. Names
 * are kept per language, and one load can start further loads for English and Simplified Chinese
 * that share a single cached JSON value.
 */
#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "connection/in_flight_mark.h"
#include "connection/node_model.h"
#include "core/app_values.h"
#include "core/helpers.h"

#include <QPointer>

// Region display names per language and the region extras.

namespace {
const QString kRegions = QStringLiteral("node_regions");
// Region extras use the key of the names plus this suffix, so their in-flight mark is
// node_regions_misc.
const QString kMisc = QStringLiteral("_misc");

QMap<QString, QString> textsOf(const QJsonObject &object)
{
    QMap<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), jsonText(it.value()));
    return out;
}

QJsonObject objectOf(const QMap<QString, QString> &texts)
{
    QJsonObject out;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Sets let two key lists be compared without regard to their order.
QSet<QString> keysOf(const QStringList &keys)
{
    return QSet<QString>(keys.begin(), keys.end());
}
} // namespace

// The language is taken by value because the coroutine may resume after the caller's argument is
// gone. A reply with an error either throws or falls back to the stored names, depending on
// contextReady().
QCoro::Task<QMap<QString, QString>> NodeModel::fetchRegions(
    QString language, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<NodeModel> self(this);
    ApiRequestOptions options;
    options.timeout = timeout;
    options.lang = language;
    const QJsonObject reply
        = co_await m_api->request(pickApiPath(QStringLiteral("/api/all/node_region"),
                                      QStringLiteral("/api/v3/node/region"), ConfigConsts::apiVersion()),
            options);
    // A model that went meanwhile takes nothing (its callers check it too).
    if (!self)
        co_return {};
    if (!reply.contains(QStringLiteral("error")))
        co_return textsOf(reply.value(QStringLiteral("data")).toObject());
    // With a ready context the error goes up to the loader, whose catch keeps the names already in
    // memory.
    if (contextReady())
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    // Nothing after this wait touches the model, so no second check of self is needed. Unreadable
    // JSON, or a language without an entry, gives an empty map.
    const std::optional<QString> cached = co_await readSecure(QStringLiteral("remoteRegions"));
    const std::optional<QJsonValue> json = cached ? tryParseJson(*cached) : std::nullopt;
    co_return json ? textsOf(json->toObject().value(language).toObject()) : QMap<QString, QString>();
}

// An empty cached pointer marks the outermost call, which reads the stored map and writes it back.
// Follow-up calls get the same pointer, so what they add is visible to the caller when they
// return.
QCoro::Task<> NodeModel::loadRegions(bool force, std::shared_ptr<QJsonValue> cached,
    std::optional<std::chrono::milliseconds> timeout, QString language)
{
    QPointer<NodeModel> self(this);
    if (!m_api)
        co_return;
    // The language is settled before the first wait, so a switch during the request cannot file
    // the names under another language.
    const QString lang = language.isEmpty() ? AppValues::currentLanguage() : language;
    ShouldFetchOptions ask;
    ask.lang = lang;
    // force lifts only this refusal; shouldFetch still decides whether the load goes ahead.
    ask.refuseWithoutServerTime = !force;
    if (!m_api->shouldFetch(kRegions, ask))
        co_return;
    InFlightMark mark(m_api, kRegions);
    try {
        const QMap<QString, QString> names = co_await fetchRegions(lang, timeout);
        if (!self)
            co_return;
        regionNames.insert(lang, names);
        MarkFetchedOptions fetched;
        fetched.lang = lang;
        m_api->markFetched(kRegions, fetched);
        // Cleared before the follow-up loads below, since they set a mark under the same name.
        mark.clear();
        Q_EMIT changed();

        // Must be read before cached is filled in below, or the outermost call would no longer
        // know that it has to save.
        const bool save = !cached;
        if (!cached) {
            const std::optional<QString> stored = co_await readSecure(QStringLiteral("remoteRegions"));
            if (!self)
                co_return;
            const std::optional<QJsonValue> json = stored ? tryParseJson(*stored) : std::nullopt;
            cached = std::make_shared<QJsonValue>(json.value_or(QJsonValue()));
        }
        if (cached->isObject()) {
            QJsonObject map = cached->toObject();
            // Only this language's entry is replaced; the other stored languages stay as they
            // were.
            map.insert(lang, objectOf(regionNames.value(lang)));
            *cached = map;
            if (contextReady()) {
                for (const QString other : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
                    // A language is skipped when its stored keys equal those in memory. After
                    // loading "de" at startup, a stored "en" with 40 regions meets an empty map in
                    // memory, so "en" is loaded too.
                    const QJsonValue entry = cached->toObject().value(other);
                    if (entry.isObject()
                        && keysOf(entry.toObject().keys()) == keysOf(regionNames.value(other).keys()))
                        continue;
                    co_await loadRegions(false, cached, timeout, other);
                    if (!self)
                        co_return;
                }
            }
        } else {
            // Nothing usable was stored, so the map is rebuilt from every language in memory.
            QJsonObject all;
            for (auto it = regionNames.begin(); it != regionNames.end(); ++it)
                all.insert(it.key(), objectOf(it.value()));
            *cached = all;
        }
        // Written once, after the follow-up loads have added their languages.
        if (save)
            writeSecure(QStringLiteral("remoteRegions"), encodeJson(*cached));
    } catch (...) {
        // A failure after changed() was emitted loses only the update of the stored copy; the new
        // names stay in memory.
        mark.clear();
    }
}

QCoro::Task<QJsonObject> NodeModel::fetchRegionMisc()
{
    QPointer<NodeModel> self(this);
    const QJsonObject reply
        = co_await m_api->request(pickApiPath(QStringLiteral("/api/all/node_region/miscellaneous"),
            QStringLiteral("/api/v3/node/region/miscellaneous"), ConfigConsts::apiVersion()));
    if (!self)
        co_return {};
    if (!reply.contains(QStringLiteral("error")))
        co_return reply.value(QStringLiteral("data")).toObject();
    if (contextReady())
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    const std::optional<QString> cached = co_await readSecure(QStringLiteral("regionData"));
    const std::optional<QJsonValue> json = cached ? tryParseJson(*cached) : std::nullopt;
    co_return json ? json->toObject() : QJsonObject();
}

QCoro::Task<> NodeModel::loadRegionMisc()
{
    QPointer<NodeModel> self(this);
    if (!m_api)
        co_return;
    ShouldFetchOptions ask;
    ask.suffix = kMisc;
    if (!m_api->shouldFetch(kRegions, ask))
        co_return;
    InFlightMark mark(m_api, kRegions + kMisc);
    try {
        const QJsonObject data = co_await fetchRegionMisc();
        if (!self)
            co_return;
        // The whole reply is stored, although only the weights are kept in memory.
        writeSecure(QStringLiteral("regionData"), encodeJson(data));
        MarkFetchedOptions fetched;
        fetched.suffix = kMisc;
        m_api->markFetched(kRegions, fetched);
        mark.clear();
        // Cleared only once the reply is here, so a failed fetch keeps the old weights and regions
        // missing from a new reply disappear. An entry that yields no int weight gets 0.
        regionWeights.clear();
        for (auto it = data.begin(); it != data.end(); ++it)
            regionWeights.insert(it.key(),
                narrowedInteger<int>(integerOfJson(it.value().toObject().value(QStringLiteral("weight"))))
                    .value_or(0));
        Q_EMIT changed();
    } catch (...) {
        mark.clear();
    }
}
