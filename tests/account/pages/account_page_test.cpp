/*
 * Opens the account page through the app's router and checks what it shows for different users,
 * when it asks for an account and how a deletion ends. `StoreShell` stands in for the app's shell
 * and passes each dialog to a handler in the fixture, which notes its name and answers it in the
 * user's place. `openPage` yields the page's state, and `load` builds the view on top of it where
 * the items themselves matter. The state belongs to the router, so a view has to be gone before
 * its page is popped.
 */
#include "account/pages/account_page_state.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/store_shell.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
// Searches depth first, the root included, and returns the first match or null. Hidden items are
// visited too, so a test can tell a hidden button from a missing one.
QQuickItem *findNamed(QObject *root, const QString &name)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// The page opened by name on the app's routes, its dialogs the real ones on
// the root navigator: the account-required one is counted and left open, the
// deletion is confirmed and its result dialogs closed.
class AccountPageView : public AccountFixture
{
protected:
    void SetUp() override
    {
        // Comes first, because the models handed to the shell below are created by the base
        // fixture.
        AccountFixture::SetUp();
        RootModels models;
        models.user = users.get();
        models.access = access.get();
        shell = std::make_unique<StoreShell>(
            models, [this] { return users && users->isSignedIn(); }, opened, closedPages);
        // An empty optional leaves the dialog open and a value closes it with that result.
        // `QVariant(true)` confirms the deletion, while a blank `QVariant` closes a dialog without
        // a choice.
        shell->onDialog = [this](RouterEntry &entry) -> std::optional<QVariant> {
            dialogs << entry.view();
            if (entry.view() == QLatin1String("AccountRequiredDialog")) {
                ++requiredShown;
                return std::nullopt;
            }
            if (entry.view() == QLatin1String("DeleteAccountDialog"))
                return QVariant(true);
            if (entry.view() == QLatin1String("LoadingOverlayView"))
                return std::nullopt;
            return QVariant();
        };
    }
    void TearDown() override
    {
        // Lets pending work run out while the shell still exists. The shell then goes before the
        // base fixture, since it holds bare pointers to that fixture's models.
        settle(20);
        shell.reset();
        ConfigConsts::remove(QStringLiteral("acc_deletion_status"));
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    // The page as a link opens it; the router owns it.
    AccountPageState *openPage()
    {
        auto *state = shell->open<AccountPageState>(QStringLiteral("account"));
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the callers repeat the check with ASSERT_NE.
        EXPECT_NE(state, nullptr);
        return state;
    }

    QQuickItem *load(QmlHarness &harness, AccountPageState &state)
    {
        QObject *object = harness.create(
            QStringLiteral("AccountPage"), { { QStringLiteral("pageState"), QVariant::fromValue(&state) } });
        auto *item = qobject_cast<QQuickItem *>(object);
        EXPECT_NE(item, nullptr) << harness.lastErrors().toStdString();
        if (item) {
            item->setSize(QSizeF(420, 760));
            item->setParentItem(harness.window()->contentItem());
        }
        QmlHarness::settle(60);
        return item;
    }

    QList<ShellPage> opened;
    int closedPages = 0;
    std::unique_ptr<StoreShell> shell;
    QStringList dialogs;
    int requiredShown = 0;
};

TEST_F(AccountPageView, LoadsWithoutWarningsAndShowsTheDeleteButtonOnlyWhenAllowed)
{
    signInAlice();
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            // Two apps, two languages and two deletion settings make eight pages, each opened
            // after its settings are in place.
            for (const bool allowed : { false, true }) {
                SCOPED_TRACE(std::string(app) + " " + lang);
                AppValues::setAppId(QString::fromLatin1(app));
                LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
                resetBrandTheme();
                if (allowed)
                    ConfigConsts::set(QStringLiteral("acc_deletion_status"),
                        QStringLiteral(R"({"status": "true", "macos": "all"})"));
                else
                    ConfigConsts::remove(QStringLiteral("acc_deletion_status"));
                AccountPageState *state = openPage();
                ASSERT_NE(state, nullptr);
                {
                    // The inner block ends the harness, and the view with it, before the pop below
                    // removes the state the view is bound to.
                    QmlWarningGuard guard;
                    QmlHarness harness;
                    QQuickItem *page = load(harness, *state);
                    ASSERT_NE(page, nullptr);
                    QQuickItem *button = findNamed(page, QStringLiteral("delete_account_button"));
                    // The button has to exist in both cases; the setting decides whether it is
                    // visible.
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(button->isVisible(), allowed);
                    EXPECT_NE(findNamed(page, QStringLiteral("myPlanCardPlace")), nullptr);
                    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
                }
                // The page leaves once its view is gone.
                shell->router().pop();
            }
        }
    }
    EXPECT_EQ(requiredShown, 0);
}

TEST_F(AccountPageView, KindAndNameFollowTheUser)
{
    AccountPageState *state = openPage();
    ASSERT_NE(state, nullptr);
    settle(20);
    // Without a user the kind falls back to free and the name is empty.
    EXPECT_EQ(state->accountKind(), QStringLiteral("free"));
    EXPECT_EQ(state->displayName(), QString());
    signInAlice();
    settle(20);
    EXPECT_EQ(state->accountKind(), QStringLiteral("vip"));
    EXPECT_EQ(state->displayName(), QStringLiteral("alice"));
    EXPECT_TRUE(state->badgePath().contains(QStringLiteral("vip_badge")));
    // This is a copy, so the changes below reach the page through `setUser` and the notification.
    std::optional<User> user = users->user();
    user->type = QStringLiteral("gold");
    // A name that is a phone number is shown without its calling code: 8613911112222 becomes
    // 13911112222.
    user->name = QStringLiteral("8613911112222");
    users->setUser(user);
    users->notifyListeners();
    // Checked with no wait, so the page must follow the notification at once. The kind is passed
    // on as gold although the badge is the free one.
    EXPECT_EQ(state->accountKind(), QStringLiteral("gold"));
    EXPECT_TRUE(state->badgePath().contains(QStringLiteral("free_badge")));
    EXPECT_EQ(state->displayName(), QStringLiteral("13911112222"));
}

TEST_F(AccountPageView, SignedOutAsksForAnAccountOnce)
{
    AccountPageState *state = openPage();
    ASSERT_NE(state, nullptr);
    settle(30);
    EXPECT_EQ(requiredShown, 1);
    EXPECT_EQ(shell->openDialogs(QStringLiteral("AccountRequiredDialog")), 1);
    // The first dialog is still open at this point, and a refresh must not put a second one on top
    // of it.
    state->refresh();
    settle(30);
    EXPECT_EQ(requiredShown, 1);
}

// A confirmed deletion signs the user out at the service; the page that
// asked for it asks for no account after that.
TEST_F(AccountPageView, AConfirmedDeletionAsksForNoAccountAfter)
{
    signInAlice();
    AccountPageState *state = openPage();
    ASSERT_NE(state, nullptr);
    settle(30);
    // The flow ends at home, which closes the page: its changes are watched.
    bool justDeleted = false;
    // The flag stays true once it has been seen, even if the state changes again or is destroyed.
    // With the state as its context, the connection ends together with it.
    QObject::connect(state, &AccountPageState::changed, state,
        [state, &justDeleted] { justDeleted = justDeleted || state->justDeleted(); });
    state->deleteAccount();
    EXPECT_TRUE(waitUntil([&] { return justDeleted; }, 3000));
    // The page may be closed from here on, so the checks below no longer touch `state`.
    EXPECT_TRUE(waitUntil([this] { return !users->isSignedIn(); }, 5000));
    // Gives a wrongly raised account dialog time to appear; without the wait the zero below could
    // be read too early.
    settle(60);
    EXPECT_GT(requestsTo(QStringLiteral("/api/v3/user/delete")), 0);
    EXPECT_TRUE(dialogs.contains(QStringLiteral("DeleteAccountDialog")));
    EXPECT_EQ(requiredShown, 0) << dialogs.join(',').toStdString();
}
} // namespace
