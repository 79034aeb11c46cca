/*
 * Converts a store credit between the server's JSON and the typed record, and gives its plan name
 * in a form fit for display. Missing texts become empty strings or none on reading, and toJson
 * treats the two differently: empty ones are written, none is left out.
 */
#include "core/store_credit.h"

#include "core/helpers.h"
#include "core/locale_model.h"

#include <QHash>

StoreCredit StoreCredit::fromJson(const QJsonObject &json)
{
    StoreCredit credit;
    credit.number = optionalJsonText(json.value(QStringLiteral("number"))).value_or(QString());
    const QJsonValue plan = json.value(QStringLiteral("plan_name"));
    // An absent plan name becomes null, because inserting an undefined value into a QJsonObject
    // removes the key; this way toJson still writes "plan_name".
    credit.planName = plan.isUndefined() ? QJsonValue(QJsonValue::Null) : jsonIfObjectText(plan);
    credit.state = optionalJsonText(json.value(QStringLiteral("state"))).value_or(QString());
    credit.issuer = optionalJsonText(json.value(QStringLiteral("issuer"))).value_or(QString());
    credit.redeemer = optionalJsonText(json.value(QStringLiteral("redeemer"))).value_or(QString());
    credit.senderName = optionalJsonText(json.value(QStringLiteral("sender_name")));
    credit.message = optionalJsonText(json.value(QStringLiteral("message")));
    credit.time = parseServerTime(json.value(QStringLiteral("time")));
    credit.redeemTime = parseServerTime(json.value(QStringLiteral("redeem_time")));
    credit.expirationDate = parseServerTime(json.value(QStringLiteral("expiration_date")));
    return credit;
}

QJsonObject StoreCredit::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("number"), number);
    json.insert(QStringLiteral("plan_name"), planName);
    json.insert(QStringLiteral("state"), state);
    json.insert(QStringLiteral("issuer"), issuer);
    json.insert(QStringLiteral("redeemer"), redeemer);
    // From here on, a field without a value gets no key at all, not a null.
    if (senderName)
        json.insert(QStringLiteral("sender_name"), *senderName);
    if (message)
        json.insert(QStringLiteral("message"), *message);
    if (time)
        json.insert(QStringLiteral("time"), isoUtcText(*time));
    if (redeemTime)
        json.insert(QStringLiteral("redeem_time"), isoUtcText(*redeemTime));
    if (expirationDate)
        json.insert(QStringLiteral("expiration_date"), isoUtcText(*expirationDate));
    return json;
}

QString StoreCredit::planNameText() const
{
    return localizedValue(planName);
}

size_t qHash(const StoreCredit &credit, size_t seed)
{
    // Must use the same field as operator==, or equal credits could land in different buckets of a
    // hash.
    return qHash(credit.number, seed);
}
