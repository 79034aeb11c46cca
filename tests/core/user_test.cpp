/*
 * Checks how user, order and store credit records are read from JSON, written back and shown as
 * text. Most tests parse a JSON literal, pass it to a reading function and compare the fields; the
 * round-trip tests feed the toJson result in again, some of them by way of encodeJson and
 * parseJson. User has separate rules for its inputs: a server reply has its score divided by ten
 * and counts unreadable traffic as zero, while the stored form takes numbers undivided and gives
 * up at a data or token value of the wrong type. The tests share small JSON helpers but no state,
 * so their order does not matter.
 */
#include "core/access.h"
#include "core/helpers.h"
#include "core/store_credit.h"
#include "core/user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <limits>

namespace {
// Malformed text gives a null document and so an empty object, without any error. A typo in a test
// literal therefore shows up as default field values, not as a parse failure.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The value types are mixed on purpose of the checks below: uid is a number, while score, allflow
// and flow_infinite are text, and roles has capitals and a space after the comma. Changing a
// literal here changes the expected values in both tests that read it.
const char *kSignInReply = R"({
  "status": "ok", "reason": "",
  "token": {"id": "t-1", "token": "tok-secret"},
  "user": {"app": "korvinet", "uid": 1001, "oid": "o-9", "name": "alice", "phone": "+86 1",
           "access": {"type": "vip"}, "roles": "Admin, Tester", "score": "25",
           "endtime": "2025-01-02 03:04:05", "initime": "2024-01-01T00:00:00Z",
           "flow_infinite": "false", "allflow": "1024"},
  "tokens": [{"device": "a"}, {"device": "b"}]
})";
} // namespace

TEST(User, FromReplyReadsTheServerForm)
{
    const User user = User::fromReply(object(kSignInReply));
    EXPECT_EQ(user.token, QStringLiteral("tok-secret"));
    EXPECT_EQ(user.uid, QStringLiteral("1001")) << "numbers are read as their text";
    EXPECT_EQ(user.name, QStringLiteral("alice"));
    EXPECT_EQ(user.email, std::nullopt);
    EXPECT_EQ(user.type, QStringLiteral("vip"));
    EXPECT_EQ(user.roles, (QSet<QString> { "admin", "tester" }));
    // The point is the score divided by ten with the fraction dropped: "25" gives 2.5 and then 2.
    EXPECT_EQ(user.point, 2);
    // The server's time text carries no zone and is read as UTC. The field itself is kept in local
    // time, so the comparison converts it back and holds in whatever zone the test runs.
    EXPECT_EQ(user.endTime->toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(user.endTime->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(user.init->toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(user.flow, 1024.0);
    // The count comes from the length of the reply's "tokens" array, here two entries, and not
    // from a number in the reply.
    EXPECT_EQ(user.deviceCount, 2);
    // The whole reply is kept in data, including top-level keys such as "status" that have no
    // field of their own here.
    EXPECT_EQ(user.data.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
}

TEST(User, FromReplyEdgeValues)
{
    struct Case
    {
        const char *name;
        const char *user;
        const char *tokens;
        qint64 point;
        // An empty optional means unlimited traffic, which differs from 0.0, the result for
        // missing or unreadable traffic in a reply.
        std::optional<double> flow;
        // Empty when the reply lists no devices: an array of length zero gives no count instead of
        // 0.
        std::optional<int> devices;
    };
    const Case cases[] = {
        { "negative score truncates towards zero", R"({"score": -25})", "[]", -2, 0.0, std::nullopt },
        { "score that is no number", R"({"score": "lots"})", "[]", 0, 0.0, std::nullopt },
        { "unlimited flow wins over allflow", R"({"flow_infinite": "true", "allflow": 5})", "[]", 0,
            std::nullopt, std::nullopt },
        { "one device", R"({"allflow": "bad"})", R"([{"d": 1}])", 0, 0.0, 1 },
    };
    for (const Case &c : cases) {
        QJsonObject data;
        data.insert(QStringLiteral("user"), object(c.user));
        // The key is inserted even for "[]", so these rows test an empty list and not an absent
        // one.
        data.insert(QStringLiteral("tokens"), QJsonDocument::fromJson(c.tokens).array());
        const User user = User::fromReply(data);
        EXPECT_EQ(user.point, c.point) << c.name;
        EXPECT_EQ(user.flow, c.flow) << c.name;
        EXPECT_EQ(user.deviceCount, c.devices) << c.name;
        // No row has an "access" object, so the type has to fall back to "free" in all of them.
        EXPECT_EQ(user.type, QStringLiteral("free")) << c.name;
    }
}

TEST(User, StoredFormRoundTrips)
{
    User user = User::fromReply(object(kSignInReply));
    // The counter and the access record are set so that the checks below can tell them apart from
    // the fields that survive: the counter is written but not read back, and the access record is
    // not written at all.
    user.checkedInCount = 3;
    user.access = Access::fromJson(object(R"({"oid": "o-9"})"));
    const QJsonObject json = user.toJson();
    // The stored time is UTC with milliseconds and a closing Z, unlike the zoneless text of the
    // reply. The reader must accept this form too, or the endTime check further down fails.
    EXPECT_EQ(json.value(QStringLiteral("endTime")).toString(), QStringLiteral("2025-01-02 03:04:05.000Z"));
    EXPECT_EQ(json.value(QStringLiteral("checkedInCount")).toInt(), 3);
    EXPECT_FALSE(json.contains(QStringLiteral("access")));

    // Through the text that secure storage keeps.
    const User back = User::fromJson(parseJson(encodeJson(json)).toObject());
    EXPECT_EQ(back.data, user.data);
    EXPECT_EQ(back.token, user.token);
    EXPECT_EQ(back.tokens, user.tokens);
    EXPECT_EQ(back.uid, user.uid);
    EXPECT_EQ(back.phone, user.phone);
    EXPECT_EQ(back.email, std::nullopt);
    EXPECT_EQ(back.type, user.type);
    EXPECT_EQ(back.roles, user.roles);
    EXPECT_EQ(back.point, user.point);
    // QDateTime compares the moment in time, so this holds even if the two values were kept with
    // different time specs.
    EXPECT_EQ(back.endTime, user.endTime);
    EXPECT_EQ(back.init, user.init);
    EXPECT_EQ(back.flow, user.flow);
    EXPECT_EQ(back.deviceCount, user.deviceCount);
    EXPECT_EQ(back.checkedInCount, std::nullopt) << "check-in counters are not read back";
    EXPECT_FALSE(back.access.has_value());

    // Unlimited traffic is stored as null and read back as unlimited.
    user.flow = std::nullopt;
    EXPECT_EQ(User::fromJson(user.toJson()).flow, std::nullopt);
}

TEST(User, FromJsonStopsAtTheFirstBadValue)
{
    const User empty = User::fromJson(QJsonObject());
    EXPECT_TRUE(empty.data.isEmpty());
    EXPECT_EQ(empty.token, QString());
    EXPECT_EQ(empty.type, QStringLiteral("free"));
    EXPECT_EQ(empty.point, 0);
    // An object without a "flow" key reads as unlimited, the same as a stored null. The default of
    // a User that was never read that far is 0.0, which the bad token case below relies on.
    EXPECT_EQ(empty.flow, std::nullopt);
    EXPECT_TRUE(empty.roles.isEmpty());

    const User badData = User::fromJson(object(R"({"data": "text", "token": "t", "name": "n"})"));
    // Text where an object belongs stops the reading at once: data gets its default, and the token
    // and name that follow are ignored although they are valid.
    EXPECT_EQ(badData.data, User::defaultData());
    EXPECT_EQ(badData.token, QString());
    EXPECT_EQ(badData.name, std::nullopt);

    const User badToken
        = User::fromJson(object(R"({"data": {"a": 1}, "token": 5, "name": "n", "point": 3})"));
    // What was read before the bad value stays: data comes ahead of the token, so it is kept,
    // while name and point come after it and are not read.
    EXPECT_EQ(badToken.data, object(R"({"a": 1})"));
    EXPECT_EQ(badToken.name, std::nullopt);
    EXPECT_EQ(badToken.point, 0);
    // The 0.0 proves that the reading stopped early. Had it reached the absent "flow" key, the
    // result would be an empty optional, as for the empty object above.
    EXPECT_EQ(badToken.flow, 0.0) << "later fields keep their defaults";

    // This object is a named variable because fromJson changes it: the roles text is replaced in
    // the caller's object by an array of the lower-case names, which the second check looks at.
    QJsonObject withRoles = object(R"({"roles": "Admin, TESTER"})");
    EXPECT_EQ(User::fromJson(withRoles).roles, (QSet<QString> { "admin", "tester" }));
    EXPECT_EQ(withRoles.value(QStringLiteral("roles")).toArray(), QJsonArray({ "admin", "tester" }));
    // Splitting an empty text gives one empty part, so the set holds a single empty role. An
    // absent key, as in the first case, gives an empty set.
    EXPECT_EQ(User::fromJson(object(R"({"roles": ""})")).roles, QSet<QString> { QString() });
}

TEST(User, DebugTextHidesSecrets)
{
    // One secret is nested inside "token" and the other sits at the top level, so hiding has to
    // work at both depths of the reply that data keeps.
    const QJsonObject reply = object(R"({"status": "ok", "token": {"id": "t-1", "token": "tok-secret"},
                                         "password": "pw-secret", "user": {"name": "alice"}})");
    const QString text = User::fromReply(reply).toString();
    // The name must still be there, so that an implementation which drops the data altogether does
    // not pass the two checks for absence.
    EXPECT_TRUE(text.startsWith(QStringLiteral("User { data: {")));
    EXPECT_TRUE(text.contains(QStringLiteral("alice")));
    EXPECT_FALSE(text.contains(QStringLiteral("tok-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("pw-secret")));
}

TEST(Records, AccessAndStoreCreditJson)
{
    // The name and the payamount are JSON documents inside text values, so they are parsed a
    // second time. The other numbers come as text too, and "oid" as a number that has to end up as
    // text.
    const Access access
        = Access::fromJson(object(R"({"app": "korvinet", "oid": 7, "name": "{\"en\":\"Pro\",\"cn\":\"专业\"}",
        "state": "ENABLE", "paytime": "2025-01-02 03:04:05", "payamount": "{\"rmb\": 19.9}",
        "time": "30", "flow": "-1", "link": "3.7"})"));
    EXPECT_EQ(access.oid, QStringLiteral("7"));
    EXPECT_TRUE(access.isEnabled());
    // Amounts lose their fraction: 19.9 becomes 19, just as the link "3.7" becomes 3.
    EXPECT_EQ(access.rmb, 19);
    EXPECT_EQ(access.link, 3);
    EXPECT_EQ(access.flow, -1);
    EXPECT_EQ(access.type, QString()) << "an absent type reads as an empty text";
    EXPECT_EQ(access.toJson().value(QStringLiteral("type")), QJsonValue(QString()));
    const QJsonObject json = access.toJson();
    // An order writes its times with a T between date and time, where the stored user has a space.
    // An absent time, such as "end" here, is written as null and its key stays.
    EXPECT_EQ(json.value(QStringLiteral("paytime")).toString(), QStringLiteral("2025-01-02T03:04:05.000Z"));
    EXPECT_EQ(json.value(QStringLiteral("end")), QJsonValue(QJsonValue::Null));
    // The name is written as an object and no longer as text, so fromJson must take both forms for
    // the round trip below to hold.
    EXPECT_EQ(json.value(QStringLiteral("name")).toObject().value(QStringLiteral("en")).toString(),
        QStringLiteral("Pro"));
    const Access back = Access::fromJson(json);
    EXPECT_EQ(back.toJson(), json) << "a written order reads back the same";
    EXPECT_TRUE(access.toString().startsWith(QStringLiteral("Order {app: korvinet")));
    // The inner text is valid JSON but an array, and only an object counts as an amount.
    EXPECT_EQ(Access::fromJson(object(R"({"payamount": "[1]"})")).payamount, std::nullopt);

    const StoreCredit only = StoreCredit::fromJson(object(R"({"number": 12345})"));
    EXPECT_EQ(only.number, QStringLiteral("12345"));
    // These five keys are written even when just the number was read; the optional fields are left
    // out while empty. QJsonObject returns its keys sorted, so the expected list must be in
    // alphabetical order.
    EXPECT_EQ(only.toJson().keys(), (QStringList { "issuer", "number", "plan_name", "redeemer", "state" }));
    const StoreCredit card = StoreCredit::fromJson(object(
        R"({"number": "G1", "state": "used", "sender_name": "", "expiration_date": "2024-05-01 08:00:00"})"));
    EXPECT_EQ(card.expirationDate->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    const StoreCredit again = StoreCredit::fromJson(card.toJson());
    EXPECT_EQ(again.expirationDate, card.expirationDate);
    // A sender name that was given as empty text stays present and empty, whereas the message,
    // which was never given, stays absent. The written form has to keep the two apart.
    EXPECT_EQ(again.senderName, QString());
    EXPECT_EQ(again.message, std::nullopt);
    StoreCredit other = card;
    other.state = QStringLiteral("enable");
    // Equality compares the number alone, so a changed state is not seen by ==. Code that wants to
    // notice such a change must compare the fields itself.
    EXPECT_EQ(other, card) << "the number is the identity";
}

TEST(User, RemainingTrafficText)
{
    struct Case
    {
        const char *name;
        bool hasRecord;
        std::optional<double> flow;
        const char *text;
        // Set to false, the row leaves uid, name and token unset. The expected texts show that the
        // sign-in state makes no difference: 1536 bytes is 1.5 KB and reads "2 KB" for a guest as
        // well.
        bool signedIn = true;
    };
    const Case cases[] = {
        { "no record", false, 5.0, "0 B" },
        { "guest with traffic", true, 1536.0, "2 KB", false },
        { "guest without traffic", true, 0.0, "0 B", false },
        { "guest unlimited", true, std::nullopt, "∞", false },
        { "unlimited", true, std::nullopt, "∞" },
        { "nothing left", true, 0.0, "0 B" },
        { "below one byte", true, 0.5, "0 B" },
        { "overdrawn", true, -10.0, "0 B" },
        { "some left", true, 1536.0, "2 KB" },
        { "beyond the units", true, 1e30, "0 B" },
    };
    for (const Case &c : cases) {
        // Stays empty for the "no record" row, whose flow of 5.0 is never used; no record has to
        // read "0 B" and not "∞".
        std::optional<User> user;
        if (c.hasRecord) {
            user = User();
            user->flow = c.flow;
            if (c.signedIn) {
                user->uid = QStringLiteral("5");
                user->name = QStringLiteral("ann");
                user->token = QStringLiteral("tok");
            }
        }
        // The table has the infinity sign as UTF-8 bytes, so the text needs fromUtf8. Values past
        // the largest unit, such as 1e30, fall back to "0 B".
        EXPECT_EQ(remainingTrafficText(user), QString::fromUtf8(c.text)) << c.name;
    }
}

namespace {
// One JSON value as written in a reply or a stored record.
QJsonValue jsonValue(const char *literal)
{
    // QJsonDocument takes only an object or an array at the top level, so the literal is wrapped
    // in brackets and taken out again. If it is not valid JSON, the array is empty and the result
    // is an undefined value.
    return QJsonDocument::fromJson(QByteArray("[") + literal + "]").array().at(0);
}
} // namespace

TEST(User, FromReplyTakesHostileNumbersAsNoNumber)
{
    struct Case
    {
        const char *value;
        // The range is checked after the division by ten: 1e19 gives 1e18, which fits in 64 bits,
        // while 1e20 gives 1e19, which does not and becomes 0.
        qint64 point; // from the value as "score"
        // Traffic is a double, so 1e300 is kept. Infinity, "nan" and "1e400", which overflows a
        // double, count as 0.
        double flow; // from the value as "allflow"
    };
    const Case cases[] = {
        { R"("1e300")", 0, 1e300 },
        { "1e300", 0, 1e300 },
        { "-1e300", 0, -1e300 },
        { R"("inf")", 0, 0.0 },
        { R"("-inf")", 0, 0.0 },
        { R"("nan")", 0, 0.0 },
        { R"("1e400")", 0, 0.0 },
        { "1e19", 1000000000000000000, 1e19 },
        { "-1e19", -1000000000000000000, -1e19 },
        { "1e20", 0, 1e20 },
        { R"("92233720368547758080")", 0, 92233720368547758080.0 },
        { R"("abc")", 0, 0.0 },
        { "true", 0, 0.0 },
        { "null", 0, 0.0 },
        { "[1]", 0, 0.0 },
        { R"("9007199254740993")", 900719925474099, 9007199254740992.0 },
        { R"(" 25 ")", 2, 25.0 },
    };
    for (const Case &c : cases) {
        const QJsonObject user { { QStringLiteral("score"), jsonValue(c.value) },
            { QStringLiteral("allflow"), jsonValue(c.value) } };
        const User read = User::fromReply(QJsonObject { { QStringLiteral("user"), user } });
        EXPECT_EQ(read.point, c.point) << c.value;
        // An unreadable number must give zero traffic and not unlimited. ASSERT leaves the test
        // here, because the next line would dereference an empty optional.
        ASSERT_TRUE(read.flow.has_value()) << c.value;
        EXPECT_EQ(*read.flow, c.flow) << c.value;
    }
}

TEST(User, FromJsonTakesHostileNumbersAsNoNumber)
{
    struct Case
    {
        const char *value;
        // The stored point is not divided and must be a whole number in the 64-bit range: 2.5
        // gives 0, not 2. 9007199254740993 is one above 2 to the power of 53 and must come out
        // exact, so it cannot pass through a double.
        qint64 point;
        // Unreadable traffic gives an empty optional in the stored form, where a reply would give
        // 0.0.
        std::optional<double> flow;
        // The count has to fit an int: 2147483647 is kept, and 2147483648 is dropped instead of
        // wrapping round to a negative number.
        std::optional<int> deviceCount;
    };
    const Case cases[] = {
        { R"("1e300")", 0, 1e300, std::nullopt },
        { "1e19", 0, 1e19, std::nullopt },
        { "-1e19", 0, -1e19, std::nullopt },
        { R"("inf")", 0, std::nullopt, std::nullopt },
        { R"("-inf")", 0, std::nullopt, std::nullopt },
        { R"("nan")", 0, std::nullopt, std::nullopt },
        { R"("abc")", 0, std::nullopt, std::nullopt },
        { "true", 0, std::nullopt, std::nullopt },
        { "null", 0, std::nullopt, std::nullopt },
        { "2.5", 0, 2.5, std::nullopt },
        { "10000000000", 10000000000, 1e10, std::nullopt },
        { R"("-7")", -7, -7.0, -7 },
        { "2e18", 2000000000000000000, 2e18, std::nullopt },
        { R"("9007199254740993")", 9007199254740993, 9007199254740992.0, std::nullopt },
        { "9007199254740993", 9007199254740993, 9007199254740992.0, std::nullopt },
        { "9223372036854775807", std::numeric_limits<qint64>::max(), 9223372036854775807.0, std::nullopt },
        { R"("9223372036854775808")", 0, 9223372036854775808.0, std::nullopt },
        { "1234567.5", 0, 1234567.5, std::nullopt },
        { "2147483647", 2147483647, 2147483647.0, 2147483647 },
        { "2147483648", 2147483648, 2147483648.0, std::nullopt },
    };
    for (const Case &c : cases) {
        // Each field on its own: a bad value of one must not hide another.
        const User point = User::fromJson(QJsonObject { { QStringLiteral("point"), jsonValue(c.value) } });
        const User flow = User::fromJson(QJsonObject { { QStringLiteral("flow"), jsonValue(c.value) } });
        const User devices
            = User::fromJson(QJsonObject { { QStringLiteral("deviceCount"), jsonValue(c.value) } });
        EXPECT_EQ(point.point, c.point) << c.value;
        EXPECT_EQ(flow.flow.has_value(), c.flow.has_value()) << c.value;
        // A mismatch in presence was already reported by the line above; this guard only keeps the
        // comparison from reading an empty optional.
        if (flow.flow && c.flow)
            EXPECT_EQ(*flow.flow, *c.flow) << c.value;
        EXPECT_EQ(devices.deviceCount, c.deviceCount) << c.value;
    }
}

TEST(User, StoredFormKeepsEveryNumberExact)
{
    struct Case
    {
        qint64 point;
        std::optional<double> flow;
        std::optional<int> deviceCount;
    };
    // The rows sit at the limits: both ends of the 64-bit and int ranges, whole numbers that a
    // double cannot hold, and fractions such as 0.30000000000000004 that need 17 digits. Keep each
    // point different, since it names the row in a failure message.
    const Case cases[] = {
        { 2000000000000000000, 1234567.5, 3 },
        { std::numeric_limits<qint64>::max(), 0.1, std::numeric_limits<int>::max() },
        { std::numeric_limits<qint64>::min(), 1.7976931348623157e308, std::numeric_limits<int>::min() },
        { 9007199254740993, 12345678.9, std::nullopt },
        { -7, 0.30000000000000004, 1 },
        { 123456789012345678, 1e-7, std::nullopt },
        { 0, 9007199254740993.0, std::nullopt },
        { 1, -2.5e-300, std::nullopt },
        { 5, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        User user;
        user.point = c.point;
        user.flow = c.flow;
        user.deviceCount = c.deviceCount;
        // Through the text that secure storage keeps.
        const User back = User::fromJson(parseJson(encodeJson(user.toJson())).toObject());
        EXPECT_EQ(back.point, c.point) << c.point;
        EXPECT_EQ(back.flow, c.flow) << c.point;
        EXPECT_EQ(back.deviceCount, c.deviceCount) << c.point;
    }
}

TEST(Records, AccessTakesHostileNumbersAsNoNumber)
{
    struct Case
    {
        const char *value;
        // Order numbers are cut towards zero, so -3.7 gives -3, where a stored point with a
        // fraction gives 0. Out of range gives 0, yet the bare literal -9223372036854775809 gives
        // the minimum, because the nearest double is exactly that value.
        qint64 number;
    };
    const Case cases[] = {
        { R"("1e300")", 0 },
        { "1e300", 0 },
        { "1e19", 0 },
        { "-1e19", 0 },
        { R"("inf")", 0 },
        { R"("nan")", 0 },
        { R"("abc")", 0 },
        { "true", 0 },
        { "null", 0 },
        { R"("3.7")", 3 },
        { "-3.7", -3 },
        { "12345678.9", 12345678 },
        { R"("9007199254740993")", 9007199254740993 },
        { "9007199254740993", 9007199254740993 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { R"("-9223372036854775808")", std::numeric_limits<qint64>::min() },
        { R"("9223372036854775808")", 0 },
        { "-9223372036854775809", std::numeric_limits<qint64>::min() },
    };
    for (const Case &c : cases) {
        const QJsonValue v = jsonValue(c.value);
        QJsonObject amount { { QStringLiteral("rmb"), v } };
        // The same value goes in by two routes: time, flow and link take it directly, while rmb
        // sits in an object encoded to text, the way the server sends payamount, and is parsed
        // again.
        const Access access
            = Access::fromJson(QJsonObject { { QStringLiteral("time"), v }, { QStringLiteral("flow"), v },
                { QStringLiteral("link"), v }, { QStringLiteral("payamount"), encodeJson(amount) } });
        EXPECT_EQ(access.time, c.number) << c.value;
        EXPECT_EQ(access.flow, c.number) << c.value;
        EXPECT_EQ(access.link, c.number) << c.value;
        EXPECT_EQ(access.rmb, c.number) << c.value;
        const Access back = Access::fromJson(parseJson(encodeJson(access.toJson())).toObject());
        EXPECT_EQ(back.flow, access.flow) << c.value;
        EXPECT_EQ(back.rmb, access.rmb) << c.value;
    }
}

TEST(Records, NumbersReadAsTextKeepEveryDigit)
{
    // Whole numbers must become plain digits, so 2e18 is written out in full, and fractions must
    // keep as many digits as it takes to read the same double back.
    const User user = User::fromReply(object(R"({"user": {"uid": 9007199254740993, "oid": 2e18,
        "name": 1234567.5, "phone": 12345678.9, "email": 0.30000000000000004}})"));
    EXPECT_EQ(user.uid, QStringLiteral("9007199254740993"));
    EXPECT_EQ(user.oid, QStringLiteral("2000000000000000000"));
    EXPECT_EQ(user.name, QStringLiteral("1234567.5"));
    EXPECT_EQ(user.phone, QStringLiteral("12345678.9"));
    EXPECT_EQ(user.email, QStringLiteral("0.30000000000000004"));

    const Access access = Access::fromJson(object(R"({"oid": 123456789012345678, "pid": 1e-7})"));
    EXPECT_EQ(access.oid, QStringLiteral("123456789012345678"));
    // A very small number keeps its exponent form, with the exponent padded to two digits.
    EXPECT_EQ(access.pid, QStringLiteral("1e-07"));
    EXPECT_EQ(
        StoreCredit::fromJson(object(R"({"number": 1234567.25})")).number, QStringLiteral("1234567.25"));
}

TEST(User, FromGuestReplyReadsTheGuestForm)
{
    // The guest form nests its parts: token text, app, uid, creation time and roles come from
    // "token", and oid, type, end and flow from "access". The spaces around " Guest " have to be
    // trimmed before the role is lowered.
    const QJsonObject data = object(R"({
      "status": "ok",
      "guest": {"token": {"token": "g-tok", "app": "korvinet", "uid": 77, "created": "2024-01-01T00:00:00Z",
                          "roles": " Guest ,Trial"},
                "access": {"oid": "o-1", "type": "trial", "end": "2025-01-02 03:04:05", "flow": "2048"}}
    })");
    const User user = User::fromGuestReply(data);
    EXPECT_EQ(user.token, QStringLiteral("g-tok"));
    EXPECT_EQ(user.app, QStringLiteral("korvinet"));
    EXPECT_EQ(user.uid, QStringLiteral("77"));
    EXPECT_EQ(user.oid, QStringLiteral("o-1"));
    EXPECT_EQ(user.type, QStringLiteral("trial"));
    EXPECT_EQ(user.endTime->toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(user.init->toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(user.flow, 2048.0);
    EXPECT_EQ(user.roles, (QSet<QString> { "guest", "trial" }));
    EXPECT_EQ(user.name, std::nullopt) << "a guest is never signed in";
    // The full reply is kept, with its "guest" wrapper and the status.
    EXPECT_EQ(user.data, data);
}

TEST(User, FromGuestReplyKeepsWhatWasReadBeforeABadValue)
{
    struct Case
    {
        const char *json;
        QString token;
        std::optional<QString> oid;
        QString type;
        std::optional<double> flow;
    };
    // The token part is read before the access part, so a bad access still leaves the token "t",
    // and in the fourth row the oid "o" survives the unreadable flow after it.
    const Case cases[] = {
        { R"({})", QString(), std::nullopt, QStringLiteral("free"), 0.0 },
        { R"({"guest": {"token": {"token": "t"}}})", QStringLiteral("t"), std::nullopt,
            QStringLiteral("free"), 0.0 },
        { R"({"guest": {"token": {"token": "t"}, "access": [1]}})", QStringLiteral("t"), std::nullopt,
            QStringLiteral("free"), 0.0 },
        { R"({"guest": {"token": {"token": "t"}, "access": {"oid": "o", "flow": "lots"}}})",
            QStringLiteral("t"), QStringLiteral("o"), QStringLiteral("free"), 0.0 },
        { R"({"guest": "nothing"})", QString(), std::nullopt, QStringLiteral("free"), 0.0 },
    };
    for (const Case &c : cases) {
        const User user = User::fromGuestReply(object(c.json));
        EXPECT_EQ(user.token, c.token) << c.json;
        EXPECT_EQ(user.oid, c.oid) << c.json;
        EXPECT_EQ(user.type, c.type) << c.json;
        // Traffic that was not read stays 0.0, so a broken guest reply never looks like an
        // unlimited plan.
        EXPECT_EQ(user.flow, c.flow) << c.json;
        EXPECT_TRUE(user.roles.isEmpty()) << c.json;
    }
}
