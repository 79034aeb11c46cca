/*
 * Sorts a node list into type and region groups, and interprets the short texts around it: region
 * codes, the country setting and country-dependent switches. The functions work on their arguments
 * alone and keep no results between calls. legacyNodeList yields a flat array of the kind
 * groupNodes takes.
 */
#include "connection/node_groups.h"

#include "core/helpers.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

NodeGroups groupNodes(const QJsonArray &list)
{
    NodeGroups groups;
    QSet<QString> seen;
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            continue;
        const NodePtr node = Node::sharedFromJson(element.toObject());
        if (!node->type || !node->region)
            continue;
        auto &byType = node->disabled ? groups.disabled : groups.enabled;
        // Indexing creates a missing type or region and notes the region's place in the order.
        // Disabled nodes count for the region list below too.
        byType[*node->type][*node->region] << node;
        if (!seen.contains(*node->region)) {
            seen.insert(*node->region);
            groups.regions << *node->region;
        }
    }
    return groups;
}

std::optional<QJsonArray> legacyNodeList(const QByteArray &replyText)
{
    // The ordered type keeps keys as written, and the final false turns exceptions off: broken
    // text comes back as a discarded value.
    const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(
        replyText.constData(), replyText.constData() + replyText.size(), nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        return std::nullopt;
    // An object without nodes gives an empty list rather than none; fetchNodeList tells the two
    // apart and tries again on the empty one.
    QJsonArray out;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object())
        return out;
    const auto nodes = data->find("node");
    if (nodes == data->end() || !nodes->is_object())
        return out;
    for (const auto &[key, value] : nodes->items()) {
        Q_UNUSED(key);
        if (!value.is_array())
            continue;
        // Each list goes through Qt's parser on its own: order inside a list is kept.
        const QByteArray text = QByteArray::fromStdString(value.dump());
        const std::optional<QJsonValue> parsed = tryParseJson(QString::fromUtf8(text));
        if (!parsed || !parsed->isArray())
            continue;
        for (const QJsonValue &element : parsed->toArray())
            out << element;
    }
    return out;
}

QString countryOfRegion(const QString &region, bool twAsCn)
{
    const QString country = region.section(QLatin1Char('_'), 0, 0).toLower();
    return twAsCn && country == QLatin1String("tw") ? QStringLiteral("cn") : country;
}

QString flagAssetPathFor(const QString &region, const QSet<QString> &failedCountries, bool regionMasking,
    const QString &aliasFlagPath)
{
    static const QRegularExpression plainCode(QStringLiteral("^[a-z0-9]+$"));
    // This must be the same form that loadNodes puts into failedFlagCountries, or a failed flag
    // would not be found.
    const QString country = countryOfRegion(region, true);
    if (regionMasking || failedCountries.contains(country) || !plainCode.match(country).hasMatch())
        return aliasFlagPath;
    return QStringLiteral("assets/images/flag/") + country + QStringLiteral(".png");
}

CountryValues CountryValues::fromSetting(const std::optional<QString> &countryCode)
{
    CountryValues values;
    if (!countryCode)
        return values;
    // "us_de" gives chosen us and detected de; "us_auto" gives automatic, with us as detected too;
    // plain "us" leaves detected empty and automatic off.
    const QStringList parts = countryCode->split(QLatin1Char('_'));
    values.chosen = parts.value(0);
    values.automatic = parts.contains(QStringLiteral("auto"));
    if (parts.size() > 1)
        values.detected = parts.at(1) == QLatin1String("auto") ? values.chosen : parts.at(1);
    return values;
}

QString CountryValues::settingText() const
{
    // While automatic is on, detected is not written, so reading the text back puts the chosen
    // country in its place.
    return chosen + QLatin1Char('_') + (automatic ? QStringLiteral("auto") : detected);
}

bool isCountrySwitchText(const QString &text, const QString &chosenCountry)
{
    const QString chosen = chosenCountry.toUpper();
    // Pieces are compared untrimmed, so "US|DE" matches de but "US | DE" does not. The test on
    // chosen keeps an empty piece from matching when no country is set.
    for (const QString &piece : text.toUpper().split(QLatin1Char('|'))) {
        if (piece == QLatin1String("ALL") || (!chosen.isEmpty() && piece == chosen))
            return true;
    }
    const QString lower = text.toLower();
    return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("on");
}
