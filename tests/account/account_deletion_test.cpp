/*
 * Exercises account deletion from the typed confirmation word up to the failure dialog on screen.
 * The word check is called directly, while the other tests run against the fixture's fake service
 * with alice signed in. A deletion that succeeds has to clear both the user model and the stored
 * sign-in entries, and a refused one has to leave them and hand over the service's text. The last
 * test starts the whole flow on a router of its own and follows the refusal into the dialog's
 * state and its QML view.
 */
#include "account/account_deletion.h"
#include "account/pages/delete_account_dialog_state.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/router.h"
#include "platform/router_route.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/theme/app_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/qml_harness.h"

#include <QQuickItem>

#include <functional>

namespace {
using AccountDeletion = AccountFixture;

TEST(DeletionWord, MatchesTrimmedAndLowerCased)
{
    // Only white space at the ends is ignored: "  DELETE " matches, while "de lete" keeps its
    // inner space and fails. Empty input is no match either.
    const QString word = QStringLiteral("delete");
    EXPECT_TRUE(deletionWordMatches(QStringLiteral("  DELETE "), word));
    EXPECT_TRUE(deletionWordMatches(QStringLiteral("Delete"), word));
    EXPECT_FALSE(deletionWordMatches(QStringLiteral("delet"), word));
    EXPECT_FALSE(deletionWordMatches(QString(), word));
    EXPECT_FALSE(deletionWordMatches(QStringLiteral("de lete"), word));
}

TEST_F(AccountDeletion, SuccessClearsTheAccountEvenWithoutARootView)
{
    // The shown pass comes first because the fixture starts with its router bound, so
    // setRootViewShown(true) has nothing to restore there. The second pass unbinds it, and
    // deletion must still finish.
    for (const bool live : { true, false }) {
        SCOPED_TRACE(live ? "root view up" : "no root view");
        // Each pass deletes alice, so the store is emptied and she is added again with her token
        // before the next sign-in.
        FakeAccountStore::reset();
        addAlice();
        signInAlice();
        run(secureWrite(QStringLiteral("username"), QStringLiteral("alice")));
        run(secureWrite(QStringLiteral("password"), QStringLiteral("secret-1")));
        run(secureWrite(QStringLiteral("lastOid"), QStringLiteral("o-1")));
        setRootViewShown(live);
        bool done = false;
        bool failed = false;
        AccountDeletionModels models;
        models.access = access.get();
        // run() blocks until the coroutine has ended, so the flags captured by reference can be
        // read right after it.
        run(deleteAccount(
            *users, [&](std::exception_ptr) { failed = true; }, [&](bool) { done = true; }, models));
        EXPECT_TRUE(done);
        EXPECT_FALSE(failed);
        EXPECT_FALSE(users->user().has_value());
        EXPECT_EQ(users->userKind(), QStringLiteral("anonymous"));
        for (const char *key : { "user", "username", "password", "lastOid" })
            EXPECT_FALSE(run(secureRead(QString::fromLatin1(key))).has_value()) << key;
        const auto sent = host->requestsTo(QStringLiteral("/api/v3/user/delete"));
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().params.value(QStringLiteral("uid")).toString(), QStringLiteral("1001"));
        EXPECT_EQ(
            sent.last().params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    }
}

TEST_F(AccountDeletion, ARefusalKeepsTheUserAndReachesOnError)
{
    signInAlice();
    run(secureWrite(QStringLiteral("password"), QStringLiteral("secret-1")));
    FakeAccountStore::instance().setDeletionRefusal(QStringLiteral("not now"));
    std::exception_ptr error;
    bool done = false;
    run(deleteAccount(
        *users, [&](std::exception_ptr e) { error = e; }, [&](bool) { done = true; }));
    EXPECT_FALSE(done);
    // The text can only be read from an exception that exists, so a missing one ends the test
    // here.
    ASSERT_TRUE(error);
    EXPECT_EQ(TracedException::textOf(error), QStringLiteral("not now"));
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral("secret-1"));
}

// A refused deletion, run as the dialog's confirmation runs it: the failure
// dialog's title is in the theme's failure red, in its state and on screen.
TEST_F(AccountDeletion, TheFailureDialogTitleIsTheThemesRed)
{
    signInAlice();
    FakeAccountStore::instance().setDeletionRefusal(QStringLiteral("not now"));
    RootModels models;
    // The flow below is given only the router, so the fixture's models are mounted for it
    // beforehand.
    models.user = users.get();
    models.access = access.get();
    const MountedRootModels mounted(models);
    RouterRoute home;
    home.path = QStringLiteral("/");
    home.name = QStringLiteral("home");
    home.builder = [](Router &, const RouteState &) {
        return RoutePage { QStringLiteral("home"), new QObject };
    };
    Router::Options options;
    options.routes = { home };
    options.errorBuilder = home.builder;
    Router router(options);
    router.setMounted(true);
    router.start();
    router.go(QStringLiteral("/"));
    DialogHost::setRouter(&router);
    const QString title = LocaleModel::instance().translate(QStringLiteral("acc_deletion_error_title"));
    // Looks at the top entry afresh on each call, since the flow may show other dialogs first. The
    // result is null until the top one is a popup whose title is the translated failure title.
    const auto failureDialog = [&]() -> PopupDialogState * {
        RouterEntry *top = router.topEntry();
        auto *state = top && top->isDialog() ? qobject_cast<PopupDialogState *>(top->state()) : nullptr;
        return state && state->property("title").toString() == title ? state : nullptr;
    };
    spawnGuarded(deleteAccountFlow(&router));
    ASSERT_TRUE(waitUntil([&] { return failureDialog() != nullptr; }, 5000));
    PopupDialogState *state = failureDialog();
    // The literal pins the colour itself, opaque with red 244, green 67 and blue 54, so a change
    // of the theme constant fails here and not only where it is used.
    EXPECT_EQ(AppTheme::failureRed(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(state->shownTitleColor(), AppTheme::failureRed());
    {
        // The harness lives in this inner block so that its view is gone before the dialogs, whose
        // state it draws, are popped below.
        QmlHarness harness;
        auto *view = qobject_cast<QQuickItem *>(harness.create(QStringLiteral("PopupDialog"),
            { { QStringLiteral("dialogState"), QVariant::fromValue(state) } }));
        ASSERT_NE(view, nullptr) << harness.lastErrors().toStdString();
        QQuickItem *shownTitle = nullptr;
        // Walks the visual tree through childItems(). It is a std::function because the lambda has
        // to call itself.
        std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("popupTitle"))
                shownTitle = item;
            for (QQuickItem *child : item->childItems())
                look(child);
        };
        look(view);
        ASSERT_NE(shownTitle, nullptr);
        EXPECT_EQ(shownTitle->property("text").toString(), title);
        EXPECT_EQ(shownTitle->property("color").value<QColor>(), QColor::fromRgba(0xFFF44336));
    }
    EXPECT_TRUE(users->isSignedIn());
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    // The detached flow gets time to run on after its dialogs close, while the local router still
    // exists.
    settle(20);
    // The host holds a pointer to a local router, so it must be cleared before this function
    // returns.
    DialogHost::setRouter(nullptr);
}
} // namespace
