/*
 * Pins down how the shared helpers turn server data, config values and numbers into typed values
 * or text. Tables pair an input with its exact result, and an empty optional stands for refused
 * input. Helpers that read the config or the log attributes work on process-wide state, so those
 * tests put it back at the end. The number tables sit on the edges of the integer types and on the
 * point where a double no longer holds every integer.
 */
#include "api/config_consts.h"
#include "core/helpers.h"
#include "core/value_error.h"
#include "tests/support/test_app_graph.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Helpers, IsTruthy)
{
    // Text counts in upper or mixed case too, but "yes" is not an accepted word. A number is not
    // cut down first, so 1.5 is not taken for 1.
    EXPECT_TRUE(isTruthy(QVariant(QStringLiteral("ON"))));
    EXPECT_TRUE(isTruthy(QVariant(1)));
    EXPECT_TRUE(isTruthy(QVariant(true)));
    EXPECT_TRUE(isTruthy(QJsonValue(1)));
    EXPECT_TRUE(isTruthy(QJsonValue(QStringLiteral("True"))));
    EXPECT_FALSE(isTruthy(QVariant(QStringLiteral("yes"))));
    EXPECT_FALSE(isTruthy(QVariant(0)));
    EXPECT_FALSE(isTruthy(QVariant()));
    EXPECT_FALSE(isTruthy(QJsonValue(QJsonValue::Null)));
    EXPECT_FALSE(isTruthy(QJsonValue(1.5)));
}

TEST(Helpers, JsonTexts)
{
    EXPECT_EQ(parseJson(QStringLiteral("3")).toInt(), 3);
    EXPECT_EQ(parseJson(QStringLiteral("\"x\"")).toString(), QStringLiteral("x"));
    // Bad text throws from parseJson but gives an empty optional from tryParseJson. Two values in
    // a row are refused as a whole instead of being read as the first one.
    EXPECT_THROW(parseJson(QStringLiteral("{\"a\":")), ValueError);
    EXPECT_THROW(parseJson(QString()), ValueError);
    EXPECT_EQ(tryParseJson(QStringLiteral("[1] [2]")), std::nullopt);
    EXPECT_EQ(
        encodeJson(QJsonObject { { "a", QJsonArray { 1, "b" } } }), QStringLiteral("{\"a\":[1,\"b\"]}"));
    EXPECT_EQ(encodeJson(QJsonValue(QStringLiteral("q\""))), QStringLiteral("\"q\\\"\""));

    // Only text holding a JSON object is replaced by what it parses to. Broken text, the text of a
    // list and a value that is no text come back unchanged.
    EXPECT_EQ(jsonIfObjectText(QStringLiteral("{\"en\":\"A\"}")), QJsonValue(QJsonObject { { "en", "A" } }));
    EXPECT_EQ(jsonIfObjectText(QStringLiteral("{not json")), QJsonValue(QStringLiteral("{not json")));
    EXPECT_EQ(jsonIfObjectText(QStringLiteral("[1]")), QJsonValue(QStringLiteral("[1]")));
    EXPECT_EQ(jsonIfObjectText(QJsonValue(5)), QJsonValue(5));
}

TEST(Helpers, ServerTimes)
{
    // Apart from the bare date, which means midnight UTC, the accepted rows all name this instant:
    // 11:04 at +08:00 is 03:04 UTC, text without a zone is read as UTC, and digits past the
    // milliseconds are lost.
    const QDateTime moment(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    struct Case
    {
        const char *text;
        std::optional<QDateTime> utc;
    };
    const Case cases[] = {
        { "2025-01-02 03:04:05.678", moment },
        { "2025-01-02T03:04:05.678Z", moment },
        { "2025-01-02T11:04:05.678+08:00", moment },
        { "2025-01-02T03:04:05.678123Z", moment },
        { "2025-01-02", QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC) },
        { "2025-13-02 03:04:05", std::nullopt },
        { "yesterday", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases) {
        const auto local = parseServerTime(std::optional<QString>(QString::fromLatin1(c.text)));
        EXPECT_EQ(local.has_value(), c.utc.has_value()) << c.text;
        if (local && c.utc) {
            EXPECT_EQ(local->toUTC(), *c.utc) << c.text;
            // The check above converts to UTC first, so it cannot tell how the result is
            // expressed; callers get local time.
            EXPECT_EQ(local->timeSpec(), Qt::LocalTime) << c.text;
        }
    }
    EXPECT_EQ(parseServerTime(std::optional<QString>()), std::nullopt);
}

TEST(Helpers, LooksLikeHtml)
{
    // The remote pattern reaches the helper through the graph the app builds.
    TestAppGraph graph;
    graph.build();
    // Clears the config after the build, so the first checks run without a remote pattern.
    ConfigConsts::resetForTests();
    EXPECT_TRUE(looksLikeHtml(QStringLiteral("<p>hi</p>")));
    // A ">" inside a quoted attribute does not spoil the tag, while loose comparison signs do not
    // make one.
    EXPECT_TRUE(looksLikeHtml(QStringLiteral("a </div class=\"x>y\"> b")));
    EXPECT_FALSE(looksLikeHtml(QStringLiteral("a < b > c")));
    EXPECT_FALSE(looksLikeHtml(QString()));

    // The remote pattern replaces the built-in one instead of adding to it, so the paragraph tag
    // no longer matches.
    ConfigConsts::set(QStringLiteral("html_check_regex"), QStringLiteral("<b>"));
    EXPECT_TRUE(looksLikeHtml(QStringLiteral("x<b>y")));
    EXPECT_FALSE(looksLikeHtml(QStringLiteral("<p>hi</p>")));
    // A remote pattern that does not compile falls back to the built-in one.
    ConfigConsts::set(QStringLiteral("html_check_regex"), QStringLiteral("(<unclosed"));
    EXPECT_TRUE(looksLikeHtml(QStringLiteral("<p>hi</p>")));
    ConfigConsts::resetForTests();
}

TEST(Helpers, WildcardMatch)
{
    struct Case
    {
        const char *pattern;
        const char *text;
        bool matches;
    };
    // "*" takes any run of characters, also an empty one, and "?" takes exactly one. Everything
    // else is literal, so "." and "(x)+" have no regex meaning. The pattern must cover the whole
    // text, which is why "a?c" refuses "abcd", and case counts.
    const Case cases[] = {
        { "*.example.com", "a.example.com", true },
        { "*.example.com", "aexample.com", false },
        { "a.c", "abc", false },
        { "a?c", "abc", true },
        { "a?c", "ac", false },
        { "a?c", "abcd", false },
        { "*", "", true },
        { "*", "anything at all", true },
        { "A*", "abc", false },
        { "(x)+", "(x)+", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(wildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.matches)
            << c.pattern << " / " << c.text;
}

TEST(Helpers, FormatBytes)
{
    struct Case
    {
        double bytes;
        const char *text;
    };
    // The unit is chosen before rounding to a whole number: 1536 / 1024 = 1.5 shows as 2 KB, but
    // 1023.6 is still below 1024 and shows as 1024 B. The last two literals round up to 2^64 and
    // 2^63 as doubles, giving exactly 16 and 8 EB.
    const Case cases[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1023.6, "1024 B" },
        { 1536, "2 KB" },
        { 1024.0 * 1024, "1 MB" },
        { std::pow(1024.0, 5), "1 PB" },
        { std::pow(1024.0, 8), "1 YB" },
        { 18446744073709551615.0, "16 EB" },
        { 9223372036854775807.0, "8 EB" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatBytes(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // Zero is fine but a fraction below one is not, and 1024^9 lies one step past YB, the largest
    // unit in the table.
    for (double bad : { -1.0, 0.5, std::pow(1024.0, 9), std::nan("") })
        EXPECT_THROW(formatBytes(bad), ValueError) << bad;
}

TEST(Helpers, MergeLogAttributes)
{
    resetLogAttributesForTests();
    mergeLogAttributes({ { "ctx", QVariantMap { { "a", 1 } } }, { "lang_code", "en" } });
    // Maps under the same key are joined entry by entry, so "a" survives; a plain value such as
    // the language is overwritten.
    mergeLogAttributes({ { "ctx", QVariantMap { { "b", 2 } } }, { "lang_code", "zh_hans" } });
    const QVariantMap attributes = commonLogAttributes();
    EXPECT_EQ(attributes.value("ctx").toMap(), (QVariantMap { { "a", 1 }, { "b", 2 } }));
    EXPECT_EQ(attributes.value("lang_code").toString(), QStringLiteral("zh_hans"));
    // A value that is no map cannot be joined with the stored one and takes its place.
    mergeLogAttributes({ { "ctx", 5 } });
    EXPECT_EQ(commonLogAttributes().value("ctx").toInt(), 5);
    resetLogAttributesForTests();
}

TEST(Helpers, JsonTextOfANumberReadsBackExactly)
{
    struct Case
    {
        const char *literal;
        const char *text;
    };
    // Whole values within qint64 print as plain digits, however they were written: 2e18 is spelled
    // out, 5.0 loses its fraction and -0.0 its sign. Others keep enough digits to read back the
    // same double. 9007199254740993 is 2^53 + 1, which no double holds, so it survives only when
    // kept as an integer from parsing to printing.
    const Case cases[] = {
        { "1234567.5", "1234567.5" },
        { "12345678.9", "12345678.9" },
        { "2e18", "2000000000000000000" },
        { "9007199254740993", "9007199254740993" },
        { "9223372036854775807", "9223372036854775807" },
        { "-9223372036854775808", "-9223372036854775808" },
        { "123456789012345678", "123456789012345678" },
        { "5.0", "5" },
        { "-25", "-25" },
        { "-0.0", "0" },
        { "0.1", "0.1" },
        { "0.30000000000000004", "0.30000000000000004" },
        { "1e-7", "1e-07" },
        { "1e19", "1e+19" },
        { "1e300", "1e+300" },
        { "1.7976931348623157e308", "1.7976931348623157e+308" },
    };
    for (const Case &c : cases) {
        const QJsonValue value = parseJson(QString::fromLatin1(c.literal));
        const QString text = jsonText(value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.literal;
        // Read back the way the record readers read it.
        bool ok = false;
        // Fails for a fraction, an exponent or a value outside qint64, so "1e+19" is compared as a
        // double and the two qint64 limits as integers.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            EXPECT_EQ(whole, value.toInteger()) << c.literal;
        else
            EXPECT_EQ(text.toDouble(), value.toDouble()) << c.literal;
    }
    EXPECT_EQ(debugMapText(QJsonObject { { "flow", 1234567.5 } }), QStringLiteral("{flow: 1234567.5}"));
}

TEST(Helpers, ScalarAndAnyJsonValueAsText)
{
    struct Case
    {
        const char *name;
        QJsonValue value;
        QString scalar; // textOfJson
        QString any; // jsonText
    };
    // The two differ only for lists and objects, which textOfJson turns into empty text. Null and
    // undefined are empty in both, so only optionalJsonText tells them from an empty string. Text
    // stays unquoted, unlike in encodeJson.
    const Case cases[] = {
        { "text", QStringLiteral("a b"), "a b", "a b" },
        { "whole number", 1e15, "1000000000000000", "1000000000000000" },
        { "fraction", 0.1, "0.1", "0.1" },
        { "true", true, "true", "true" },
        { "false", false, "false", "false" },
        { "null", QJsonValue(QJsonValue::Null), "", "" },
        { "undefined", QJsonValue(QJsonValue::Undefined), "", "" },
        { "list", QJsonArray { 1, "b" }, "", "[1,\"b\"]" },
        { "object", QJsonObject { { "a", 2 } }, "", "{\"a\":2}" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textOfJson(c.value), c.scalar) << c.name;
        EXPECT_EQ(jsonText(c.value), c.any) << c.name;
        EXPECT_EQ(optionalJsonText(c.value).has_value(), !c.value.isNull() && !c.value.isUndefined())
            << c.name;
    }
}

TEST(Helpers, WholeNumberIsDigitsOnly)
{
    // Length is not limited: 30 digits pass, so a caller that converts the text still has to
    // handle overflow.
    for (const char *yes : { "0", "007", "123456", "123456789012345678901234567890" })
        EXPECT_TRUE(isWholeNumber(QString::fromLatin1(yes))) << yes;
    // The last one is an Arabic-Indic digit, which Qt's own QChar::isDigit would accept. It needs
    // fromUtf8, being outside Latin-1.
    for (const char *no : { "", " 1", "1 ", "-1", "+1", "1.0", "1e3", "12a", "\u0661" })
        EXPECT_FALSE(isWholeNumber(QString::fromUtf8(no))) << no;
}

TEST(Helpers, ConfigIntegerFallsBackOnAnythingButAnInt)
{
    struct Case
    {
        QVariant stored; // invalid: absent
        int expected;
    };
    // Spaces around the number are ignored. A fraction, empty text or 3000000000, which is above
    // the int limit of 2147483647, gives the fallback 7.
    const Case cases[] = {
        { QVariant(), 7 },
        { QStringLiteral("3"), 3 },
        { QStringLiteral(" -4 "), -4 },
        { 12, 12 },
        { QStringLiteral("2.5"), 7 },
        { QStringLiteral("x"), 7 },
        { QStringLiteral(""), 7 },
        { QStringLiteral("3000000000"), 7 },
    };
    for (const Case &c : cases) {
        // An invalid variant stands for an absent key, which has to be removed because an earlier
        // row may have set it.
        if (c.stored.isValid())
            ConfigConsts::set(QStringLiteral("test_integer"), c.stored);
        else
            ConfigConsts::remove(QStringLiteral("test_integer"));
        EXPECT_EQ(configInteger(QStringLiteral("test_integer"), 7), c.expected)
            << c.stored.toString().toStdString();
    }
    ConfigConsts::remove(QStringLiteral("test_integer"));
}

TEST(Helpers, NumbersOfJsonValuesRefuseWhatIsNoNumber)
{
    struct Case
    {
        const char *literal;
        std::optional<double> real;
        // Exact where the real value has rounded: 9007199254740993 keeps its last digit here,
        // while the double is 9007199254740992.
        std::optional<qint64> integer;
        // Cut toward zero, so -4.9 gives -4, and empty when the result is outside qint64.
        std::optional<qint64> truncated;
    };
    // Text holding a number is accepted, with spaces around it ignored. Text in exponent form is
    // no integer even when its value is whole: "4e1" gives 40 as a real and truncated, but nothing
    // as an integer. Infinity, NaN, hex and a text too large for a double give nothing at all.
    const Case cases[] = {
        { "42", 42.0, 42, 42 },
        { R"(" 42 ")", 42.0, 42, 42 },
        { R"("-4.9")", -4.9, std::nullopt, -4 },
        { "4.9", 4.9, std::nullopt, 4 },
        { R"("4e1")", 40.0, std::nullopt, 40 },
        { R"("1e300")", 1e300, std::nullopt, std::nullopt },
        { "1e300", 1e300, std::nullopt, std::nullopt },
        { "1e19", 1e19, std::nullopt, std::nullopt },
        { "-1e19", -1e19, std::nullopt, std::nullopt },
        { R"("1e400")", std::nullopt, std::nullopt, std::nullopt },
        { R"("inf")", std::nullopt, std::nullopt, std::nullopt },
        { R"("-inf")", std::nullopt, std::nullopt, std::nullopt },
        { R"("nan")", std::nullopt, std::nullopt, std::nullopt },
        { R"("abc")", std::nullopt, std::nullopt, std::nullopt },
        { R"("")", std::nullopt, std::nullopt, std::nullopt },
        { R"("0x10")", std::nullopt, std::nullopt, std::nullopt },
        { "true", std::nullopt, std::nullopt, std::nullopt },
        { "null", std::nullopt, std::nullopt, std::nullopt },
        { "[1]", std::nullopt, std::nullopt, std::nullopt },
        { R"({"a": 1})", std::nullopt, std::nullopt, std::nullopt },
        { R"("9007199254740993")", 9007199254740992.0, 9007199254740993, 9007199254740993 },
        { "9007199254740993", 9007199254740992.0, 9007199254740993, 9007199254740993 },
        { "9223372036854775807", 9223372036854775807.0, std::numeric_limits<qint64>::max(),
            std::numeric_limits<qint64>::max() },
        { R"("9223372036854775808")", 9223372036854775808.0, std::nullopt, std::nullopt },
        { R"("-9223372036854775808")", -9223372036854775808.0, std::numeric_limits<qint64>::min(),
            std::numeric_limits<qint64>::min() },
    };
    for (const Case &c : cases) {
        const QJsonValue value = parseJson(QString::fromLatin1(c.literal));
        EXPECT_EQ(realOfJson(value), c.real) << c.literal;
        EXPECT_EQ(integerOfJson(value), c.integer) << c.literal;
        EXPECT_EQ(truncatedIntegerOfJson<qint64>(value), c.truncated) << c.literal;
    }
    // Built directly, because JSON text has no way to write NaN or infinity.
    EXPECT_EQ(realOfJson(QJsonValue(std::nan(""))), std::nullopt);
    EXPECT_EQ(realOfJson(QJsonValue(HUGE_VAL)), std::nullopt);
    EXPECT_EQ(realOfJson(QJsonValue()), std::nullopt);
}

TEST(Helpers, TruncatedIntegerStaysInsideItsType)
{
    // Taken from the limits because the literal cannot be written: the minus would apply to
    // 9223372036854775808, which is already too large for qint64.
    constexpr qint64 min64 = std::numeric_limits<qint64>::min();
    struct Case
    {
        double real;
        std::optional<qint64> wide;
        std::optional<int> narrow;
        std::optional<quint8> byte;
    };
    // The range is judged after the fraction is dropped: 255.99 still fits a byte and 256.0 does
    // not, and -0.5 becomes 0 even for the unsigned type. At the wide end the largest qint64 turns
    // into 2^63 as a double, so a plain "not above the maximum" test would let 2^63 through.
    const Case cases[] = {
        { 2.9, 2, 2, 2 },
        { -2.9, -2, -2, std::nullopt },
        { -0.5, 0, 0, 0 },
        { 255.99, 255, 255, 255 },
        { 256.0, 256, 256, std::nullopt },
        { 2147483647.9, 2147483647, 2147483647, std::nullopt },
        { 2147483648.0, 2147483648, std::nullopt, std::nullopt },
        { -2147483648.9, -2147483648, std::numeric_limits<int>::min(), std::nullopt },
        { -2147483649.0, -2147483649, std::nullopt, std::nullopt },
        // The largest double below 2^63, then 2^63 itself.
        { 9223372036854774784.0, 9223372036854774784, std::nullopt, std::nullopt },
        { 9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt },
        { -9223372036854775808.0, min64, std::nullopt, std::nullopt },
        { -9223372036854777856.0, std::nullopt, std::nullopt, std::nullopt },
        { 1e19, std::nullopt, std::nullopt, std::nullopt },
        { -1e300, std::nullopt, std::nullopt, std::nullopt },
        { HUGE_VAL, std::nullopt, std::nullopt, std::nullopt },
        { -HUGE_VAL, std::nullopt, std::nullopt, std::nullopt },
        { std::nan(""), std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(truncatedInteger<qint64>(c.real), c.wide) << c.real;
        EXPECT_EQ(truncatedInteger<int>(c.real), c.narrow) << c.real;
        EXPECT_EQ(truncatedInteger<quint8>(c.real), c.byte) << c.real;
    }
    // This is 2^64 - 2048, the largest double below 2^64; the next one up is 2^64 itself and is
    // refused.
    EXPECT_EQ(truncatedInteger<quint64>(18446744073709549568.0), 18446744073709549568ULL);
    EXPECT_EQ(truncatedInteger<quint64>(18446744073709551616.0), std::nullopt);
    // One past the int limit, and -1 for an unsigned type, give nothing instead of wrapping
    // around.
    EXPECT_EQ(narrowedInteger<int>(std::optional<qint64>(2147483648)), std::nullopt);
    EXPECT_EQ(narrowedInteger<int>(std::optional<qint64>(-5)), -5);
    EXPECT_EQ(narrowedInteger<quint8>(std::optional<qint64>(-1)), std::nullopt);
}
