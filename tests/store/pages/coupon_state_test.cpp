// The coupon field's state on its own: what a check's outcome makes of it
// and the field's own moves.
#include "store/pages/coupon_state.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Text that does not parse gives an empty object, which takeResult accepts as a valid check, so a
// typo in a case shows up as a wrong outcome and not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

TEST(CouponState, TakesTheOutcomeOfACheck)
{
    // finalDays and finalPrice are compared only when their flag is set, and errorKey only after a
    // refusal; elsewhere the column is just filled.
    struct Case
    {
        const char *name;
        QJsonObject result;
        bool valid;
        bool daysApplied;
        QString finalDays;
        bool priceApplied;
        QString finalPrice;
        QString errorKey; // after a refusal
    };
    // Final times divide by 1440, minutes into days: 47520 gives 33, and 2880.9 loses its fraction
    // before giving 2. Prices divide by 100: 1490 reads 14.9 and 1000 reads 10. The list in "named
    // invalid" holds X while the code sent is SAVE, and the check is refused all the same.
    const Case cases[] = {
        { "extra days", json(R"({"extra_time": 4320, "final_time": 47520})"), true, true, "33", false, "",
            "" },
        { "days as text, a fraction dropped", json(R"({"extra_time": "1", "final_time": "2880.9"})"), true,
            true, "2", false, "", "" },
        { "a price off", json(R"({"discount_amounts": {"rmb": 500}, "final_prices": {"rmb": 1490}})"), true,
            false, "", true, "14.9", "" },
        { "a whole price has no fraction",
            json(R"({"discount_amounts": {"rmb": 1}, "final_prices": {"rmb": 1000}})"), true, false, "", true,
            "10", "" },
        { "nothing off is still valid", json(R"({"extra_time": 0, "discount_amounts": {"rmb": 0}})"), true,
            false, "", false, "", "" },
        { "named invalid", json(R"({"invalid_coupons": ["X"]})"), false, false, "", false, "",
            "invalid_coupon" },
        { "failure message", json(R"({"error": "coupon_expired"})"), false, false, "", false, "",
            "coupon_expired" },
        { "failure without text keeps the key", json(R"({"error": 3})"), false, false, "", false, "",
            "invalid_coupon" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh state that starts with the link's code pending, so the check on
        // pending() below can tell a valid outcome from a refusal.
        CouponState coupon(QStringLiteral("LINK"));
        QSignalSpy changed(&coupon, &CouponState::changed);
        // The last argument is the currency key looked up in both price maps of the reply. However
        // many fields the outcome sets, changed() goes out once.
        coupon.takeResult(c.result, QStringLiteral("SAVE"), QStringLiteral("rmb"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(coupon.checked());
        EXPECT_EQ(coupon.valid(), c.valid);
        EXPECT_EQ(coupon.error(), !c.valid);
        EXPECT_EQ(coupon.daysApplied(), c.daysApplied);
        if (c.daysApplied)
            EXPECT_EQ(coupon.finalDays(), c.finalDays);
        EXPECT_EQ(coupon.priceApplied(), c.priceApplied);
        if (c.priceApplied)
            EXPECT_EQ(coupon.finalPrice(), c.finalPrice);
        // The code listed is the one sent with the check, SAVE, and not the link's LINK.
        EXPECT_EQ(coupon.codes(), c.valid ? QStringList { "SAVE" } : QStringList {});
        // A valid check uses up the link's code; a refusal leaves it.
        EXPECT_EQ(coupon.pending().has_value(), !c.valid);
        if (!c.valid)
            EXPECT_EQ(coupon.errorKey(), c.errorKey);
    }
}

TEST(CouponState, ACodeIsListedOnceAndARefusalClearsTheList)
{
    CouponState coupon;
    // An empty reply names no error and no invalid coupon, so it counts as valid and its code is
    // listed.
    coupon.takeResult({}, QStringLiteral("A"), QStringLiteral("rmb"));
    coupon.takeResult({}, QStringLiteral("A"), QStringLiteral("rmb"));
    EXPECT_EQ(coupon.codes(), QStringList { "A" });
    // A refusal empties the whole list, even of a code that an earlier check accepted.
    coupon.takeResult(json(R"({"error": "no"})"), QStringLiteral("A"), QStringLiteral("rmb"));
    EXPECT_TRUE(coupon.codes().isEmpty());
}

TEST(CouponState, FieldMoves)
{
    CouponState coupon(QStringLiteral("LINK"));
    QSignalSpy typed(&coupon, &CouponState::textChanged);
    // A pending link code alone asks for no recheck; it has to be moved into the field first.
    EXPECT_FALSE(coupon.wantsRecheck()) << "nothing in the field yet";
    ASSERT_TRUE(coupon.openPending());
    EXPECT_TRUE(coupon.wantsRecheck()) << "the link's code waits for a plan";
    EXPECT_TRUE(coupon.open());
    EXPECT_EQ(coupon.text(), QStringLiteral("LINK"));
    EXPECT_EQ(typed.count(), 1);

    // refuseEmpty() sets the error without looking at the text: the field still holds LINK here.
    coupon.refuseEmpty();
    EXPECT_TRUE(coupon.error());
    EXPECT_TRUE(coupon.checked());
    EXPECT_EQ(coupon.errorKey(), QStringLiteral("required_field_empty"));

    // Typing after a shown error starts over, the new text kept.
    coupon.edited(QStringLiteral("NEW"));
    EXPECT_FALSE(coupon.error());
    EXPECT_FALSE(coupon.checked());
    // The link's code is no longer pending, so openPending() has nothing to put in the field and
    // returns false, and the typed text stays.
    EXPECT_FALSE(coupon.pending());
    EXPECT_FALSE(coupon.wantsRecheck());
    EXPECT_FALSE(coupon.openPending());
    EXPECT_EQ(coupon.text(), QStringLiteral("NEW"));
    // Typing without an error keeps the outcome.
    coupon.takeResult({}, QStringLiteral("NEW"), QStringLiteral("rmb"));
    coupon.edited(QStringLiteral("NEWER"));
    // The outcome belongs to NEW while the field now reads NEWER; the difference shows only in
    // wantsRecheck().
    EXPECT_TRUE(coupon.valid());
    EXPECT_TRUE(coupon.wantsRecheck());

    // clear() closes the field and drops the text, the outcome and the listed codes together.
    coupon.clear();
    EXPECT_FALSE(coupon.open());
    EXPECT_FALSE(coupon.valid());
    EXPECT_TRUE(coupon.text().isEmpty());
    EXPECT_TRUE(coupon.codes().isEmpty());
    coupon.toggleOpen();
    EXPECT_TRUE(coupon.open());
    coupon.toggleOpen();
    EXPECT_FALSE(coupon.open());
}
