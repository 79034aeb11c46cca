/*
 * Checks the page that lists account names for this device, from the contact request through the
 * selection to the callback that receives the chosen name. The helper in the fixture builds a page
 * state and returns once the request is out and loading has ended, so the tests can read the
 * result directly. The names come from the fake account store and have to be set before the state
 * is built.
 */
#include "account/pages/recover_username_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>

namespace {
// A name with bullet characters in its middle. The page lists such a name but does not pass it on.
const QString kMasked = QStringLiteral("b\u2022\u2022b");

class RecoverUsername : public AccountFixture
{
protected:
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    // Waits for two things: a request alone could still be unanswered, and loading() alone could
    // be false before the request starts. The count covers all requests the host has recorded, so
    // a test that builds another page clears them first.
    std::unique_ptr<RecoverUsernamePageState> makePage(RecoverUsernameArgs args = {})
    {
        auto page = std::make_unique<RecoverUsernamePageState>(nullptr, std::move(args));
        page->setUserModel(users.get());
        EXPECT_TRUE(waitUntil(
            [&] { return requestsTo(QStringLiteral("/api/v3/users/contact/get")) > 0 && !page->loading(); },
            3000));
        return page;
    }
};

TEST_F(RecoverUsername, APlainNameIsHandedOnAndAMaskedOneNever)
{
    FakeAccountStore::instance().setDeviceNames({ QStringLiteral("alice"), kMasked });
    QStringList handed;
    RecoverUsernameArgs args;
    // handed is declared before the page, so the captured reference outlives the page that calls
    // it.
    args.setRecoveredCred = RouteTextCallback([&handed](const QString &name) { handed << name; });
    auto page = makePage(args);
    EXPECT_EQ(page->names(), (QStringList { QStringLiteral("alice"), kMasked }));
    EXPECT_EQ(page->selected(), QStringLiteral("alice"));
    const auto &locale = LocaleModel::instance();
    // The label depends on the selection: a plain name may use the text about filling in the
    // login, a masked one gets the bare login text.
    EXPECT_EQ(page->buttonLabel(),
        locale.translateFirst(
            { QStringLiteral("login_pre_filled_cred"), QStringLiteral("go_to_login_btn") }));
    page->finish();
    page->select(kMasked);
    EXPECT_EQ(page->buttonLabel(), locale.translate(QStringLiteral("go_to_login_btn")));
    page->finish();
    // The masked name still triggers the callback, but with an empty text.
    EXPECT_EQ(handed, (QStringList { QStringLiteral("alice"), QString() }));
    // The request carries only the common parameters.
    const auto sent = host->requestsTo(QStringLiteral("/api/v3/users/contact/get"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().transport, QStringLiteral("post"));
    EXPECT_FALSE(sent.first().params.contains(QStringLiteral("token")));
}

TEST_F(RecoverUsername, NoNamesOrAFailureShowOnlyTheEmptyText)
{
    FakeAccountStore::instance().setDeviceNames({});
    auto empty = makePage();
    EXPECT_TRUE(empty->names().isEmpty());
    EXPECT_TRUE(empty->selected().isEmpty());
    // The second argument makes the request fail although a name is set, so the empty list comes
    // from the failure.
    FakeAccountStore::instance().setDeviceNames({ QStringLiteral("alice") }, QStringLiteral("no device"));
    // Without this the first page's request would already satisfy the count in makePage().
    host->clearRequests();
    auto failed = makePage();
    EXPECT_TRUE(failed->names().isEmpty());
    EXPECT_FALSE(failed->loading());
    // Holds for both pages: neither the empty answer nor the failure opened a dialog.
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(RecoverUsername, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    FakeAccountStore::instance().setDeviceNames({ QStringLiteral("alice"), kMasked });
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            QmlWarningGuard guard;
            QmlHarness harness;
            host->clearRequests();
            auto page = makePage();
            QObject *object = harness.create(QStringLiteral("RecoverUsernamePage"),
                { { QStringLiteral("pageState"), QVariant::fromValue(page.get()) } });
            auto *item = qobject_cast<QQuickItem *>(object);
            ASSERT_NE(item, nullptr) << harness.lastErrors().toStdString();
            item->setSize(QSizeF(420, 720));
            QmlHarness::settle(40);
            EXPECT_NE(item->findChild<QObject *>(QStringLiteral("recoverToLoginButton")), nullptr);
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}
} // namespace
