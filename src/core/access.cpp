/*
 * Converts an entitlement or order between the server's JSON and typed fields. Reading takes each
 * field on its own, so a bad value affects only itself and what is derived from it. Writing
 * produces a form that reading accepts again, and leaves out the remaining seconds, which depend
 * on the clock.
 */
#include "core/access.h"

#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/clock.h"

namespace {
// Integers from number texts ("3.7" reads as 3); 0 when missing or not a
// number.
qint64 truncatedNumber(const QJsonValue &value)
{
    return truncatedIntegerOfJson<qint64>(value).value_or(0);
}

QJsonValue nullableTime(const std::optional<QDateTime> &moment)
{
    return moment ? QJsonValue(isoUtcText(*moment)) : QJsonValue(QJsonValue::Null);
}
} // namespace

Access Access::fromJson(const QJsonObject &json)
{
    Access access;
    access.app = optionalJsonText(json.value(QStringLiteral("app")));
    access.oid = optionalJsonText(json.value(QStringLiteral("oid")));
    access.pid = optionalJsonText(json.value(QStringLiteral("pid")));
    // Unlike its neighbours, a missing type becomes an empty text rather than none.
    access.type = optionalJsonText(json.value(QStringLiteral("type"))).value_or(QString());
    const auto state = optionalJsonText(json.value(QStringLiteral("state")));
    // isEnabled compares with lower-case "enable" exactly, so "Enable" from the server has to be
    // folded here.
    access.state = state ? std::optional<QString>(state->toLower()) : std::nullopt;
    access.payno = optionalJsonText(json.value(QStringLiteral("payno")));
    access.paytime = parseServerTime(json.value(QStringLiteral("paytime")));
    access.time = truncatedNumber(json.value(QStringLiteral("time")));
    access.end = parseServerTime(json.value(QStringLiteral("end")));
    // An end 30 seconds ago gives -30, which is raised to 0. Without an end the value is also 0,
    // so 0 alone does not prove expiry.
    if (access.end)
        access.secondsLeft = std::max<qint64>(0, Clock::now().secsTo(*access.end));
    access.flow = truncatedNumber(json.value(QStringLiteral("flow")));
    access.link = truncatedNumber(json.value(QStringLiteral("link")));
    const QJsonValue name = json.value(QStringLiteral("name"));
    access.name = name.isUndefined() ? QJsonValue(QJsonValue::Null) : jsonIfObjectText(name);

    const QJsonValue amount = json.value(QStringLiteral("payamount"));
    // The text of the value, whatever its kind, must decode to a map.
    const QString amountText = amount.isUndefined() ? QStringLiteral("{}") : jsonText(amount);
    const auto decoded = tryParseJson(amountText);
    if (decoded && decoded->isObject()) {
        access.payamount = decoded->toObject();
        // The price is taken from inside the amount, not from a top-level "rmb": {"rmb": "3.7"}
        // gives 3.
        access.rmb = truncatedNumber(access.payamount->value(QStringLiteral("rmb")));
    }
    return access;
}

QJsonObject Access::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("app"), nullableText(app));
    json.insert(QStringLiteral("oid"), nullableText(oid));
    json.insert(QStringLiteral("pid"), nullableText(pid));
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("type"), nullableText(type));
    json.insert(QStringLiteral("state"), nullableText(state));
    json.insert(QStringLiteral("payno"), nullableText(payno));
    json.insert(QStringLiteral("paytime"), nullableTime(paytime));
    // Written as JSON text, not as a nested object; fromJson decodes that text again and finds the
    // price in it.
    json.insert(QStringLiteral("payamount"),
        payamount ? QJsonValue(encodeJson(*payamount)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("rmb"), rmb);
    json.insert(QStringLiteral("time"), time);
    json.insert(QStringLiteral("end"), nullableTime(end));
    json.insert(QStringLiteral("flow"), flow);
    json.insert(QStringLiteral("link"), link);
    return json;
}

QString Access::displayName() const
{
    return localizedValue(name);
}

QString Access::toString() const
{
    // Built from toJson, so secondsLeft does not appear.
    return QStringLiteral("Order ") + debugMapText(toJson());
}
