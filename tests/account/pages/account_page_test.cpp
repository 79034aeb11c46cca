#include "account/pages/account_page_state.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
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

class AccountPageView : public AccountFixture
{
protected:
    void TearDown() override
    {
        ConfigConsts::remove(QStringLiteral("acc_deletion_status"));
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    std::unique_ptr<AccountPageState> makeState()
    {
        auto state = std::make_unique<AccountPageState>(nullptr);
        state->setUserModel(users.get());
        AccountPageState::Hooks hooks;
        hooks.accountRequired = [this] { ++requiredShown; };
        hooks.confirmDelete = [](std::function<void(bool)> done) { done(true); };
        state->setHooks(hooks);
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

    int requiredShown = 0;
};

TEST_F(AccountPageView, LoadsWithoutWarningsAndShowsTheDeleteButtonOnlyWhenAllowed)
{
    signInAlice();
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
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
                QmlWarningGuard guard;
                QmlHarness harness;
                auto state = makeState();
                QQuickItem *page = load(harness, *state);
                ASSERT_NE(page, nullptr);
                QQuickItem *button = findNamed(page, QStringLiteral("delete_account_button"));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->isVisible(), allowed);
                EXPECT_NE(findNamed(page, QStringLiteral("myPlanCardPlace")), nullptr);
                EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
            }
        }
    }
    EXPECT_EQ(requiredShown, 0);
}

TEST_F(AccountPageView, KindAndNameFollowTheUser)
{
    auto state = makeState();
    settle(20);
    EXPECT_EQ(state->accountKind(), QStringLiteral("free"));
    EXPECT_EQ(state->displayName(), QString());
    signInAlice();
    settle(20);
    EXPECT_EQ(state->accountKind(), QStringLiteral("vip"));
    EXPECT_EQ(state->displayName(), QStringLiteral("alice"));
    EXPECT_TRUE(state->badgePath().contains(QStringLiteral("vip_badge")));
    std::optional<User> user = users->user();
    user->type = QStringLiteral("gold");
    user->name = QStringLiteral("8613911112222");
    users->setUser(user);
    users->notifyListeners();
    EXPECT_EQ(state->accountKind(), QStringLiteral("gold"));
    EXPECT_TRUE(state->badgePath().contains(QStringLiteral("free_badge")));
    EXPECT_EQ(state->displayName(), QStringLiteral("13911112222"));
}

TEST_F(AccountPageView, SignedOutAsksForAnAccountUnlessJustDeleted)
{
    auto state = makeState();
    settle(30);
    EXPECT_EQ(requiredShown, 1);
    state->deleteAccount();
    EXPECT_TRUE(state->justDeleted());
    state->refresh();
    settle(30);
    EXPECT_EQ(requiredShown, 1);
}
} // namespace
