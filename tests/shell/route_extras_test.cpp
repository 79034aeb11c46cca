/*
 * Exercises the pair of functions that turn a route's extra value into JSON-friendly data and
 * back. Known value types travel as maps with a "__type" tag beside their fields, and decoding
 * uses the tag to rebuild the type. Callbacks can't be written out, so they are lost on the way,
 * while plain values pass unchanged. Most cases go through real JSON text by way of one helper,
 * because a map that merely stays in memory would hide values JSON can't hold.
 */
#include "core/access.h"
#include "core/store_credit.h"
#include "shell/controls/phone_number.h"
#include "shell/routes/route_callbacks.h"
#include "shell/routes/route_extras.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

// What a router writing its state out would do: encode, to JSON text, back.
QVariant throughJson(const QVariant &value)
{
    const QVariant encoded = encodeRouteExtra(value);
    // A JSON document needs an array or object at its top, so the value is wrapped in a list of
    // one and taken out again after parsing. This lets scalars and null take the same route.
    const QByteArray text = QJsonDocument::fromVariant(QVariantList { encoded }).toJson();
    return decodeRouteExtra(QJsonDocument::fromJson(text).toVariant().toList().value(0));
}

TEST(RouteExtras, TypedValuesSurviveAndCallbacksAreDropped)
{
    StoreCredit card;
    card.number = "G-7";
    card.senderName = "Ann";
    const RouteTextCallback onBack = [](const QString &) {};
    const QVariantMap extra { { "card", QVariant::fromValue(card) }, { "card_no", "7" },
        { "onBack", QVariant::fromValue(onBack) } };

    const QVariantMap encoded = encodeRouteExtra(extra).toMap();
    // The callback's key disappears altogether instead of staying with a null value. QVariantMap
    // keeps its keys sorted, so this order is fixed.
    EXPECT_EQ(encoded.keys(), QStringList({ "card", "card_no" }));
    EXPECT_EQ(encoded.value("card").toMap().value("__type"), QVariant("StoreCredit"));
    EXPECT_EQ(encoded.value("card").toMap().value("number"), QVariant("G-7"));

    const QVariantMap decoded = throughJson(extra).toMap();
    // The stored type is checked first, because value<StoreCredit>() on a variant of an unrelated
    // type gives a default object instead of an error.
    ASSERT_EQ(decoded.value("card").metaType(), QMetaType::fromType<StoreCredit>());
    EXPECT_EQ(decoded.value("card").value<StoreCredit>().number, "G-7");
    EXPECT_EQ(decoded.value("card").value<StoreCredit>().senderName, std::optional<QString>("Ann"));
    EXPECT_EQ(decoded.value("card_no"), QVariant("7"));
    EXPECT_FALSE(decoded.contains("onBack"));
}

// Unlike a map, a list can't drop an entry without moving the rest. The callback at index 1
// becomes null, so "o-2" is still found at index 2.
TEST(RouteExtras, ListsKeepTheirPlaces)
{
    Access first;
    first.oid = "o-1";
    first.link = 3;
    Access second;
    second.oid = "o-2";
    const RouteTextCallback callback = [](const QString &) {};
    const QVariantList list { QVariant::fromValue(first), QVariant::fromValue(callback),
        QVariant::fromValue(second) };

    const QVariantList encoded = encodeRouteExtra(list).toList();
    ASSERT_EQ(encoded.size(), 3);
    EXPECT_EQ(encoded.at(0).toMap().value("__type"), QVariant("Access"));
    EXPECT_TRUE(encoded.at(1).isNull());

    const QVariantList decoded = throughJson(list).toList();
    ASSERT_EQ(decoded.size(), 3);
    EXPECT_EQ(decoded.at(0).value<Access>().oid, std::optional<QString>("o-1"));
    EXPECT_EQ(decoded.at(0).value<Access>().link, 3);
    EXPECT_TRUE(decoded.at(1).isNull());
    EXPECT_EQ(decoded.at(2).value<Access>().oid, std::optional<QString>("o-2"));
}

TEST(RouteExtras, PhoneNumbersAndEdgeCases)
{
    // The missing third field must come back as missing, not as an empty string.
    const PhoneNumber phone { "+8613800000000", "+86", std::nullopt };
    EXPECT_EQ(throughJson(QVariant::fromValue(phone)).value<PhoneNumber>(), phone);

    // A tagged map with some fields left out still decodes to the type, with the absent ones
    // unset.
    const QVariant partial
        = decodeRouteExtra(QVariantMap { { "__type", "PhoneNumber" }, { "phoneNumber", "+1" } });
    EXPECT_EQ(partial.value<PhoneNumber>(), (PhoneNumber { "+1", std::nullopt, std::nullopt }));

    // Another tag is a plain map that keeps its tag.
    const QVariantMap other { { "__type", "Coupon" }, { "code", "X" } };
    EXPECT_EQ(decodeRouteExtra(other), QVariant(other));
    // A top-level callback encodes to nothing; plain values stay as they are.
    EXPECT_TRUE(encodeRouteExtra(QVariant::fromValue(RouteTextCallback([](const QString &) {}))).isNull());
    EXPECT_TRUE(encodeRouteExtra(QVariant()).isNull());
    for (const QVariant &plain : { QVariant(3), QVariant("text"), QVariant(true), QVariant(2.5) }) {
        EXPECT_EQ(encodeRouteExtra(plain), plain);
        EXPECT_EQ(decodeRouteExtra(plain), plain);
    }
    // Maps nest.
    const QVariantMap nested { { "outer", QVariantMap { { "phone", QVariant::fromValue(phone) } } } };
    // The phone number sits two maps deep, so both encoding and decoding have to descend into map
    // values.
    EXPECT_EQ(throughJson(nested).toMap().value("outer").toMap().value("phone").value<PhoneNumber>(), phone);
}

} // namespace
