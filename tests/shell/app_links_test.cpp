/*
 * Feeds app links to handleAppLink on a mounted router and checks which page ends up on show,
 * which pages lie below it and what extra map it carries. A link either names a main page, which
 * takes the place of the current one, or lists pages to push on top of the stack. A link to the
 * page already on show goes home first and opens the page after a pause, so those checks poll for
 * the result. The detour delay and the remote config live outside the fixture and have to be put
 * back. The last test checks the path parsing alone, without a router.
 */
#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "core/user.h"

#include "shell/routes/app_links.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/mounted_root_models.h"
#include <QJsonDocument>
#include <QJsonObject>

#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

const QVariantMap kInitialized { { "initialized", true } };

class AppLinks : public RouteFixture
{
protected:
    void SetUp() override
    {
        // The base goes first. The pause is then cut to 20 ms, so links that take the detour by
        // home finish quickly.
        RouteFixture::SetUp();
        setAppLinkDetourDelay(20ms);
    }
    void TearDown() override
    {
        // The delay is set through a free function and outlives the fixture, so without this the
        // short pause would carry over into later tests.
        setAppLinkDetourDelay(50ms);
        RouteFixture::TearDown();
    }
    // The settle after the link is short and need not outlast the detour pause. A test whose link
    // goes by home has to poll with waitUntil for the final page.
    void follow(const QString &link, bool fromLaunch = false)
    {
        handleAppLink(link, fromLaunch);
        settle(5);
    }
    // Locations of the shell's pages, bottom first.
    QStringList stack() const
    {
        QStringList out;
        for (RouterEntry *entry : router->shellNavigator()->entries())
            out << entry->location();
        return out;
    }
};

TEST_F(AppLinks, MainPageWithItsQuery)
{
    struct Row
    {
        QString link;
        bool fromLaunch;
        QString location;
        QVariant extra;
    };
    const Row rows[] = {
        { "korvinet://open/store?type=vip", false, "/store?type=vip", {} },
        { "korvinet:///open/store?type=vip", false, "/store?type=vip", {} },
        { "/launchapp/faq?title=x", false, "/faq?title=x", {} },
        { "korvinet://open", false, "/", {} },
        // The start link's extra map takes the place of the query.
        { "korvinet://open/store?type=vip", true, "/store?type=vip", kInitialized },
        { "/init", true, "/", kInitialized },
        // Out of range with a fallback: the fallback; without one: home.
        { "/store?max_version=0.0.1&fallback=%2Ffaq", false, "/faq", {} },
        { "/store?max_version=0.0.1", false, "/", {} },
        { "/store?min_version=0.0.1&type=vip", false, "/store?min_version=0.0.1&type=vip", {} },
        // A fallback that does not parse turns the version test off.
        { "/store?max_version=0.0.1&fallback=http%3A%2F%2F%5Bbad", false,
            "/store?max_version=0.0.1&fallback=http://%5Bbad", {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        // Each row starts from home as the page on show, so the page a former row opened cannot
        // cause a detour.
        router->go(QStringLiteral("/"));
        settle(5);
        follow(row.link, row.fromLaunch);
        EXPECT_EQ(QUrl(location()).path(), QUrl(row.location).path());
        EXPECT_EQ(QUrlQuery(QUrl(location())).queryItems(QUrl::FullyDecoded),
            QUrlQuery(QUrl(row.location)).queryItems(QUrl::FullyDecoded));
        // An empty brace in the table is an invalid QVariant, so an ordinary link must leave the
        // page with no extra at all, not with an empty map.
        EXPECT_EQ(extra(), row.extra);
    }
}

TEST_F(AppLinks, PushesKeepTheCurrentPageAndTakePrefixedArguments)
{
    router->push(QStringLiteral("/about"));
    settle(5);
    // Pages are pushed in the order of the "push" items, and an argument belongs to the page named
    // before its dash: "store-type=vip" reaches store as type=vip. The arguments travel in the
    // extra map, so the locations stay bare.
    follow(
        QStringLiteral("korvinet://push?push=store&store-type=vip&store-type=regular&faq-title=T&push=faq"));
    EXPECT_EQ(stack(), (QStringList { "/", "/about", "/store", "/faq" }));
    RouterEntry *faq = router->currentPage();
    EXPECT_EQ(faq->routeState().extra, QVariant(QVariantMap { { "title", "T" } }));
    // Taking faq off uncovers store, whose extra can then be read.
    router->pop();
    settle(5);
    // First occurrence wins.
    EXPECT_EQ(extra(), QVariant(QVariantMap { { "type", "vip" } }));
}

TEST_F(AppLinks, APushLinkAtLaunchGoesHomeFirst)
{
    follow(QStringLiteral("/push?push=store&store-type=vip"), true);
    const QStringList pages = stack();
    // Stops the test before first() and last() are called on a list that may be empty.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(QUrl(pages.first()).path(), QStringLiteral("/"));
    EXPECT_EQ(pages.last(), QStringLiteral("/store"));
    EXPECT_EQ(extra(), QVariant(QVariantMap { { "type", "vip" } }));
}

TEST_F(AppLinks, AliasDefaultsDoNotApplyToPushes)
{
    follow(QStringLiteral("/push?push=nodesVip"));
    EXPECT_EQ(location(), QStringLiteral("/nodes"));
    // A pushed page gets a map even when the link has no arguments for it, so this is an empty map
    // and not an invalid value.
    EXPECT_EQ(extra(), QVariant(QVariantMap()));
}

TEST_F(AppLinks, TheShownPageReopensAfterADetourHome)
{
    // Store now lies on top of home, so the link below aims at the page on show while there is a
    // page beneath it.
    router->push(QStringLiteral("/store"));
    settle(5);
    // Home is shown before the loop runs again: a loaded machine may let the
    // short detour pause pass within any settle.
    handleAppLink(QStringLiteral("/store?type=vip"), false);
    EXPECT_EQ(location(), QStringLiteral("/"));
    // The bound is far above the 20 ms pause, so a slow machine does not fail the test.
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/store?type=vip"); }, 5000));

    // The only page: no detour.
    router->go(QStringLiteral("/"));
    settle(5);
    // The case depends on this: with a page below, a link to the shown page would take the detour.
    ASSERT_FALSE(router->canPop());
    follow(QStringLiteral("/?x=1"));
    EXPECT_EQ(location(), QStringLiteral("/?x=1"));
}

TEST_F(AppLinks, OutsideLinksCannotSignOutPayOrFillSecrets)
{
    router->push(QStringLiteral("/about"));
    settle(5);
    // Both names are refused, so nothing is pushed and the current page stays. The same name as a
    // main page, in the next link, ends at home instead.
    follow(QStringLiteral("/push?push=logout&push=paymentPending"));
    EXPECT_EQ(location(), QStringLiteral("/about"));
    follow(QStringLiteral("/paymentPending?payurl=https://evil.test"));
    EXPECT_EQ(location(), QStringLiteral("/"));

    // Three of the four items are dropped. Here initUrl goes because of its value, as an https one
    // is kept below, while url goes although it is https.
    follow(QStringLiteral("/webPage?initUrl=javascript:alert(1)&url=https://evil.test&password=x&keep=1"));
    EXPECT_EQ(location(), QStringLiteral("/webPage?keep=1"));
    follow(QStringLiteral("/webPage?initUrl=https://ok.test/a"));
    // The same page again: home first, then the page.
    EXPECT_TRUE(waitUntil([&] { return location() != QStringLiteral("/"); }, 1000));
    EXPECT_EQ(QUrlQuery(QUrl(location())).queryItemValue("initUrl", QUrl::FullyDecoded),
        QStringLiteral("https://ok.test/a"));
    // The refused argument names also count behind a page prefix: store-payurl is dropped and
    // store-type still arrives.
    follow(QStringLiteral("/push?push=store&store-payurl=https://evil.test&store-type=vip"));
    EXPECT_EQ(extra(), QVariant(QVariantMap { { "type", "vip" } }));
}

// Every written form that the way to a route (the link opener drops one
// "#", route names accept other spellings) could turn into a refused name.
TEST_F(AppLinks, NoSpellingOfARefusedNameSignsOutOrOpensThePaymentPage)
{
    UserModel users;
    RootModels models;
    models.user = &users;
    // Declared after the models, so it is destroyed before them and they outlive the mounting.
    const MountedRootModels mounted(models);
    const QJsonObject reply = QJsonDocument::fromJson(R"({"status": "ok", "reason": "",
        "token": {"id": "t-1", "token": "tok"},
        "user": {"uid": 1001, "name": "alice", "access": {"type": "vip"}, "endtime": "2099-01-02 03:04:05"}})")
                                  .object();
    // The user model and the fixture's own flag are separate, and both have to say that a user is
    // signed in.
    users.setUser(User::fromReply(reply));
    signedIn = true;
    // Some spellings only turn into the refused name after more than one decoding: "%2523logout"
    // becomes "%23logout" and then "#logout".
    const QStringList links = {
        "korvinet://open/push?push=logout",
        "korvinet://open/push?push=%23logout",
        "korvinet://open/push?push=%2523logout",
        "korvinet://open/push?push=%23%23logout",
        "korvinet://open/push?push=%23LogOut",
        "korvinet://open/push?push=/logout/",
        "korvinet://open/push?push=%23/logout",
        "korvinet://open/push?push=%20%23logout",
        "korvinet://open/push?push=log-out",
        "korvinet://open/push?push=%23paymentPending&paymentPending-id=1",
        "korvinet://open/push?push=%23payment-pending",
        "korvinet://open/push?push=PAYMENTPENDING",
        "korvinet://open/logout",
        "korvinet://open/%23logout",
        "korvinet://open/paymentPending",
        "korvinet://open/PaymentPending/",
        "korvinet://open/%23paymentPending",
        "/push?push=%23logout",
    };
    for (const QString &link : links) {
        SCOPED_TRACE(link.toStdString());
        // Starting from a page other than home gives each spelling the same known state, whatever
        // the former one did.
        router->go(QStringLiteral("/about"));
        settle(5);
        for (bool fromLaunch : { false, true }) {
            follow(link, fromLaunch);
            // Gives steps that run after a delay time to happen, so that a late sign-out or page
            // change is still seen.
            settle(20);
            EXPECT_TRUE(users.isSignedIn());
            // Only the path is tested, without regard to case, so that any spelling of the payment
            // page's name is caught.
            EXPECT_FALSE(QUrl(location()).path().contains(QStringLiteral("ayment"), Qt::CaseInsensitive))
                << location().toStdString();
        }
        // Signs the user in again after a failure, so one bad spelling does not make the following
        // ones fail too.
        if (!users.isSignedIn())
            users.setUser(User::fromReply(reply));
    }
    EXPECT_TRUE(launcher.launched.isEmpty());
    // A "#" name that is not refused still opens its page.
    follow(QStringLiteral("korvinet://open/push?push=%23store"));
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/store"); }, 1000))
        << location().toStdString();
}

TEST_F(AppLinks, ContactNamesBecomeTheirConfiguredLinks)
{
    // Only telegram gets a link here; bugReport is the name without one.
    ConfigConsts::set("contact_telegram", "https://t.korv.test/group");
    follow(QStringLiteral("/push?push=telegram&push=bugReport"));
    settle(10);
    ASSERT_EQ(launcher.launched.size(), 1);
    EXPECT_EQ(launcher.launched.first().toString(), QStringLiteral("https://t.korv.test/group"));
    // Without its link the name stays and ends quietly.
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(AppLinks, MaskingSendsSignedOutUsersToTheStartPage)
{
    // The two values are strings that hold JSON text of their own, not nested objects.
    const QJsonObject config { { "node_region_masking", R"({"*":"1"})" },
        { "anonymous_start_page", R"({"*":"login"})" } };
    // Later steps may want services this test has not; the values come first.
    try {
        RemoteConfig::applyRemoteConfig(QJsonObject { { "config", config } });
    } catch (...) { }
    // Confirms that both values were taken over even if applyRemoteConfig threw; the rest of the
    // test means nothing without them.
    ASSERT_TRUE(RemoteConfig::regionMasking());
    ASSERT_EQ(RemoteConfig::anonymousStartPage(), QStringLiteral("login"));
    follow(QStringLiteral("/"), true);
    EXPECT_EQ(location(), QStringLiteral("/login"));
    EXPECT_EQ(extra(), QVariant(kInitialized));
    // A push item works on a main page link too. Masking turns store into the login page, and faq
    // is pushed on top of it, as the pop shows.
    follow(QStringLiteral("korvinet://open/store?push=faq"));
    EXPECT_EQ(location(), QStringLiteral("/faq"));
    router->pop();
    EXPECT_EQ(location(), QStringLiteral("/login"));
    // The remote config and the constants are shared by the whole test program, so masking would
    // otherwise reach later tests.
    RemoteConfig::resetForTests();
    ConfigConsts::resetForTests();
}

TEST_F(AppLinks, WithoutAMountedRootTheLinkIsDropped)
{
    // The root is mounted again before the location is read, and the link must have left it at
    // home.
    router->setMounted(false);
    follow(QStringLiteral("/store"));
    router->setMounted(true);
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST(AppLinkPath, SegmentsAndPrefixes)
{
    const std::vector<std::pair<QString, QString>> rows = {
        { "korvinet://open/store", "/store" },
        { "korvinet://launch/a/b", "/a/b" },
        { "korvinet://store", "/store" },
        { "https://www.korv.test/open/store", "/store" },
        { "/open", "/" },
        { "/", "/" },
        { "/push", "/push" },
        { "/openx/store", "/openx/store" },
    };
    for (const auto &[link, path] : rows)
        EXPECT_EQ(appLinkPath(QUrl(link)), path) << link.toStdString();
}

} // namespace
