/*
 * Drives openRoute() and openUpsellTarget() against the fixture's router and checks where they
 * lead: to a page with its extra, to a dialog, or to the link launcher. A name is first
 * normalised, then matched as a page or an action, and what is left over may go to the link
 * opener. Router, launcher and event log are shared by all rows of a test, so the table tests
 * bring the stack or the log back to a known state between rows. The open() and closeDialog()
 * helpers let the event loop run before they return, so a check placed after them reads a finished
 * transition.
 */
#include "account/user_model.h"
#include "api/config_consts.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"
#include "tests/shell/route_fixture.h"
#include "tests/support/mounted_root_models.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

class OpenRoute : public RouteFixture
{
protected:
    // The event loop runs for a short while after the call, so a page or dialog that it starts is
    // in place when the caller reads location(), extra() or topDialog().
    void open(const QString &name, OpenRouteOptions options = {})
    {
        openRoute(name, router.get(), options);
        settle(5);
    }
    // Answers the top dialog by closing its router entry with the value; an invalid QVariant
    // stands for a cancel. A failed ASSERT_TRUE returns from this helper only, so the calling test
    // records the failure and goes on.
    void closeDialog(const QVariant &answer)
    {
        RouterEntry *dialog = topDialog();
        ASSERT_TRUE(dialog);
        dialog->close(answer);
        settle(10);
    }
};

// Calls the function directly, without a router. A spelling that is normalised need not be a
// route: "storefront" becomes "storeFront" here, yet opening it leads to no page in
// UnknownNamesGoToTheLinkOpenerOnlyWhenAsked.
TEST(NormalizeRouteName, ExactSpellingsOnly)
{
    const std::vector<std::pair<QString, QString>> rows = {
        { "storefront", "storeFront" },
        { "store-front", "storeFront" },
        { "nodes-vip", "nodesVip" },
        { "nodesregular", "nodesRegular" },
        { "store-vip", "storeVip" },
        { "tourReset", "toursReset" },
        { "tour-reset", "toursReset" },
        { "coupon-center", "couponCenter" },
        { "repair-network", "repairNetwork" },
        // Letter case matters; unknown text comes back unchanged.
        { "Store-Vip", "Store-Vip" },
        { "STOREFRONT", "STOREFRONT" },
        { "TourReset", "TourReset" },
        { "store", "store" },
        { "", "" },
    };
    for (const auto &[given, wanted] : rows)
        EXPECT_EQ(normalizeRouteName(given), wanted) << given.toStdString();
}

// Each row starts from "/" with "/about" on top, a depth of 2, so the depth afterwards tells which
// operation ran: a push makes 3, a replace keeps 2.
TEST_F(OpenRoute, NamesPushReplaceOrGoWithParamsAsExtra)
{
    struct Row
    {
        QString name;
        // An invalid value means the caller gives no params, which lets the route name supply its
        // own.
        QVariant params;
        bool replace;
        bool go;
        QString location;
        // What the page must receive, compared as a whole, so surplus keys fail as well as missing
        // ones.
        QVariant extra;
        int depth;
    };
    constexpr int kPushed = 3;
    constexpr int kReplaced = 2;
    // A marker, not a depth: it selects the looser check at the end of the loop.
    constexpr int kStackReplaced = -1;
    const QVariantMap vip { { "type", "vip" } };
    const QVariantMap regular { { "type", "regular" } };
    const QVariantMap mine { { "coupon", "A1" } };
    // The caller's params take the place of those implied by the name and are not merged with
    // them. "store-vip" without params arrives at "/store" with type "vip", while "storevip" with
    // coupon "A1" arrives with the coupon alone.
    const Row rows[] = {
        { "store", {}, false, false, "/store", {}, kPushed },
        { "store-vip", {}, false, false, "/store", vip, kPushed },
        { "storevip", mine, false, false, "/store", mine, kPushed },
        { "nodesVip", regular, false, false, "/nodes", regular, kPushed },
        { "nodes-regular", {}, false, false, "/nodes", regular, kPushed },
        { "setting", {}, true, false, "/setting", {}, kReplaced },
        { "faq", mine, false, true, "/faq", mine, kStackReplaced },
        // "home" always replaces the whole stack.
        { "home", {}, true, false, "/", {}, kStackReplaced },
        { "luckySpin", {}, false, false, "/luckySpin", {}, kPushed },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // Going to "/" drops whatever the previous row left behind; without it the depth would
        // grow from row to row and the expected numbers would be wrong.
        router->go(QStringLiteral("/"));
        router->push(QStringLiteral("/about"));
        settle(5);
        ASSERT_EQ(depth(), 2);
        OpenRouteOptions options;
        options.params = row.params;
        options.replace = row.replace;
        options.go = row.go;
        open(row.name, options);
        EXPECT_EQ(location(), row.location);
        EXPECT_EQ(extra(), row.extra);
        // A replaced stack is only bounded from above. This rules out a page pushed on top of
        // "/about" (depth 3) but does not pin the exact size.
        if (row.depth == kStackReplaced)
            EXPECT_LE(depth(), 2);
        else
            EXPECT_EQ(depth(), row.depth);
    }
    // No row may have fallen through to the link opener, which would mean that a known name was
    // not recognised.
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(OpenRoute, UnknownNamesGoToTheLinkOpenerOnlyWhenAsked)
{
    // A case variant and "storefront" are no routes: the opener gets them,
    // cannot launch them, and its in-app try ends quietly.
    for (const QString name :
        { QStringLiteral("Store"), QStringLiteral("storefront"), QStringLiteral("init") }) {
        // Starts each name from the root, so a page opened by mistake for one name cannot pass for
        // the result of the next.
        router->go(QStringLiteral("/"));
        open(name);
        EXPECT_EQ(location(), QStringLiteral("/")) << name.toStdString();
    }
    EXPECT_TRUE(launcher.launched.isEmpty());

    open(QStringLiteral("https://example.test/a?b=1"));
    settle(10);
    // The list must be known to be non-empty before last() is called on it below, hence ASSERT and
    // not EXPECT.
    ASSERT_EQ(launcher.launched.size(), 1);
    ASSERT_FALSE(events->events.isEmpty());
    EXPECT_EQ(events->events.last().name, QStringLiteral("launch_url_route"));
    // The logged address has lost its query: "a?b=1" was opened, but only "a" is recorded.
    EXPECT_EQ(
        events->events.last().parameters.value("url").toString(), QStringLiteral("https://example.test/a"));

    OpenRouteOptions quiet;
    quiet.openUnknownAsLink = false;
    open(QStringLiteral("https://example.test/b"), quiet);
    settle(10);
    // Still 1 from the first link, as the launcher's list is not cleared in between; a second
    // launch would make it 2.
    EXPECT_EQ(launcher.launched.size(), 1);
}

// A web link has no page to put in place of the current one, so replace here means that the page
// which opened the link goes away: "/about" is closed and "/" shows again.
TEST_F(OpenRoute, ALinkWithReplaceClosesTheCurrentPage)
{
    router->push(QStringLiteral("/about"));
    settle(5);
    OpenRouteOptions options;
    options.replace = true;
    open(QStringLiteral("https://example.test/x"), options);
    settle(10);
    EXPECT_EQ(launcher.launched.size(), 1);
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(OpenRoute, WithoutAMountedContextNothingHappens)
{
    // With the context unmounted, both kinds of target are tried, a page name and a link, because
    // they leave openRoute() by different ways.
    router->setMounted(false);
    open(QStringLiteral("store"));
    open(QStringLiteral("https://example.test/"));
    settle(10);
    router->setMounted(true);
    EXPECT_EQ(location(), QStringLiteral("/"));
    EXPECT_TRUE(launcher.launched.isEmpty());
    // A null router is a separate case from an unmounted one and must be accepted without a crash.
    openRoute(QStringLiteral("store"), nullptr);
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(OpenRoute, NoticesReadTheTextsWhenTheActionRuns)
{
    struct Row
    {
        // An invalid value leaves the key unset in ConfigConsts, which differs from setting it to
        // some text.
        QVariant home;
        QVariant shop;
        QStringList paragraphs;
    };
    const Row rows[] = {
        { {}, {}, { "no_notice" } },
        { "", "", { "no_notice" } },
        { "Home news", {}, { "Home news" } },
        { {}, "Shop news", { "Shop news" } },
        { "Home news", "Shop news", { "Home news", "Shop news" } },
    };
    for (const Row &row : rows) {
        // Texts set by the previous row would otherwise still be there for a row that leaves its
        // key unset.
        ConfigConsts::resetForTests();
        if (row.home.isValid())
            ConfigConsts::set("home_popup", row.home);
        if (row.shop.isValid())
            ConfigConsts::set("shop_popup", row.shop);
        // Lets the check below expect exactly one event for each opening.
        events->events.clear();
        open(QStringLiteral("notice"));
        RouterEntry *dialog = topDialog();
        ASSERT_TRUE(dialog);
        auto *state = qobject_cast<PopupDialogState *>(dialog->state());
        ASSERT_TRUE(state);
        // The first text is the dialog's message and the others are extra paragraphs. With both
        // texts set, "Home news" is the message and "Shop news" the one extra; joined again they
        // must keep that order.
        QStringList shown { state->message() };
        shown << state->extraParagraphs();
        // The built-in texts may translate the fallback key.
        if (row.paragraphs == QStringList { "no_notice" })
            EXPECT_EQ(shown, QStringList { LocaleModel::instance().translate("no_notice") });
        else
            EXPECT_EQ(shown, row.paragraphs);
        EXPECT_EQ(eventNames(), QStringList { "show_all_notices" });
        // The dialog must go before the next row, or topDialog() could return this one with its
        // old texts.
        closeDialog(true);
    }
}

TEST_F(OpenRoute, ToursResetLogsAtOnceAndGoesHomeAfterTheRemoval)
{
    // Stores something to remove and waits for the write, so that the later absence of the key
    // proves the removal.
    ASSERT_TRUE(waitOrThrow(prefs->setString("tours", "[\"home\"]")));
    router->push(QStringLiteral("/setting"));
    settle(5);
    open(QStringLiteral("tour-reset"));
    ASSERT_TRUE(topDialog());
    auto *confirm = qobject_cast<AppDialogState *>(topDialog()->state());
    ASSERT_TRUE(confirm);
    // property() gives an invalid value for a name the object lacks, so a renamed property fails
    // here and not only in the QML.
    EXPECT_EQ(confirm->property("title").toString(), LocaleModel::instance().translate("tours_reset"));
    EXPECT_EQ(confirm->property("contentTexts").toStringList(),
        QStringList { LocaleModel::instance().translate("tours_reset_msg") });
    EXPECT_TRUE(confirm->property("contentEmphasis").toBool());
    // Cancelled: nothing changes.
    closeDialog(QVariant());
    EXPECT_TRUE(prefs->containsKey("tours"));
    EXPECT_EQ(location(), QStringLiteral("/setting"));

    // The other accepted spelling, this time confirmed.
    open(QStringLiteral("toursReset"));
    closeDialog(true);
    // Going home comes after the stored key has been removed, so once the location is "/" the key
    // can be checked without a further wait.
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/"); }, 1000));
    EXPECT_FALSE(prefs->containsKey("tours"));
    // One event for two openings: the cancelled one logs nothing.
    EXPECT_EQ(eventNames(), QStringList { "tours_reset" });
}

// The actions whose dialogs live in the feature pages go through the app's
// wiring.
TEST_F(OpenRoute, ActionsBuiltAboveTheShellOpenTheirDialogs)
{
    struct Row
    {
        const char *route;
        // Compared with the meta-object's class name, so this test needs no header from the
        // feature pages.
        const char *stateClass;
    };
    const Row rows[] = {
        { "deleteAccount", "DeleteAccountDialogState" },
        { "backup-domain", "BackupDomainDialogState" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.route);
        open(QString::fromLatin1(row.route));
        // The dialog may come later than open() returns, so its arrival is awaited and not
        // assumed.
        ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }, 2000));
        EXPECT_STREQ(topDialog()->state()->metaObject()->className(), row.stateClass);
        // A dialog left open would satisfy the wait of the next row at once and give it the wrong
        // class.
        closeDialog(QVariant());
        settle(20);
    }
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(OpenRoute, LogoutSignsOutAndClosesThePageOnlyWithReplace)
{
    UserModel users;
    RootModels models;
    models.user = &users;
    // Declared after the model it points to, so it is destroyed first and the mounted pointer does
    // not outlive the model.
    const MountedRootModels mounted(models);
    const QJsonObject reply = QJsonDocument::fromJson(R"({"status": "ok", "reason": "",
        "token": {"id": "t-1", "token": "tok"},
        "user": {"uid": 1001, "name": "alice", "access": {"type": "vip"}, "endtime": "2099-01-02 03:04:05"}})")
                                  .object();
    for (bool replace : { false, true }) {
        SCOPED_TRACE(replace);
        // Each pass ends signed out, so the user has to be set again.
        users.setUser(User::fromReply(reply));
        ASSERT_TRUE(users.isSignedIn());
        router->go(QStringLiteral("/"));
        router->push(QStringLiteral("/accountMenu"));
        OpenRouteOptions options;
        options.replace = replace;
        open(QStringLiteral("logout"), options);
        EXPECT_TRUE(waitUntil([&] { return !users.isSignedIn(); }, 1000));
        // Time for the page to close after the sign-out. The pass without replace needs it too,
        // since it checks that no such close follows.
        settle(20);
        EXPECT_EQ(location(), replace ? QStringLiteral("/") : QStringLiteral("/accountMenu"));
    }
}

// The target is a variant whose value picks the page: true opens the store and "share" the share
// page, while false, an invalid value and an unknown text do nothing. The location is read without
// settling, so the navigation has to happen within the call.
TEST_F(OpenRoute, UpsellTargets)
{
    const QVariantMap vip { { "type", "vip" } };
    openUpsellTarget(router.get(), false);
    openUpsellTarget(router.get(), QVariant());
    openUpsellTarget(router.get(), QStringLiteral("other"));
    EXPECT_EQ(location(), QStringLiteral("/"));
    openUpsellTarget(router.get(), true, vip);
    EXPECT_EQ(location(), QStringLiteral("/store"));
    // The third argument reaches the store page unchanged as its extra.
    EXPECT_EQ(extra(), QVariant(vip));
    openUpsellTarget(router.get(), QStringLiteral("share"));
    EXPECT_EQ(location(), QStringLiteral("/share"));
    router->go(QStringLiteral("/"));
    router->setMounted(false);
    openUpsellTarget(router.get(), true);
    EXPECT_EQ(location(), QStringLiteral("/")) << "nothing opens once the context is gone";
    router->setMounted(true);
}

} // namespace
