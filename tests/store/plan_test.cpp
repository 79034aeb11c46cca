/*
 * Pins how a plan is read from JSON and how its prices, names and discounts turn into text.
 * Reading goes field by field in a fixed order, and a value that cannot be used may end it early,
 * leaving later fields at their defaults. Prices are stored in hundredths and divided by 100 when
 * asked for. Names and formatted prices are worked out at call time, so the fixture sets the
 * language first and returns it to English afterwards.
 */
#include "core/app_values.h"
#include "core/locale_model.h"
#include "store/plan.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Text that is not a JSON object gives an empty object instead of an error, so a typo in a test's
// JSON shows up as missing fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class PlanTest : public ::testing::Test
{
protected:
    void setLanguage(const QString &lang)
    {
        // The locale model picks a language when it is first made.
        LocaleModel::instance().setLanguage(lang);
        // Comes second because making the locale model may choose a language of its own, which
        // could replace a value set earlier.
        AppValues::setCurrentLanguage(lang);
    }
    void TearDown() override { setLanguage(QStringLiteral("en")); }
};
} // namespace

TEST_F(PlanTest, IdFromCapitalIdAndEqualityById)
{
    EXPECT_EQ(Plan::fromJson(json(R"({"ID": 7})")).id, QStringLiteral("7"));
    // Equality looks at the id alone: two plans without one are equal even though their pids
    // differ.
    const Plan a = Plan::fromJson(json(R"({"pid": "1"})"));
    const Plan b = Plan::fromJson(json(R"({"pid": "2"})"));
    EXPECT_FALSE(a.id.has_value());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(Plan::fromJson(json(R"({"id": "1"})")) == Plan::fromJson(json(R"({"id": "2"})")));
}

TEST_F(PlanTest, NumbersReadThroughTheirText)
{
    struct Row
    {
        const char *json;
        double weight;
        qint64 time;
    };
    // Numbers may come as text, with spaces around them. Times are cut toward zero, so "30.9"
    // gives 30 and -2.5 gives -2. A missing or unreadable weight becomes 100, an unreadable time
    // 0.
    const Row rows[] = {
        { R"({"weight": "abc", "time": "30.9"})", 100, 30 },
        { R"({"weight": " 3.5 ", "time": -2.5})", 3.5, -2 },
        { R"({"time": "x"})", 100, 0 },
        { R"({"weight": 2, "time": 1440})", 2, 1440 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        const Plan plan = Plan::fromJson(json(row.json));
        EXPECT_EQ(plan.weight, row.weight);
        EXPECT_EQ(plan.time, row.time);
    }
}

TEST_F(PlanTest, NoPriceGivesAnEmptyMap)
{
    const Plan plan = Plan::fromJson(json(R"({"id": "1", "time": 10})"));
    // A missing price gives a map that exists but is empty, unlike an unreadable price, which
    // leaves no map at all.
    ASSERT_TRUE(plan.prices.has_value());
    EXPECT_TRUE(plan.prices->isEmpty());
    EXPECT_EQ(plan.rmb, 0);
    EXPECT_FALSE(plan.popular || plan.recommended || plan.showUnitPrice || plan.showDiscountRate);
    EXPECT_EQ(plan.price(), 0);
    EXPECT_FALSE(plan.listPrice().has_value());
    EXPECT_FALSE(plan.hasDiscount());
    EXPECT_EQ(plan.time, 10);
}

TEST_F(PlanTest, UnreadablePriceStopsTheReadingThere)
{
    // The first price is valid JSON but an array, the second is no JSON; both end the reading.
    // Fields before the price keep their values, and those after it stay at their defaults
    // although the JSON holds good values for them. Moving the price in the reading order would
    // therefore change what survives.
    for (const char *text : { R"({"id":"1","pid":"2","type":"vip","method":"m","weight":"4","price":"[1,2]",
                                 "time":"5","flow":6,"link":7,"name":"n","desc":"d"})",
             R"({"id":"1","pid":"2","type":"vip","method":"m","weight":"4","price":"not json",
                 "time":"5","flow":6,"link":7,"name":"n","desc":"d"})" }) {
        SCOPED_TRACE(text);
        const Plan plan = Plan::fromJson(json(text));
        EXPECT_EQ(plan.id, QStringLiteral("1"));
        EXPECT_EQ(plan.pid, QStringLiteral("2"));
        EXPECT_EQ(plan.type, QStringLiteral("vip"));
        EXPECT_EQ(plan.method, QStringLiteral("m"));
        EXPECT_EQ(plan.weight, 4);
        EXPECT_FALSE(plan.prices.has_value());
        EXPECT_EQ(plan.time, 0);
        EXPECT_EQ(plan.flow, 0);
        EXPECT_EQ(plan.link, 0);
        EXPECT_TRUE(plan.name.isUndefined());
        EXPECT_FALSE(plan.desc.has_value());
    }
}

TEST_F(PlanTest, InfiniteNumberStopsTheReading)
{
    // "inf" reads as a number but has no whole value. The price comes before the time and is kept,
    // while the link after it stays 0 instead of 3.
    const Plan plan = Plan::fromJson(json(R"({"id":"1","price":"{\"rmb\":100}","time":"inf","link":3})"));
    EXPECT_EQ(plan.rmb, 100);
    EXPECT_EQ(plan.time, 0);
    EXPECT_EQ(plan.link, 0);
}

TEST_F(PlanTest, ListPriceAndDiscount)
{
    // The price may be an object or a string holding one, and its amounts may be numbers or text.
    // 1990 / 100 gives 19.9.
    const Plan both = Plan::fromJson(json(R"({"price": "{\"rmb\":\"1990\",\"rmb_display\":\"2990\"}"})"));
    EXPECT_DOUBLE_EQ(both.price(), 19.9);
    ASSERT_TRUE(both.listPrice().has_value());
    EXPECT_DOUBLE_EQ(*both.listPrice(), 29.9);
    EXPECT_TRUE(both.hasDiscount());
    EXPECT_EQ(both.formattedListPrice(), QStringLiteral("¥29.9"));

    const Plan alone = Plan::fromJson(json(R"({"price": {"rmb": 1990}})"));
    EXPECT_FALSE(alone.listPrice().has_value());
    EXPECT_FALSE(alone.hasDiscount());
    // With no list price, the formatted one falls back to the selling price, so callers need
    // hasDiscount to tell them apart.
    EXPECT_EQ(alone.formattedListPrice(), formatPlanPrice(alone));
    EXPECT_EQ(alone.formattedListPrice(), QStringLiteral("¥19.9"));

    // A list price equal to the price is no discount.
    const Plan same = Plan::fromJson(json(R"({"price": {"rmb": 1990, "rmb_display": 1990}})"));
    EXPECT_FALSE(same.hasDiscount());
    const Plan unreadable = Plan::fromJson(json(R"({"price": {"rmb": 1990, "rmb_display": "x"}})"));
    EXPECT_TRUE(unreadable.hasDiscount());
}

TEST_F(PlanTest, PriceCurrencyKeys)
{
    // CNY in either case reads the "rmb" key, but other codes must match in case: "USD" finds 150
    // and "usd" finds 999. A currency without a key costs 0.
    const Plan plan = Plan::fromJson(json(R"({"price": {"rmb": 500, "USD": 150, "usd": 999}})"));
    EXPECT_DOUBLE_EQ(plan.price(QStringLiteral("CNY")), 5);
    EXPECT_DOUBLE_EQ(plan.price(QStringLiteral("cny")), 5);
    EXPECT_DOUBLE_EQ(plan.price(QStringLiteral("USD")), 1.5);
    EXPECT_DOUBLE_EQ(plan.price(QStringLiteral("usd")), 9.99);
    EXPECT_EQ(plan.price(QStringLiteral("eur")), 0);
    // Unlike price(), which answers 0, this returns no value for something that is not a map or
    // whose amount is null.
    EXPECT_FALSE(priceFromMap(QJsonValue(QStringLiteral("x"))).has_value());
    EXPECT_FALSE(priceFromMap(QJsonObject { { QStringLiteral("rmb"), QJsonValue::Null } }).has_value());
}

TEST_F(PlanTest, BonusTimeAndFlags)
{
    // The shown time and the flags sit inside the price object, not beside it. The bonus is 37 -
    // 30 = 7. "ON" and 1 count as true, "yes" does not.
    const Plan plan = Plan::fromJson(json(
        R"({"time": 37, "price": {"rmb": 1990, "time_display": 30, "popular": "ON", "recommended": "yes", "show_unit_price": 1}})"));
    EXPECT_EQ(plan.bonusTime, 7);
    EXPECT_TRUE(plan.popular);
    EXPECT_FALSE(plan.recommended);
    EXPECT_TRUE(plan.showUnitPrice);
}

TEST_F(PlanTest, DisplayNamePerLanguage)
{
    // The name is itself JSON text keyed by language, where zh_hans reads the "cn" key. The same
    // plan answers in both languages, so the choice is made at each call. Text that does not parse
    // is shown as it stands.
    const Plan plan = Plan::fromJson(json(R"({"name": "{\"en\":\"Monthly\",\"cn\":\"月付\"}"})"));
    setLanguage(QStringLiteral("en"));
    EXPECT_EQ(plan.displayName(), QStringLiteral("Monthly"));
    setLanguage(QStringLiteral("zh_hans"));
    EXPECT_EQ(plan.displayName(), QStringLiteral("月付"));
    const Plan broken = Plan::fromJson(json(R"({"name": "{not json"})"));
    EXPECT_EQ(broken.displayName(), QStringLiteral("{not json"));
    EXPECT_EQ(Plan().displayName(), QString());
}

TEST_F(PlanTest, PlanPriceStepsAndFormatsInBothLanguages)
{
    struct Row
    {
        double amount;
        const char *en;
        const char *zh;
    };
    // Amounts are rounded to two digits and then lose trailing zeros: 19.899 becomes 19.90, shown
    // as 19.9, and 12.001 becomes 12. The minus sign stands before the currency sign.
    const Row rows[] = {
        { 19.899, "¥19.9", "¥19.9" },
        { 12.001, "¥12", "¥12" },
        { 12, "¥12", "¥12" },
        { 12.5, "¥12.5", "¥12.5" },
        { 12.35, "¥12.35", "¥12.35" },
        // 0.1 + 0.2 is no exact binary number; the text must not show it.
        { 0.1 + 0.2, "¥0.3", "¥0.3" },
        // On the grid: 12.345 halves away from zero at two digits.
        { 12.345, "¥12.35", "¥12.35" },
        { 1234.5, "¥1,234.5", "¥1,234.5" },
        { -2.5, "-¥2.5", "-¥2.5" },
    };
    Plan plan;
    for (const char *lang : { "en", "zh_hans" }) {
        setLanguage(QLatin1String(lang));
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(lang) + " " + std::to_string(row.amount));
            // The yuan sign takes more than one byte in UTF-8, so reading these as Latin-1 would
            // garble it.
            EXPECT_EQ(formatPlanPrice(plan, row.amount),
                QString::fromUtf8(std::string_view(lang) == "en" ? row.en : row.zh));
        }
    }
}

TEST_F(PlanTest, CurrencyDigitsAndUnknownCodes)
{
    // Asking for two digits keeps the zeros; without a digit count they are dropped. With no code
    // the yuan sign is used. A currency without a sign of its own has its code in capitals after
    // the amount.
    EXPECT_EQ(formatCurrency(12, QStringLiteral("rmb"), 2), QStringLiteral("¥12.00"));
    EXPECT_EQ(formatCurrency(12.5), QStringLiteral("¥12.5"));
    EXPECT_EQ(formatCurrency(3, QStringLiteral("usd")), QStringLiteral("$3"));
    EXPECT_EQ(formatCurrency(10.5, QStringLiteral("usdt")), QStringLiteral("10.5 USDT"));
    EXPECT_EQ(formatCurrency(1234.5, QStringLiteral("usdt")), QStringLiteral("1,234.5 USDT"));
}

TEST_F(PlanTest, DiscountTenths)
{
    // The argument is the percentage taken off, and the text is what is left in tenths: (100 - 15)
    // / 10 = 8.5. One decimal is kept, so 12.34 leaves 8.766, shown as 8.8.
    EXPECT_EQ(formatDiscountTenths(20), QStringLiteral("8"));
    EXPECT_EQ(formatDiscountTenths(15), QStringLiteral("8.5"));
    EXPECT_EQ(formatDiscountTenths(0), QStringLiteral("10"));
    EXPECT_EQ(formatDiscountTenths(12.34), QStringLiteral("8.8"));
}

TEST_F(PlanTest, DebugTextKeepsTheKeyOrder)
{
    const QString text = Plan::fromJson(json(R"({"id": "1", "pid": "2"})")).debugText();
    // Unset name and desc print as null, while weight and link print their defaults. Only the two
    // ends of the text are checked, so the middle is free to change.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Plan {id: 1, pid: 2, name: null, weight: 100")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("link: 0, desc: null}")));
}
