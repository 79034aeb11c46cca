/*
 * Fetches the node list, groups it and lets autoSelect work on the result. loadNodes first asks
 * the API service whether a fetch is due; if so, fetchNodeList sends the request and turns either
 * reply format into one flat array, which is saved and grouped. The region loads are started
 * afterwards, whether or not the list was fetched, and are not waited for. The model may be gone
 * after a wait, so a QPointer is tested before its members are touched again.
 */
#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "connection/in_flight_mark.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"

#include <QPointer>

// Loading the node list and grouping it.

namespace {
const QString kNodeList = QStringLiteral("node_list");
} // namespace

bool NodeModel::isCountrySwitchOn(const QString &key)
{
    return isCountrySwitchText(configValue(key), chosenCountry());
}

QCoro::Task<QJsonArray> NodeModel::fetchNodeList(
    std::optional<std::chrono::milliseconds> timeout, QString token, QString kind)
{
    QPointer<NodeModel> self(this);
    QString country = chosenCountry();
    const QString detected = detectedCountry();
    // The detected country replaces the chosen one only when both switches are on for the chosen
    // country and the kind has no "-admin" ending. With chosen us and detected de, an admin still
    // asks for us.
    if (!detected.isEmpty() && detected != country && !kind.endsWith(QLatin1String("-admin"))
        && isCountrySwitchOn(QStringLiteral("country_setting_hidden"))
        && isCountrySwitchOn(QStringLiteral("country_icon_hidden")))
        country = detected;
    // Read once before the wait, so the path, keepBodyText and the parsing below agree on one
    // reply format.
    const QString flavour = ConfigConsts::apiVersion();
    ApiRequestOptions options;
    options.timeout = timeout;
    // The legacy reply's lists are joined in the order the server wrote them.
    options.keepBodyText = flavour == QLatin1String("1");
    options.params = QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("utype"), kind },
        { QStringLiteral("node_type"), QStringLiteral("dnode") },
        { QStringLiteral("country_code"), country } };
    const QJsonObject reply
        = co_await m_api->request(pickApiPath(QStringLiteral("/light/dispatch/v2?cmd=nodev2"),
                                      QStringLiteral("/api/v3/node/get"), flavour),
            options);
    // A model that went meanwhile takes nothing (its caller checks it too).
    if (!self)
        co_return {};
    if (reply.contains(QStringLiteral("error"))) {
        // Until the context is ready, an error reply is answered with the list that loadNodes
        // saved earlier. Otherwise, or without a readable list, the error is thrown to the caller.
        if (!contextReady()) {
            const std::optional<QString> cached = co_await readSecure(QStringLiteral("nodes"));
            const std::optional<QJsonValue> list = cached ? tryParseJson(*cached) : std::nullopt;
            if (list && list->isArray())
                co_return list->toArray();
        }
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    }
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (jsonText(data.value(QStringLiteral("status"))) != QLatin1String("ok"))
        throw std::runtime_error(jsonText(data.value(QStringLiteral("reason"))).toStdString());
    if (flavour == QLatin1String("1")) {
        const QString text = reply.value(kApiBodyTextKey).toString();
        if (!text.isEmpty()) {
            // The text is the body itself; a body without "data" is the data.
            const QByteArray bytes = text.toUtf8();
            std::optional<QJsonArray> ordered = legacyNodeList(bytes);
            // An empty result may mean that the body has no "data" level: {"node": {...}} finds
            // nothing at first and is read once wrapped. A list that is still empty is returned as
            // it is.
            if (ordered && ordered->isEmpty())
                ordered = legacyNodeList("{\"data\":" + bytes + "}");
            if (ordered)
                co_return *ordered;
        }
        // Reached when there is no body text or it is not a JSON object; the lists are then joined
        // in sorted key order.
        QJsonArray joined;
        const QJsonObject byKey = data.value(QStringLiteral("node")).toObject();
        for (auto it = byKey.begin(); it != byKey.end(); ++it)
            if (it.value().isArray())
                for (const QJsonValue &element : it.value().toArray())
                    joined << element;
        co_return joined;
    }
    co_return data.value(QStringLiteral("node_list")).toArray();
}

QCoro::Task<> NodeModel::loadNodes(bool force, bool retest, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<NodeModel> self(this);
    if (!m_api)
        co_return;
    ShouldFetchOptions ask;
    ask.respectServerTime = !force;
    ask.refuseWithoutServerTime = false;
    if (!m_api->shouldFetch(kNodeList, ask)) {
        const QString language = AppValues::currentLanguage();
        co_await autoSelect(retest);
        if (!self)
            co_return;
        spawnGuarded(loadRegions(false, nullptr, timeout, language));
        spawnGuarded(loadRegionMisc());
        co_return;
    }
    InFlightMark mark(m_api, kNodeList);
    bool forceRegions = false;
    // Taken before the waits, so loadRegions gets the language the load began with.
    const QString language = AppValues::currentLanguage();
    try {
        std::optional<QString> user = m_userView.token ? m_userView.token() : std::nullopt;
        QString kind = m_userView.userKind ? m_userView.userKind() : QString();
        if (!kind.isEmpty() && m_userView.hasRole && m_userView.hasRole(QStringLiteral("admin")))
            kind += QStringLiteral("-admin");
        if (m_ipLookups.detectPublicIp) {
            // Without any country the list waits for the look-up; otherwise
            // a missing detected country is looked up alongside.
            if (chosenCountry().isEmpty() && countryAuto()) {
                // A failed look-up is swallowed, so the list is still fetched.
                try {
                    co_await m_ipLookups.detectPublicIp(timeout);
                } catch (...) { }
                if (!self)
                    co_return;
            } else if (detectedCountry().isEmpty()) {
                spawnGuarded(m_ipLookups.detectPublicIp(timeout));
            }
        }
        // Read after the awaited look-up, so a country found there does not cause the second load
        // below; a change during the fetch or autoSelect does.
        const QString countryBefore = chosenCountry();
        const QJsonArray list = co_await fetchNodeList(timeout, user.value_or(QString()), kind);
        if (!self)
            co_return;
        rawNodes = list;
        writeSecure(QStringLiteral("nodes"), encodeJson(list));
        m_api->markFetched(kNodeList);

        NodeGroups groups = groupNodes(list);
        nodesByType = groups.enabled;
        disabledNodesByType = groups.disabled;
        const QSet<QString> fresh(groups.regions.begin(), groups.regions.end());
        // Compared as sets, so a new order alone does not count. From {a} to {a, b} the region
        // load is forced and only b's flag is tried; the first load, from an empty set, tries all
        // flags but forces nothing.
        if (fresh != regions) {
            const QSet<QString> old = regions;
            forceRegions = !old.isEmpty();
            regions = fresh;
            for (const QString &region : groups.regions)
                if (!old.contains(region) && m_flagLoader && !m_flagLoader(flagAssetPath(region)))
                    failedFlagCountries.insert(countryOfRegion(region, true));
        }
        co_await autoSelect(retest);
        if (!self)
            co_return;
        // The nested load below marks the same name itself, so this mark is cleared first. A
        // country that has become empty starts no second load.
        mark.clear();
        if (chosenCountry() != countryBefore && !chosenCountry().isEmpty())
            co_await loadNodes(true, retest, timeout);
        else
            Q_EMIT changed();
    } catch (...) {
        // A failed load keeps whatever was assigned before the exception; listeners are still
        // told, and the region loads below still start.
        mark.clear();
        if (self)
            Q_EMIT changed();
    }
    if (!self)
        co_return;
    spawnGuarded(loadRegions(forceRegions, nullptr, timeout, language));
    spawnGuarded(loadRegionMisc());
}

QString NodeModel::flagAssetPath(const QString &region) const
{
    return flagAssetPathFor(region, failedFlagCountries, m_regionMasking, m_aliasFlagPath);
}
