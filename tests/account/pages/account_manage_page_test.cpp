/*
 * Drives the three sections of the account page, e-mail, phone and password, against the fake
 * account and verification stores. A test opens a section with `toggleEditing`, fills it, runs
 * `sendCodeFlow` where a code is needed and then `confirmFlow`, and reads the outcome from the
 * section, its signals and the stores. A second `toggleEditing` cancels. Timings, remote
 * configuration, app id and language are shared by the whole process, so the fixture puts them
 * back after each test.
 */
#include "account/pages/account_manage_page_state.h"
#include "account/sign_in.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/verification_store.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {
// Expected texts come from the same model the page uses, so the checks compare keys rather than
// fixed wording.
QString tr(const char *key)
{
    return LocaleModel::instance().translate(QString::fromLatin1(key));
}

class AccountManage : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        FakeAccount *alice = FakeAccountStore::instance().account(QStringLiteral("1001"));
        // The tests type this as the current password when they ask for a code.
        alice->password = QStringLiteral("secret-1");
        alice->phone = QStringLiteral("8613800000000");
        // Both timing objects are process-wide and are shortened here so that the flows finish
        // quickly; `TearDown` restores the defaults.
        signInTiming() = SignInTiming { std::chrono::milliseconds(300), std::chrono::milliseconds(5) };
        ManageSectionState::timing().tick = std::chrono::milliseconds(5);
        // Signing in comes before the page is built, so the page finds a user and has no reason to
        // ask for an account.
        signInAlice();
        page = std::make_unique<AccountManagePageState>(nullptr);
        page->setUserModel(users.get());
        page->setAccountRequired([this] { ++requiredShown; });
        settle(10);
    }
    void TearDown() override
    {
        // The page goes first, because it was given a bare pointer to the user model and a
        // callback into this fixture.
        page.reset();
        ManageSectionState::timing() = {};
        signInTiming() = SignInTiming {};
        setDeviceRegionForTests(std::nullopt);
        ConfigConsts::remove(QStringLiteral("phone_countries"));
        ConfigConsts::remove(QStringLiteral("default_iso_code"));
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    FakeVerificationStore &codes() { return FakeVerificationStore::instance(); }

    std::unique_ptr<AccountManagePageState> page;
    int requiredShown = 0;
};

TEST_F(AccountManage, LoadsWithoutWarningsWithEverySectionOpen)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            // Created before the harness so that warnings raised while the page is being built
            // count as well.
            QmlWarningGuard guard;
            QmlHarness harness;
            AccountManagePageState state(nullptr);
            state.setUserModel(users.get());
            QObject *object = harness.create(QStringLiteral("AccountManagePage"),
                { { QStringLiteral("pageState"), QVariant::fromValue(&state) } });
            auto *item = qobject_cast<QQuickItem *>(object);
            ASSERT_NE(item, nullptr) << harness.lastErrors().toStdString();
            item->setSize(QSizeF(420, 900));
            // The item needs a size and a place in the window before its layout can be exercised.
            item->setParentItem(harness.window()->contentItem());
            QmlHarness::settle(40);
            // Opening the sections brings their forms into play; the wait after it gives the
            // bindings time to run before the warnings are read.
            state.email()->toggleEditing();
            state.phone()->toggleEditing();
            state.passwordSection()->toggleEditing();
            QmlHarness::settle(40);
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
    // Counts the fixture's own page; the states made in the loop have no such callback.
    EXPECT_EQ(requiredShown, 0);
}

TEST_F(AccountManage, ASignedOutUserIsAskedForAnAccount)
{
    users->setUser(std::nullopt);
    // A second state with its own counter, built after the sign-out, keeps the fixture page's
    // callback out of the result.
    AccountManagePageState state(nullptr);
    state.setUserModel(users.get());
    int asked = 0;
    state.setAccountRequired([&asked] { ++asked; });
    settle(20);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(state.email()->currentValue(), tr("not_applicable"));
    EXPECT_EQ(state.phone()->currentValue(), tr("not_applicable"));
    // The mask is a fixed text, shown even when there is no user and so no password to hide.
    EXPECT_EQ(state.passwordSection()->currentValue(), QStringLiteral("***********"));
}

TEST_F(AccountManage, AnEmailChangeShowsTheNewAddressAndRemembersTheName)
{
    ChangeEmailPageState &email = *page->email();
    email.toggleEditing();
    EXPECT_TRUE(email.editing());
    // An empty field that was just opened is not yet an error.
    EXPECT_TRUE(email.newEmailError().isEmpty());
    email.setNewEmail(QStringLiteral(" new@example.invalid"));
    // The field judges the text as typed; the request trims it.
    EXPECT_EQ(email.newEmailError(), tr("email_invalid"));
    email.setNewEmail(QStringLiteral("new@example.invalid"));
    // The trailing space is enough for a mismatch, as the two fields are compared as typed.
    email.setConfirmEmail(QStringLiteral("new@example.invalid "));
    EXPECT_EQ(email.confirmError(), tr("email_mismatch"));
    email.setConfirmEmail(QStringLiteral("new@example.invalid"));
    email.setPassword(QStringLiteral("secret-1"));
    run(email.sendCodeFlow());
    EXPECT_TRUE(email.codeSent());
    EXPECT_FALSE(email.busy());
    EXPECT_GT(email.countdown(), 0);
    // The two extra letters must not stay in the field. What remains is six characters long and
    // still the right code, since the confirmation below succeeds with it.
    email.setCode(codes().codeFor(QStringLiteral("new@example.invalid")) + QStringLiteral("ab"));
    EXPECT_EQ(email.code().size(), 6);
    // The spy has to exist before the flow runs, because it records nothing emitted earlier.
    QSignalSpy done(&email, &ManageSectionState::succeeded);
    run(email.confirmFlow());
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(email.editing());
    EXPECT_TRUE(email.newEmail().isEmpty());
    EXPECT_EQ(email.currentValue(), QStringLiteral("new@example.invalid"));
    settle(20);
    // The stored user name is the account's name, not the new address. The wait before it leaves
    // time for the write to finish.
    EXPECT_EQ(run(secureRead(QStringLiteral("username"))), QStringLiteral("alice"));
}

TEST_F(AccountManage, APhoneChangeKeepsTheCountryOnCancel)
{
    ChangePhonePageState &phone = *page->phone();
    phone.toggleEditing();
    phone.phoneField()->chooseCountry(QStringLiteral("CN"));
    phone.phoneField()->textEdited(QStringLiteral("13911112222"), 11);
    // The contact is the country's calling code followed by the typed digits, without a plus sign:
    // 86 and 13911112222 give 8613911112222. The code is looked up under the same text.
    EXPECT_EQ(phone.contact(), QStringLiteral("8613911112222"));
    phone.setPassword(QStringLiteral("secret-1"));
    run(phone.sendCodeFlow());
    ASSERT_TRUE(phone.codeSent());
    phone.setCode(codes().codeFor(QStringLiteral("8613911112222")));
    run(phone.confirmFlow());
    EXPECT_EQ(users->user()->phone, QStringLiteral("8613911112222"));
    EXPECT_EQ(phone.currentValue(), QStringLiteral("8613911112222"));
    phone.toggleEditing();
    phone.phoneField()->textEdited(QStringLiteral("139"), 3);
    // This second toggle cancels: the typed 139 is dropped, so there is no contact, while the
    // chosen country stays for the next time.
    phone.toggleEditing();
    EXPECT_FALSE(phone.contact());
    EXPECT_EQ(phone.phoneValue().isoCode, QStringLiteral("CN"));
}

TEST_F(AccountManage, ThePhoneStartsInTheRemoteOrSystemCountryWhenAllowed)
{
    setDeviceRegionForTests(QStringLiteral("FR"));
    // The device region FR is not in this list, so the first entry is expected instead, in upper
    // case.
    ConfigConsts::set(QStringLiteral("phone_countries"), QStringLiteral("us|gb"));
    EXPECT_EQ(firstPhoneValue(configuredPhoneCountries()).isoCode, QStringLiteral("US"));
    ConfigConsts::remove(QStringLiteral("phone_countries"));
    // Without a configured list, neither the remote hk nor the region FR is taken; the phone
    // starts in CN.
    ConfigConsts::set(QStringLiteral("default_iso_code"), QStringLiteral("hk"));
    EXPECT_EQ(firstPhoneValue(configuredPhoneCountries()).isoCode, QStringLiteral("CN"));
}

TEST_F(AccountManage, APasswordChangeIsStoredBeforeTheSectionCloses)
{
    ChangePasswordPageState &section = *page->passwordSection();
    section.toggleEditing();
    // The spaces belong to the password. They must reach both the secure storage and the service
    // untrimmed, unlike those around an e-mail address.
    section.setNewPassword(QStringLiteral(" fresh pw "));
    QSignalSpy done(&section, &ManageSectionState::succeeded);
    run(section.confirmFlow());
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(section.editing());
    // Read with no wait after the flow, so the write must be done by the time the flow ends.
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral(" fresh pw "));
    EXPECT_EQ(
        FakeAccountStore::instance().account(QStringLiteral("1001"))->password, QStringLiteral(" fresh pw "));
    // The same password again is refused with its own text.
    section.toggleEditing();
    // The account already has this password by now, so the service refuses it. The section stays
    // open for another try.
    section.setNewPassword(QStringLiteral(" fresh pw "));
    QSignalSpy failed(&section, &ManageSectionState::failed);
    run(section.confirmFlow());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(), tr("pass_new_same_msg"));
    EXPECT_TRUE(section.editing());
}

TEST_F(AccountManage, OverLimitKeepsTheCountdownAndOtherFailuresClearIt)
{
    ChangeEmailPageState &email = *page->email();
    email.toggleEditing();
    email.setNewEmail(QStringLiteral("new@example.invalid"));
    email.setConfirmEmail(QStringLiteral("new@example.invalid"));
    email.setPassword(QStringLiteral("secret-1"));
    // Replaces the fixture's 5 ms tick, so the countdown hardly moves while it is being checked.
    ManageSectionState::timing().tick = std::chrono::milliseconds(1000);
    codes().setChangeReason(QStringLiteral("over limit"));
    QSignalSpy failed(&email, &ManageSectionState::failed);
    run(email.sendCodeFlow());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.last().first().toString(), tr("code_over_limit"));
    // Being over the limit leaves the countdown running, so the user still has to wait before
    // asking again.
    EXPECT_GT(email.countdown(), 0);
    codes().setChangeReason(QStringLiteral("sms server timeout"));
    // The flow is started directly while the first countdown is still above zero. This other
    // failure sets it to zero, and the label offers to resend.
    run(email.sendCodeFlow());
    EXPECT_EQ(email.countdown(), 0);
    EXPECT_EQ(email.resendLabel(), tr("code_resend"));
}

TEST_F(AccountManage, AnOverLimitConfirmationShowsTheOverLimitText)
{
    ChangeEmailPageState &email = *page->email();
    ChangePhonePageState &phone = *page->phone();
    struct Case
    {
        const char *name;
        // Held through the base type, so both sections go through the same steps; what differs
        // between them sits in `fill`.
        ManageSectionState *section;
        std::function<void()> fill;
    };
    const Case cases[] = {
        { "e-mail", &email,
            [&] {
                email.setNewEmail(QStringLiteral("new@example.invalid"));
                email.setConfirmEmail(QStringLiteral("new@example.invalid"));
            } },
        { "phone", &phone,
            [&] {
                phone.phoneField()->chooseCountry(QStringLiteral("CN"));
                phone.phoneField()->textEdited(QStringLiteral("13911112222"), 11);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reason applies to sending as well as to confirming. It is cleared here so that the
        // code goes out, and set again just before the confirmation.
        codes().setChangeReason(QString());
        c.section->toggleEditing();
        c.fill();
        c.section->setPassword(QStringLiteral("secret-1"));
        run(c.section->sendCodeFlow());
        ASSERT_TRUE(c.section->codeSent());
        // Not the code that was sent, yet the over-limit text is expected, not one about a wrong
        // code.
        c.section->setCode(QStringLiteral("000000"));
        codes().setChangeReason(QStringLiteral("over limit"));
        QSignalSpy failed(c.section, &ManageSectionState::failed);
        run(c.section->confirmFlow());
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.last().first().toString(), tr("code_over_limit"));
        EXPECT_GT(c.section->countdown(), 0);
        // Cancels the section, as a failed confirmation does not close it.
        c.section->toggleEditing();
    }
    codes().setChangeReason(QString());
}

TEST_F(AccountManage, EnterWhileBusyDoesNothingAndCancelEmptiesTheForm)
{
    ChangeEmailPageState &email = *page->email();
    email.toggleEditing();
    email.setNewEmail(QStringLiteral("new@example.invalid"));
    email.setConfirmEmail(QStringLiteral("new@example.invalid"));
    email.setPassword(QStringLiteral("secret-1"));
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 0);
    // Delays the sending path by 150 ms. The checks made after 20 ms therefore fall while the
    // request is still under way.
    host->addFault([] {
        FakeFault fault = FakeFault::delay(150);
        fault.path = QStringLiteral("/api/v3/users/contact/verify/send");
        return fault;
    }());
    // Starts the sending and returns at once, whereas `run(email.sendCodeFlow())` would wait for
    // its end.
    email.sendCode();
    settle(20);
    ASSERT_TRUE(email.busy());
    EXPECT_TRUE(email.sendLoading());
    // Enter during a running request must not send a second one; the count at the end shows it.
    email.buttonKey(Qt::Key_Return, QStringLiteral("\r"), QStringLiteral("send"));
    email.toggleEditing(); // cancel
    EXPECT_FALSE(email.busy());
    EXPECT_FALSE(email.sendLoading());
    EXPECT_FALSE(email.editing());
    EXPECT_TRUE(email.newEmail().isEmpty());
    EXPECT_TRUE(email.password().isEmpty());
    // Cancelling empties the form at once but does not recall the request, whose late answer still
    // marks the code as sent. Waiting for it means the count below is taken after the request has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return email.codeSent(); }, 3000));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/users/contact/verify/send")), 1);
}
} // namespace
