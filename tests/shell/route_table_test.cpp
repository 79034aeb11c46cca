/*
 * Pins down how the app's route table turns addresses and extras into typed page arguments, and
 * where its guards send a navigation. Argument tests resolve an address and parse the match,
 * without making a navigation. Guard tests drive a router with go and push and look at the
 * location it ends on. Both use the same small helper, whose start-up and sign-in flags the guards
 * read on each check. Sign-in itself is tested on the user model, without a router.
 */
#include "account/user_model.h"
#include "app/app_graph.h"
#include "app/app_pages.h"
#include "platform/router.h"
#include "shell/routes/route_args.h"
#include "shell/routes/route_table.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A router over the app's route table with start-up and sign-in under the
// test's control.
struct TableRouter
{
    // Started by default, so that tests not concerned with start-up aren't all sent to the init
    // page.
    bool started = true;
    bool signedIn = false;
    std::unique_ptr<Router> router;

    TableRouter()
    {
        // The pages the table makes take the app's own collaborators.
        buildAppGraph(AppBoundaries {}, nullptr);
        RouteEnv env;
        // Both conditions capture this, so changing a flag affects the next navigation without a
        // new router. It also ties the router to this very object, so the helper has to stay where
        // it was built.
        env.startupCompleted = [this] { return started; };
        env.isSignedIn = [this] { return signedIn; };
        addAppPages(env);
        Router::Options options;
        options.routes = appRoutes(env);
        options.redirect = [env](Router &r, const RouteState &s) { return initGuardRedirect(env, r, s); };
        options.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
        router = std::make_unique<Router>(options);
    }
    ~TableRouter()
    {
        // The router goes while the flags its guards read still exist, and the event pass then
        // runs what its destruction left in the queue.
        router.reset();
        QCoreApplication::processEvents();
    }

    // The typed arguments the page of the location gets.
    template <typename T> T args(const QString &location, const QVariant &extra = {})
    {
        const Router::Match match = router->resolve(location, extra);
        EXPECT_FALSE(match.isError()) << location.toStdString();
        const RouteArgs parsed = parseRouteArgs(match.leaf().name, match.leaf());
        EXPECT_TRUE(std::holds_alternative<T>(parsed)) << location.toStdString();
        // A wrong kind has already been recorded as a failure. Returning default arguments lets
        // the test carry on, where std::get would throw.
        return std::holds_alternative<T>(parsed) ? std::get<T>(parsed) : T {};
    }
};

using Text = std::optional<QString>;

TEST(RouteTable, StoreArguments)
{
    TableRouter t;
    struct Case
    {
        QString location;
        Text type;
        // Unset when the text isn't a number: "abc" and an empty value both give no count, not
        // zero.
        std::optional<qint64> devices;
    };
    for (const Case &c :
        { Case { "/store?type=vip&devices=3", "vip", 3 }, Case { "/store?devices=abc", {}, {} },
            Case { "/store", {}, {} }, Case { "/store?devices=", {}, {} } }) {
        const auto args = t.args<StoreArgs>(c.location);
        EXPECT_EQ(args.type, c.type) << c.location.toStdString();
        EXPECT_EQ(args.devices, c.devices) << c.location.toStdString();
    }
}

// The comparison respects case. "VIP" and "Regular" are treated like a missing type and give tab
// 0.
TEST(RouteTable, NodesTabKindIsAnExactMatch)
{
    TableRouter t;
    for (const auto &[query, tab] : std::vector<std::pair<QString, int>> {
             { "type=regular", 1 }, { "type=vip", 2 }, { "type=VIP", 0 }, { "type=Regular", 0 }, { "", 0 } })
        EXPECT_EQ(t.args<NodesArgs>("/nodes?" + query).tabKind, tab) << query.toStdString();
}

TEST(RouteTable, AccountFlowArguments)
{
    TableRouter t;
    // An unknown type falls back to "register", while a known one such as "pass_set" is kept.
    EXPECT_EQ(t.args<CodeArgs>("/code?type=foo").type, "register");
    EXPECT_EQ(t.args<CodeArgs>("/code?type=pass_set").type, "pass_set");
    EXPECT_EQ(t.args<CodeArgs>("/code").name, "");

    // The code keeps its digits alone: "12-34%2056" decodes to "12-34 56" and ends as "123456". An
    // account type that isn't recognised is dropped, and sub has three states: "0" is false, but a
    // missing one stays unset.
    const auto reg = t.args<RegisterArgs>("/register?code=12-34%2056&accType=fax&sub=0");
    EXPECT_EQ(reg.code, Text("123456"));
    EXPECT_EQ(reg.accType, Text());
    EXPECT_EQ(reg.sub, std::optional<bool>(false));
    EXPECT_EQ(t.args<RegisterArgs>("/register").sub, std::optional<bool>());
    EXPECT_EQ(t.args<RegisterArgs>("/register").code, Text());
    EXPECT_EQ(t.args<RegisterArgs>("/register?accType=phone").accType, Text("phone"));

    // "prev" is read only from an extra map.
    EXPECT_EQ(t.args<LoginArgs>("/login?prev=store").prev, "login");
    EXPECT_EQ(t.args<LoginArgs>("/login", QVariantMap { { "prev", "store" } }).prev, "store");
    EXPECT_EQ(t.args<RegisterArgs>("/register", QVariantMap {}).prev, "register");

    // A typed phone number wins; otherwise one is built from the parts.
    const PhoneNumber typed { "+8613800000000", "+86", "CN" };
    EXPECT_EQ(
        t.args<CodeArgs>("/code", QVariantMap { { "phone", QVariant::fromValue(typed) } }).phone, typed);
    // The parts are joined into international form: dial code 86 gains a plus sign and goes before
    // 13800000000, and the country code CN is derived from it. With no parts at all there is no
    // phone, not an empty one.
    const auto built = t.args<CodeArgs>("/code?phone=13800000000&dialCode=86").phone;
    ASSERT_TRUE(built);
    EXPECT_EQ(built->phoneNumber, Text("+8613800000000"));
    EXPECT_EQ(built->dialCode, Text("+86"));
    EXPECT_EQ(built->isoCode, Text("CN"));
    EXPECT_FALSE(t.args<CodeArgs>("/code").phone);
}

TEST(RouteTable, ExtraMapHidesTheQuery)
{
    TableRouter t;
    // The map replaces the query as a whole and isn't merged with it: type=vip is lost even though
    // the map has no type of its own.
    const auto args = t.args<StoreArgs>("/store?type=vip&coupon=Q", QVariantMap { { "coupon", "C" } });
    EXPECT_EQ(args.type, Text());
    EXPECT_EQ(args.coupon, Text("C"));
    // An extra that is not a map leaves the query in force.
    EXPECT_EQ(t.args<StoreArgs>("/store?type=vip", QVariant("x")).type, Text("vip"));
}

TEST(RouteTable, GiftCardFromTheQueryOrTheExtra)
{
    TableRouter t;
    // custom=true is what makes the page build a card from the separate fields. The last check in
    // this block gives the same number without it and gets no card.
    const auto custom = t.args<GiftCodeArgs>("/giftCode?custom=true&number=G-1&sender_name=Ann&card_no=7");
    ASSERT_TRUE(custom.card);
    EXPECT_EQ(custom.card->number, "G-1");
    EXPECT_EQ(custom.card->senderName, Text("Ann"));
    EXPECT_EQ(custom.cardNo, Text("7"));
    EXPECT_FALSE(t.args<GiftCodeArgs>("/giftCode?number=G-1").card);

    StoreCredit credit;
    credit.number = "G-2";
    // A ready-made card wins over the fields, so "ignored" doesn't reach its number even with
    // custom set.
    const auto typed = t.args<GiftCodeArgs>("/giftCode",
        QVariantMap { { "card", QVariant::fromValue(credit) }, { "custom", true }, { "number", "ignored" } });
    ASSERT_TRUE(typed.card);
    EXPECT_EQ(typed.card->number, "G-2");
}

TEST(RouteTable, PaymentArguments)
{
    TableRouter t;
    // The address is renamed on the way in, from url to payurl, and a mode of QRCode turns the QR
    // flag on. A field that wasn't given reads as null.
    const auto fromQuery = t.args<PaymentArgs>("/paymentPending?oid=9&url=https://pay&mode=QRCode");
    EXPECT_EQ(fromQuery.payment.value("oid"), QVariant("9"));
    EXPECT_EQ(fromQuery.payment.value("payurl"), QVariant("https://pay"));
    EXPECT_TRUE(fromQuery.payment.value("method").isNull());
    EXPECT_TRUE(fromQuery.qrcode);
    EXPECT_FALSE(t.args<PaymentArgs>("/paymentPending?qrcode=no").qrcode);

    // A payment map keeps its own entries unless the arguments give one.
    Access order;
    order.oid = "o-1";
    // The top-level oid replaces the "old" one inside the map, while method and extra have no
    // rival and stay. The upgrade order is text, not an order, and is left out without an error.
    const auto merged = t.args<PaymentArgs>("/paymentPending",
        QVariantMap { { "payment", QVariantMap { { "oid", "old" }, { "method", "m" }, { "extra", 1 } } },
            { "oid", "new" }, { "currentOrder", QVariant::fromValue(order) },
            { "upgradeOrder", "not an order" } });
    EXPECT_EQ(merged.payment, (QVariantMap { { "oid", "new" }, { "method", "m" }, { "extra", 1 } }));
    ASSERT_TRUE(merged.currentOrder);
    EXPECT_EQ(merged.currentOrder->oid, Text("o-1"));
    EXPECT_FALSE(merged.upgradeOrder);
}

TEST(RouteTable, OtherRows)
{
    TableRouter t;
    EXPECT_EQ(t.args<CouponCenterArgs>("/couponCenter?tab=2&code=X").tab, 2);
    EXPECT_EQ(t.args<CouponCenterArgs>("/couponCenter?tab=two").tab, 0);
    // The redeem address opens the same page but fixes its tab at 1, whatever the query asks for.
    EXPECT_EQ(t.args<CouponCenterArgs>("/redeem?tab=0&code=X").tab, 1);
    // url serves as a fallback for link; when both are given, link wins.
    EXPECT_EQ(t.args<PaymentStatusArgs>("/paymentStatus?url=U").link, Text("U"));
    EXPECT_EQ(t.args<PaymentStatusArgs>("/paymentStatus?url=U&link=L").link, Text("L"));
    EXPECT_EQ(t.args<PaymentStatusArgs>("/paymentStatus?success=1").success, std::optional<bool>(true));
    EXPECT_FALSE(t.args<FaqArgs>("/faq").contain);
    EXPECT_TRUE(t.args<FaqArgs>("/faq?contain=ON").contain);
    EXPECT_EQ(t.args<WebPageArgs>("/webPage").initUrl, "");
    EXPECT_EQ(t.args<SharePosterArgs>("/sharePoster?referral_link=R").referralLink, Text("R"));

    // Callbacks and device lists only count when they have the right kind.
    bool called = false;
    const RouteTextCallback onBack = [&called](const QString &) { called = true; };
    auto agent = t.args<AgentArgs>("/agentPage", QVariantMap { { "onBack", QVariant::fromValue(onBack) } });
    ASSERT_TRUE(agent.onBack);
    (*agent.onBack)("x");
    EXPECT_TRUE(called);
    EXPECT_FALSE(t.args<AgentArgs>("/agentPage?onBack=x").onBack);
    // The list counts if its entries are maps. A list of bare strings, as in the last check,
    // leaves tokens unset.
    const QVariantList devices { QVariantMap { { "device", "d1" } } };
    EXPECT_EQ(t.args<UnbindArgs>("/unbind", QVariantMap { { "tokens", devices } }).tokens, devices);
    EXPECT_FALSE(t.args<UnbindArgs>("/unbind", QVariantMap { { "tokens", QVariantList { "d1" } } }).tokens);
}

// Where a navigation ends, before and after start-up completes.
TEST(RouteTable, StartupGuard)
{
    // The pass through the guard has to be a real boolean. The row with the text "true" is still
    // sent to /init.
    const QVariantMap initialized { { "initialized", true } };
    struct Case
    {
        bool started;
        QString location;
        QVariant extra;
        QString landsOn;
    };
    const QList<Case> cases = {
        { false, "/", {}, "/init" },
        { false, "/home", {}, "/init" },
        { false, "/store", {}, "/init" },
        { false, "/store", QVariantMap { { "initialized", "true" } }, "/init" },
        { false, "/store", initialized, "/store" },
        { false, "/init", {}, "/init" },
        { false, "/init", initialized, "/" },
        { true, "/init", {}, "/" },
        { true, "/store", {}, "/store" },
        { true, "/", {}, "/" },
    };
    for (const Case &c : cases) {
        // A fresh router for each row, so an earlier location can't pass for a result.
        TableRouter t;
        t.started = c.started;
        t.router->go(c.location, c.extra);
        EXPECT_EQ(t.router->location(), c.landsOn) << c.started << " " << c.location.toStdString();
    }
}

TEST(RouteTable, StartupSequence)
{
    TableRouter t;
    t.started = false;
    t.router->start();
    EXPECT_EQ(t.router->location(), "/init");
    EXPECT_EQ(t.router->currentPage()->view(), "InitPage");
    // Pushes during start-up stay on the init page, without stacking it.
    t.router->push("/store");
    // The push was redirected to /init, which is already showing, so it must not add a second
    // copy.
    EXPECT_EQ(t.router->rootNavigator()->depth(), 1);
    // The launch navigation passes, then start-up completes.
    t.router->go("/", QVariantMap { { "initialized", true } });
    t.started = true;
    EXPECT_EQ(t.router->location(), "/");
    t.router->push("/store");
    EXPECT_EQ(t.router->location(), "/store");
    // Once start-up is over the init page can't be reached any more, and asking for it leads home.
    t.router->go("/init");
    EXPECT_EQ(t.router->location(), "/");
}

TEST(RouteTable, SignedInUsersSkipTheSignInPages)
{
    TableRouter t;
    // One router serves both rounds, which also shows that the guard reads the sign-in state anew
    // for each navigation.
    for (const bool signedIn : { false, true }) {
        t.signedIn = signedIn;
        for (const QString name : { "login", "code", "register" }) {
            t.router->go("/" + name);
            EXPECT_EQ(t.router->location(), signedIn ? "/account" : "/" + name) << name.toStdString();
        }
    }
}

// A user needs a name, a token and a uid other than "0". A failed status is tolerated for the two
// reasons "not time" and "not flow", so a customer whose plan or traffic has run out stays signed
// in; another reason, such as "banned", signs them out.
TEST(RouteTable, WhoCountsAsSignedIn)
{
    struct Case
    {
        const char *label;
        QString uid, name, token, status, reason;
        bool signedIn;
    };
    const QList<Case> cases = {
        { "ok", "7", "ann", "t", "ok", "", true },
        { "plan ran out", "7", "ann", "t", "fail", "not time", true },
        { "traffic used up", "7", "ann", "t", "fail", "not flow", true },
        { "other failure", "7", "ann", "t", "fail", "banned", false },
        { "uid 0", "0", "ann", "t", "ok", "", false },
        { "no token", "7", "ann", "", "ok", "", false },
        { "no name", "7", "", "t", "ok", "", false },
    };
    for (const Case &c : cases) {
        UserModel model;
        User user;
        user.uid = c.uid;
        user.name = c.name;
        user.token = c.token;
        user.data = QJsonObject { { "status", c.status }, { "reason", c.reason } };
        model.setUser(user);
        EXPECT_EQ(model.isSignedIn(), c.signedIn) << c.label;
    }
    EXPECT_FALSE(UserModel().isSignedIn());
}

TEST(RouteTable, EveryRouteNameResolves)
{
    TableRouter t;
    // A fixed count, so adding or removing a page name makes this line fail until the number is
    // changed with it.
    EXPECT_EQ(pageRouteNames().size(), 35);
    for (const QString &name : pageRouteNames()) {
        EXPECT_EQ(t.router->namedLocation(name), "/" + name);
        t.router->go("/" + name);
        // Stops the test here, because the next lines use the page pointer.
        ASSERT_NE(t.router->currentPage(), nullptr);
        EXPECT_EQ(t.router->currentPage()->name(), name);
        EXPECT_FALSE(t.router->currentPage()->view().isEmpty());
        // Back always leads to the home route.
        EXPECT_EQ(t.router->shellNavigator()->entries().first()->name(), "home");
    }
    EXPECT_EQ(t.router->namedLocation("home"), "/");
    EXPECT_EQ(t.router->namedLocation("init"), "/init");
    // An extra segment under a known route isn't taken as that route: "/store/deeper" ends on the
    // not-found page, not on the store.
    for (const QString location : { "/luckySpin", "/noSuchPage", "/store/deeper" }) {
        t.router->go(location);
        EXPECT_EQ(t.router->currentPage()->view(), "NotFoundPage") << location.toStdString();
    }
}

} // namespace
