/*
 * Converts a navigation extra into plain maps, lists and simple values, and back. Both directions
 * walk the value recursively. StoreCredit, Access and PhoneNumber become maps with their class
 * name under kType, which decoding reads to rebuild the object. The round trip does not restore
 * everything: callbacks are lost, hashes return as maps, and other sequences, such as sets, return
 * as lists.
 */
#include "shell/routes/route_extras.h"

#include "core/access.h"
#include "core/store_credit.h"
#include "shell/controls/phone_number.h"
#include "shell/routes/route_callbacks.h"

#include <QJsonObject>
#include <QSequentialIterable>

namespace {

const QString kType = QStringLiteral("__type");

QVariantMap tagged(const QString &type, const QJsonObject &json)
{
    QVariantMap map = json.toVariantMap();
    // Inserted last, so the tag replaces a field of the same name in the JSON.
    map.insert(kType, type);
    return map;
}

// None travels as a null variant, which lets textOrNone tell it from an empty text on the way
// back.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

std::optional<QString> textOrNone(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

bool isSequence(const QVariant &value)
{
    // Lists and sets of any element type, but not texts.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>() || type == QMetaType::fromType<QByteArray>())
        return false;
    return QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>());
}

} // namespace

QVariant encodeRouteExtra(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (isRouteCallback(value))
        return QVariant();
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QVariantMap>() || type == QMetaType::fromType<QVariantHash>()) {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        // A callback is dropped together with its key, but in a list it leaves a null item, so the
        // other items keep their positions: {"a": callback, "b": [1, callback]} becomes {"b": [1,
        // null]}. Entries that were null already keep their key.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!isRouteCallback(it.value()))
                out.insert(it.key(), encodeRouteExtra(it.value()));
        return out;
    }
    if (isSequence(value)) {
        QVariantList out;
        for (const QVariant &item : value.value<QSequentialIterable>())
            out << encodeRouteExtra(item);
        return out;
    }
    if (type == QMetaType::fromType<StoreCredit>())
        return tagged(QStringLiteral("StoreCredit"), value.value<StoreCredit>().toJson());
    if (type == QMetaType::fromType<Access>())
        return tagged(QStringLiteral("Access"), value.value<Access>().toJson());
    if (type == QMetaType::fromType<PhoneNumber>()) {
        const PhoneNumber phone = value.value<PhoneNumber>();
        return QVariantMap { { kType, QStringLiteral("PhoneNumber") },
            { QStringLiteral("phoneNumber"), optionalText(phone.phoneNumber) },
            { QStringLiteral("dialCode"), optionalText(phone.dialCode) },
            { QStringLiteral("isoCode"), optionalText(phone.isoCode) } };
    }
    // Any other kind, such as a number, a bool or a text, passes through unchanged.
    return value;
}

QVariant decodeRouteExtra(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>()) {
        QVariantList out;
        for (const QVariant &item : value.toList())
            out << decodeRouteExtra(item);
        return out;
    }
    if (type != QMetaType::fromType<QVariantMap>() && type != QMetaType::fromType<QVariantHash>())
        return value;
    const QVariantMap map = value.toMap();
    const QVariant tag = map.value(kType);
    // Only a text counts as a tag. A map whose "__type" is a number or an unknown name is decoded
    // as an ordinary map and keeps that entry.
    const QString tagText = tag.metaType() == QMetaType::fromType<QString>() ? tag.toString() : QString();
    if (tagText == QLatin1String("StoreCredit"))
        return QVariant::fromValue(StoreCredit::fromJson(QJsonObject::fromVariantMap(map)));
    if (tagText == QLatin1String("Access"))
        return QVariant::fromValue(Access::fromJson(QJsonObject::fromVariantMap(map)));
    if (tagText == QLatin1String("PhoneNumber"))
        return QVariant::fromValue(PhoneNumber { textOrNone(map.value(QStringLiteral("phoneNumber"))),
            textOrNone(map.value(QStringLiteral("dialCode"))),
            textOrNone(map.value(QStringLiteral("isoCode"))) });
    // Values are decoded one by one, so typed objects nested at any depth are rebuilt too.
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), decodeRouteExtra(it.value()));
    return out;
}
