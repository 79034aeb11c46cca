/*
 * Covers the coupon page with its two lists, the texts on coupons and gift cards, and the form
 * that redeems a code. Route arguments choose the tab, and a signed-in user in the shared model
 * makes the page load coupons and credits. The form checks the typed code, sends it under a busy
 * overlay, and reports through one dialog. A guest is asked for an account instead, and the
 * clipboard can fill an empty form. Language, clipboard, flavour and root view are shared state,
 * so the tests that change them put them back.
 */
#include "platform/clipboard_source.h"
#include "shell/dialogs/account_required.h"
#include "shell/routes/route_args.h"
#include "store/pages/coupon_center_page_state.h"
#include "store/pages/coupon_list_model.h"
#include "store/pages/redeem_code_form_state.h"
#include "tests/store/rewards_fixture.h"

#include <QJsonArray>

using CouponCenter = RewardsFixture;

namespace {
const QString kRedeem = QStringLiteral("/api/v3/store_credit/redeem");

// Stands in for the system clipboard with a fixed text, so the form's asynchronous read gives the
// same result on every machine.
class ScriptedClipboard final : public ClipboardSource
{
public:
    explicit ScriptedClipboard(QString text)
        : m_text(std::move(text))
    { }
    QCoro::Task<std::optional<QString>> readText() override { co_return m_text; }

private:
    QString m_text;
};

// Builds an unused coupon: with no used time, end date or minimum spend set, the card texts leave
// those lines empty. A missing currency stays missing, which the label table needs.
Coupon coupon(const char *type, double amount, std::optional<QString> currency = std::nullopt)
{
    Coupon c;
    c.code = QStringLiteral("C");
    c.discountType = QLatin1String(type);
    c.discountAmount = amount;
    c.currency = std::move(currency);
    return c;
}
} // namespace

TEST_F(CouponCenter, TabArguments)
{
    struct Row
    {
        const char *route;
        QVariantMap query;
        int tab;
    };
    // A tab that is not a number or is out of range falls back to 0. The redeem route lands on tab
    // 1 even when its query asks for tab 0.
    const Row rows[] = {
        { "couponCenter", { { "tab", "1" } }, 1 },
        { "couponCenter", { { "tab", "abc" } }, 0 },
        { "couponCenter", {}, 0 },
        { "couponCenter", { { "tab", "7" } }, 0 },
        { "redeem", { { "tab", "0" }, { "code", "X1" } }, 1 },
        { "redeem", {}, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.route);
        RouteState state;
        state.extra = row.query;
        const RouteArgs args = parseRouteArgs(QLatin1String(row.route), state);
        // The arguments are a variant, and std::get throws on the wrong alternative, so the type
        // is asserted first.
        ASSERT_TRUE(std::holds_alternative<CouponCenterArgs>(args));
        CouponCenterPageState page(nullptr, std::get<CouponCenterArgs>(args), users.get(), store.get());
        EXPECT_EQ(page.tab(), row.tab);
    }
}

TEST_F(CouponCenter, LabelTable)
{
    setLanguage("en");
    struct Row
    {
        Coupon coupon;
        QString label;
    };
    // Percentages lose their fraction, 12.5 to 12, and a full discount reads "Free". Extra days
    // are given in minutes: 2160 / 1440 is 1.5 and shows as +2, 720 is half a day and shows as +1.
    // An unknown type gives an empty label.
    const QList<Row> rows = {
        { coupon("percentage", 12.5), "12%\noff" },
        { coupon("percentage", 0), "0%\noff" },
        { coupon("percentage", 100), "Free" },
        { coupon("fixed", 10), QStringLiteral("CN¥10\noff") },
        { coupon("fixed", 10, QStringLiteral("usd")), QStringLiteral("$10\noff") },
        { coupon("extra_days", 2160), "+2\ndays" },
        { coupon("extra_days", 720), "+1\ndays" },
        { coupon("extra_days", 4320), "+3\ndays" },
        { coupon("bogus", 50), "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.coupon.discountType.toStdString() + " " + std::to_string(row.coupon.discountAmount));
        const QString label = couponDiscountLabel(row.coupon);
        // For fixed amounts the currency sign is left open. Only the amount, the absence of
        // decimals and the second line are required.
        if (row.coupon.discountType == QLatin1String("fixed"))
            EXPECT_TRUE(label.endsWith("\noff") && label.contains("10") && !label.contains("."))
                << label.toStdString();
        else
            EXPECT_EQ(label, row.label);
    }
    setLanguage("zh_hans");
    // Chinese labels state the part still to pay, in tenths: 12.5 percent off leaves 87.5 percent,
    // which is 8.75 and is rounded to 8.8.
    EXPECT_EQ(couponDiscountLabel(coupon("percentage", 12.5)), QStringLiteral("8.8折"));
    EXPECT_EQ(couponDiscountLabel(coupon("percentage", 100)), QStringLiteral("免费"));
    setLanguage("en");

    // The card shows the label in two sizes, so it is split at the line break into "+2" and
    // "days".
    const CouponCardTexts split = couponCardTexts(coupon("extra_days", 2160));
    EXPECT_EQ(split.labelFirstLine, "+2");
    EXPECT_EQ(split.labelRest, "days");
    EXPECT_EQ(split.minimumSpend, "") << "no minimum spend: no line";
    EXPECT_EQ(split.dateLine, "") << "unused without an end: no date line";
    EXPECT_EQ(split.actionText, "Use");
}

TEST_F(CouponCenter, UntranslatedKeysShowTheLastWordOfTheList)
{
    // No texts exist for this language, so the lookups end at the keys. Even the full discount,
    // "Free" in English, shows a key here.
    LocaleModel::instance().setLanguage(QStringLiteral("xx"));
    Coupon used = coupon("percentage", 100);
    // The used time alone turns the coupon into a used one, which changes both the action text and
    // the date line.
    used.usedTime = QDateTime(QDate(2026, 11, 20), QTime(9, 0), Qt::UTC);
    const CouponCardTexts texts = couponCardTexts(used);
    EXPECT_EQ(texts.actionText, "used");
    EXPECT_EQ(texts.dateLine, "redeemed_date");
    EXPECT_EQ(texts.label, "coupon_off_percentage_label");
    EXPECT_EQ(couponCardTexts(coupon("fixed", 1)).actionText, "use");
    setLanguage("en");
}

TEST_F(CouponCenter, LoadsOncePerSignedInUserAndAsksAGuestForAnAccount)
{
    // A guest's page on its route asks after its first frame, and the
    // dismissed prompt closes it.
    const auto savedDelay = accountRequiredCloseDelay;
    // The prompt's dismissal closes the page after this delay. It is a global value, so it is
    // shortened for this one page and restored right after.
    accountRequiredCloseDelay = std::chrono::milliseconds(20);
    auto *guest = shell->open<CouponCenterPageState>(QStringLiteral("couponCenter"));
    ASSERT_NE(guest, nullptr);
    settle(30);
    EXPECT_EQ(accountPrompts, 0) << "not before the first frame";
    // Called by hand in place of a drawn frame. The page may ask for an account only from here on.
    guest->watchFirstFrame(nullptr);
    EXPECT_TRUE(waitUntil([&] { return closedPages == 1; }, 3000)) << "closed on dismissal";
    accountRequiredCloseDelay = savedDelay;
    EXPECT_EQ(accountPrompts, 1);

    // This page is made without a route while nobody is signed in. It sends nothing and shows no
    // prompt, then starts loading when the model reports a user.
    CouponCenterPageState page(nullptr, {}, users.get(), store.get());
    settle(30);
    EXPECT_EQ(requestsTo("/api/v3/user/coupon/get"), 0);

    signInAlice();
    // Coupons and credits come from two requests that may finish in either order, so the wait
    // covers both lists.
    ASSERT_TRUE(
        waitUntil([&] { return page.coupons()->count() == 4 && page.credits()->count() == 4; }, 3000));
    EXPECT_EQ(requestsTo("/api/v3/user/coupon/get"), 1);
    EXPECT_EQ(requestsTo("/api/v3/store_credit/get"), 1);
    const QList<Coupon> &rows = page.coupons()->rows();
    EXPECT_EQ(rows.last().code, "FREEMONTH") << "used coupons after unused ones";
    EXPECT_EQ(page.coupons()->data(page.coupons()->index(3), CouponListModel::UsedRole).toBool(), true);
    EXPECT_EQ(page.credits()->unusedCount(), 2);
    EXPECT_EQ(page.countChipText(), "2 unused");
    EXPECT_EQ(page.credits()->rows().at(0).state, "enable");
    EXPECT_EQ(page.credits()->rows().at(1).state, "enable");

    // Loading is tied to the user's identity, not to the model's notifications: Alice again loads
    // nothing, while Bob brings a second request.
    signInAlice();
    settle(50);
    EXPECT_EQ(requestsTo("/api/v3/user/coupon/get"), 1) << "a refresh of the same user loads nothing";
    signInBob();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/v3/user/coupon/get") == 2; }, 3000));
    EXPECT_EQ(accountPrompts, 1);
}

TEST_F(CouponCenter, UseAndOpenNavigate)
{
    signInAlice();
    CouponCenterPageState page(nullptr, {}, users.get(), store.get());
    ASSERT_TRUE(waitUntil([&] { return page.credits()->count() == 4; }, 3000));
    // The store gets just the coupon's code as text, whereas the gift page gets the whole credit
    // and needs no lookup of its own.
    page.useCoupon(0);
    page.openCredit(0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).name, "store");
    EXPECT_EQ(opened.at(0).params.value("coupon").toString(), "SAVE12");
    EXPECT_EQ(opened.at(1).name, "giftCode");
    // QVariant::value gives a default object when the type does not fit, so the type is checked
    // first to make a wrong one show as such.
    ASSERT_EQ(opened.at(1).params.value("card").metaType(), QMetaType::fromType<StoreCredit>());
    EXPECT_EQ(opened.at(1).params.value("card").value<StoreCredit>().number, "GC-1001-AB12");
}

TEST_F(CouponCenter, LeavingTheCreditTabDropsTheKeyboard)
{
    // The page starts on the credit tab, so choosing that tab again is no change and must not take
    // the focus from the field.
    CouponCenterPageState page(nullptr, { 1, std::nullopt }, users.get(), store.get());
    int released = 0;
    QObject::connect(&page, &CouponCenterPageState::releaseFocus, [&released] { ++released; });
    page.setTab(1);
    EXPECT_EQ(released, 0);
    page.setTab(0);
    EXPECT_EQ(released, 1);
}

TEST_F(CouponCenter, CreditTileTexts)
{
    setLanguage("en");
    StoreCredit other;
    other.number = "N";
    other.state = "frozen";
    // At noon UTC, a time zone shift of less than twelve hours leaves the calendar day unchanged,
    // so the date line is the same on most machines.
    other.expirationDate = QDateTime(QDate(2027, 5, 1), QTime(12, 0), Qt::UTC);
    StoreCreditTileTexts texts = storeCreditTileTexts(other);
    EXPECT_EQ(texts.stateLabel, "frozen") << "an untranslated state shows itself";
    EXPECT_EQ(texts.dateLine, "Expires 2027-05-01");
    StoreCredit used;
    used.state = "used";
    texts = storeCreditTileTexts(used);
    EXPECT_EQ(texts.dateLine, "") << "used without a redeem time: no date line";
    EXPECT_EQ(texts.planName, "");
    EXPECT_EQ(texts.stateLabel, "Redeemed");
}

// The redeem table: each row is typed into the form and submitted.
TEST_F(CouponCenter, RedeemTable)
{
    signInAlice();
    // The language comes before the rows, because their tr() texts are looked up while the list is
    // being built.
    setLanguage("en");
    struct Row
    {
        QString typed;
        bool sends;
        QString sent;
        QString title;
        QString message;
    };
    // Spaces around a code are cut before it is checked and sent. A blank code or one of the
    // characters #, & and ; is refused without a request. Two refusals share one readable text,
    // while the last shows the service's own message.
    const QList<Row> rows = {
        { "  GIFT-1  ", true, "GIFT-1", "Redeemed", "" },
        { "   ", false, "", "Redeem failed", "Please enter a code." },
        { "AB#1", false, "", "Redeem failed", tr("invalid_character") },
        { " A&B ", false, "", "Redeem failed", tr("invalid_character") },
        { "x;", false, "", "Redeem failed", tr("invalid_character") },
        { "NOPE-404", true, "NOPE-404", "Redeem failed", "This code is not valid." },
        { "GONE-1", true, "GONE-1", "Redeem failed", "This code is not valid." },
        { "USED-1", true, "USED-1", "Redeem failed", "card already used" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        dialogs.clear();
        // Requests are counted for each row, so those of the row before must be gone.
        host->clearRequests();
        RedeemCodeFormState form(nullptr, QString(), users.get(), store.get());
        form.setCode(row.typed);
        form.submit();
        ASSERT_TRUE(waitUntil([&] { return !dialogs.isEmpty() && !form.busy(); }, 3000));
        settle(20);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.at(0).title, row.title);
        EXPECT_EQ(dialogs.at(0).message, row.message);
        EXPECT_EQ(requestsTo(kRedeem), row.sends ? 1 : 0);
        if (row.sends)
            EXPECT_EQ(host->requestsTo(kRedeem).at(0).params.value("cardno").toString(), row.sent);
        EXPECT_EQ(openOverlays(), 0);
        if (row.title == "Redeemed")
            EXPECT_EQ(form.code(), "") << "the success dialog empties the field";
        else
            EXPECT_EQ(form.code(), row.typed) << "a refusal loses nothing";
    }
}

TEST_F(CouponCenter, ADoublePressSendsOneRedeem)
{
    signInAlice();
    // The slow reply keeps the first redeem running during the second press, which must open
    // neither a second request nor a second overlay.
    FakeRewards::instance().delayByPath.insert(kRedeem, 200);
    RedeemCodeFormState form(nullptr, QStringLiteral("GIFT-2"), users.get(), store.get());
    form.submit();
    form.submit();
    EXPECT_TRUE(form.busy());
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }, 3000));
    settle(20);
    EXPECT_EQ(requestsTo(kRedeem), 1);
    EXPECT_EQ(overlays, 1);
}

TEST_F(CouponCenter, SignedOutTheButtonAsksForAnAccount)
{
    // Unlike the page opened on its route by a guest, the form leaves its page open when the
    // prompt is dismissed, so the typed code is not lost.
    RedeemCodeFormState form(nullptr, QStringLiteral("GIFT-3"), users.get(), store.get());
    form.submit();
    settle(20);
    EXPECT_EQ(accountPrompts, 1);
    EXPECT_EQ(closedPages, 0) << "the form's page stays";
    EXPECT_EQ(requestsTo(kRedeem), 0);
}

// A redeem that went through stays a success when the user refresh after it
// fails: one success dialog, no failure, and the overlay closed.
TEST_F(CouponCenter, ARefreshFailingAfterARedeemIsNoFailure)
{
    signInAlice();
    // Set after the sign-in, which needs a working status itself. The error then meets the refresh
    // that follows the redeem.
    FakeAccountStore::instance().setStatusScript("1001", FakeStatusScript::ErrorEnvelope, "server busy");
    RedeemCodeFormState form(nullptr, QStringLiteral("GIFT-4"), users.get(), store.get());
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return !form.busy() && !dialogs.isEmpty(); }, 3000));
    settle(30);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).title, "Redeemed");
    EXPECT_EQ(dialogs.at(0).header, "RewardsSuccessIcon");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_TRUE(users->isSignedIn());
}

TEST_F(CouponCenter, WithoutARootViewTheOverlayStillCloses)
{
    signInAlice();
    // Without a root view the submit ends before anything is sent. It must still clear the busy
    // state, or the button would stay blocked once the view is back.
    setRootViewShown(false);
    RedeemCodeFormState form(nullptr, QStringLiteral("GIFT-5"), users.get(), store.get());
    form.submit();
    settle(30);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_EQ(requestsTo(kRedeem), 0);
    setRootViewShown(true);
}

TEST_F(CouponCenter, TheClipboardFillsTheFieldOnlyWithASender)
{
    struct Row
    {
        const char *clip;
        const char *code;
    };
    // The code is taken only if the link also names a sender in "u". A missing and an empty sender
    // are treated alike.
    const Row rows[] = {
        { "https://k.invalid/get?sc=GIFT-77&u=1001", "GIFT-77" },
        { "https://k.invalid/get?sc=GIFT-78", "" },
        { "https://k.invalid/get?sc=GIFT-79&u=", "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.clip);
        // Install parameters are shared as well, so they are emptied in each round to keep one
        // link's values from affecting the next.
        AppValues::setInstallLinkParams({});
        ClipboardSource::setCurrent(std::make_unique<ScriptedClipboard>(QString::fromLatin1(row.clip)));
        // No code is given here, which is what lets the form look at the clipboard. The read is
        // asynchronous, so the field is checked after a pause.
        RedeemCodeFormState form(nullptr, std::nullopt, users.get(), store.get());
        settle(50);
        EXPECT_EQ(form.code(), QString::fromLatin1(row.code));
        RedeemCodeFormState given(nullptr, QStringLiteral("MINE"), users.get(), store.get());
        settle(20);
        EXPECT_EQ(given.code(), "MINE") << "a given code is kept";
    }
    // Takes the scripted source away again, so later tests do not read its last link.
    ClipboardSource::setCurrent(nullptr);
    AppValues::setInstallLinkParams({});
}

TEST_F(CouponCenter, TheOlderFlavourRedeemsThroughItsCommand)
{
    signInAlice();
    // The older flavour sends redeems as a command in the request instead of to the newer path. It
    // is switched back as soon as the reply is in.
    useLegacyFlavour(true);
    RedeemCodeFormState form(nullptr, QStringLiteral("NOPE-404"), users.get(), store.get());
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return !form.busy() && !dialogs.isEmpty(); }, 3000));
    useLegacyFlavour(false);
    qsizetype legacy = 0;
    // Adds 1 for each request with the "card" command. Other commands may be among the requests,
    // so the total would not do.
    for (const FakeRequest &request : host->requests())
        legacy += request.cmd == QLatin1String("card");
    EXPECT_EQ(legacy, 1);
    EXPECT_EQ(requestsTo(kRedeem), 0);
    // The refusal gets the same readable text as on the newer path, so both share the mapping of
    // reasons.
    EXPECT_EQ(dialogs.at(0).message, "This code is not valid.");
}
