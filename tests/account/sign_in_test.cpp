/*
 * Drives the login page state against a fake account server and checks both sides of each attempt.
 * A test seeds the fake store, secure storage or prefs, builds a page, submits a name and
 * password, and then reads the requests recorded by the host, the users model, secure storage, the
 * logged events and the page's failure signal. The device limit check goes out before the sign-in
 * request, so the two are counted separately. Sign-in timing and the "user_status" mark are shared
 * state that a test changes and has to put back.
 */
#include "account/pages/login_page_state.h"
#include "account/sign_in.h"
#include "api/api_exception.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/analytics_memory_sink.h"
#include "tests/account/account_fixture.h"

#include <QSignalSpy>

namespace {
// Adds a login page with its own analytics to the account fixture. The page works on the users,
// access and prefs objects of the base fixture and does not own them.
class SignIn : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The pointer leads into the shared store, so these edits change the account the fake
        // server answers for. It is used without a null check: account 1001 has to exist once the
        // base set-up has run.
        FakeAccount *alice = FakeAccountStore::instance().account(QStringLiteral("1001"));
        alice->password = QStringLiteral("secret-1");
        alice->phone = QStringLiteral("13800000000");
        // Written through a reference to shared settings. With these values a sign-in held back by
        // a mark is still waiting after 50 ms and has given up well within the 5000 ms the tests
        // allow.
        signInTiming() = SignInTiming { std::chrono::milliseconds(300), std::chrono::milliseconds(5) };
    }
    void TearDown() override
    {
        // The page was handed raw pointers to the models and prefs, so it goes first, while the
        // base fixture still has them.
        page.reset();
        signInTiming() = SignInTiming {};
        AccountFixture::TearDown();
    }

    // Replaces any earlier page, so a reference from a previous call must not be used afterwards.
    // Stored credentials have to be written before this call, because the page picks them up while
    // it starts.
    LoginPageState &makePage(LoginArgs args = {})
    {
        page = std::make_unique<LoginPageState>(nullptr, std::move(args));
        page->setModels(users.get(), access.get());
        page->setPrefs(prefs.get());
        page->setAnalytics(&loginAnalytics);
        // Lets the work the page starts on its own run before the test types anything.
        settle(30);
        return *page;
    }

    // Submits and waits for the attempt to end.
    void submit(const QString &account, const QString &password)
    {
        // Needs a page from makePage. submitFlow is run to its end here, whereas page->submit()
        // returns while the attempt is still going on.
        page->setAccount(account);
        page->setPassword(password);
        run(page->submitFlow());
    }

    QString failureOf(const QString &account, const QString &password)
    {
        makePage();
        // Attached after the page has started and before the submit, so it records this attempt.
        QSignalSpy failed(page.get(), &LoginPageState::failed);
        submit(account, password);
        EXPECT_FALSE(page->busy());
        return failed.isEmpty() ? QStringLiteral("<none>") : failed.first().first().toString();
    }

    // Events the page logs.
    QStringList loggedEvents() const
    {
        // Names stay in the order they were logged, with repeats kept.
        QStringList names;
        for (const auto &event : loginSink->events)
            names << event.name;
        return names;
    }
    QVariantMap lastParameters(const QString &name) const
    {
        // Searches from the newest event back, so a repeated event gives its latest parameters. If
        // the name was never logged the map is empty, and a comparison with an expected value then
        // fails.
        for (auto it = loginSink->events.crbegin(); it != loginSink->events.crend(); ++it)
            if (it->name == name)
                return it->parameters;
        return {};
    }

    // Owned by loginAnalytics, and kept here as a raw pointer for reading the events. It must be
    // declared before loginAnalytics: members are initialised in declaration order, and the next
    // line reads it.
    AnalyticsMemorySink *loginSink = new AnalyticsMemorySink;
    AnalyticsService loginAnalytics { std::unique_ptr<AnalyticsSink>(loginSink) };
    std::unique_ptr<LoginPageState> page;
};

TEST_F(SignIn, TheAccountSignsInWithItsPasswordAndDevices)
{
    makePage();
    // The spaces around the name are dropped before sending and before storing; the password is
    // passed on as typed.
    submit(QStringLiteral("  alice "), QStringLiteral("secret-1"));
    ASSERT_TRUE(users->isSignedIn());
    EXPECT_EQ(users->user()->name, QStringLiteral("alice"));
    EXPECT_FALSE(page->busy());
    const auto signIns = host->requestsTo(QStringLiteral("/api/v3/user/signin"));
    // Stops the test here if the count is wrong, since first() below needs an entry.
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first().params.value(QStringLiteral("name")).toString(), QStringLiteral("alice"));
    EXPECT_EQ(signIns.first().params.value(QStringLiteral("type")).toString(), QStringLiteral("username"));
    // A plain user name travels without its typed form, and no token id is sent because no device
    // was chosen for removal.
    EXPECT_FALSE(signIns.first().params.contains(QStringLiteral("original_username")));
    EXPECT_FALSE(signIns.first().params.contains(QStringLiteral("tid")));
    // The refresh after it asked for the device list.
    const auto refreshes = host->requestsTo(QStringLiteral("/api/v3/user/get"));
    ASSERT_FALSE(refreshes.isEmpty());
    // Looks at the last refresh, as earlier ones may have been sent before the sign-in.
    EXPECT_TRUE(refreshes.last().params.value(QStringLiteral("devices")).toBool());
    EXPECT_EQ(run(secureRead(QStringLiteral("username"))), QStringLiteral("alice"));
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral("secret-1"));
    ASSERT_TRUE(loggedEvents().contains(QStringLiteral("login")));
    // The method follows the name the server returns: a plain name is "unknown".
    EXPECT_EQ(
        lastParameters(QStringLiteral("login")).value(QStringLiteral("method")), QStringLiteral("unknown"));
}

// One number takes three forms: typed as "+86 138 0000 0000", sent as "8613800000000" with the
// country code, and stored as "13800000000" without it.
TEST_F(SignIn, APhoneNumberIsSentWithItsCodeAndRememberedWithout)
{
    makePage();
    submit(QStringLiteral("+86 138 0000 0000"), QStringLiteral("secret-1"));
    ASSERT_TRUE(users->isSignedIn());
    const auto checks = host->requestsTo(QStringLiteral("/api/v3/user/check-device-limit"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(
        checks.first().params.value(QStringLiteral("name")).toString(), QStringLiteral("8613800000000"));
    EXPECT_EQ(checks.first().params.value(QStringLiteral("type")).toString(), QStringLiteral("phone"));
    // The typed text goes along untouched, plus sign and spaces included.
    EXPECT_EQ(checks.first().params.value(QStringLiteral("original_username")).toString(),
        QStringLiteral("+86 138 0000 0000"));
    EXPECT_EQ(run(secureRead(QStringLiteral("username"))), QStringLiteral("13800000000"));
    // Typing a phone number does not make the method a phone login.
    EXPECT_EQ(
        lastParameters(QStringLiteral("login")).value(QStringLiteral("method")), QStringLiteral("unknown"));
}

TEST_F(SignIn, RefusalsShowTheirMessagesAndSendWhatTheyMust)
{
    // Empty fields and forbidden characters never reach the server.
    EXPECT_EQ(failureOf(QString(), QStringLiteral("x")), requiredFieldsMessage(QStringLiteral("username")));
    EXPECT_EQ(
        failureOf(QStringLiteral("alice"), QString()), requiredFieldsMessage(QStringLiteral("username")));
    EXPECT_EQ(failureOf(QStringLiteral("al#ice"), QStringLiteral("x")),
        LocaleModel::instance().translate(QStringLiteral("invalid_character")));
    EXPECT_EQ(failureOf(QStringLiteral("alice"), QStringLiteral("a;b")),
        LocaleModel::instance().translate(QStringLiteral("invalid_character")));
    // Covers the four attempts above, since the request log carries on from page to page. It has
    // to stand before the attempts below, which do reach the server.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/check-device-limit")), 0);

    const QString credential
        = LocaleModel::instance().translate(QStringLiteral("user_account_login_credential_invalid"));
    // A wrong password and an unknown name must give the same text.
    EXPECT_EQ(failureOf(QStringLiteral("alice"), QStringLiteral("wrong")), credential);
    EXPECT_EQ(failureOf(QStringLiteral("nobody"), QStringLiteral("x")), credential);
    EXPECT_FALSE(users->isSignedIn());
}

TEST_F(SignIn, ReasonTableFollowsTheKindAndKeepsUnknownReasons)
{
    auto &locale = LocaleModel::instance();
    // Four reasons have a translated text. A reason outside the table comes back word for word,
    // and an empty one stays empty.
    const struct
    {
        const char *reason;
        QString expected;
    } cases[] = {
        { "not found email", locale.translate(QStringLiteral("user_account_login_credential_invalid")) },
        { "suspicious activity", locale.translate(QStringLiteral("login_account_suspicious_activity")) },
        { "not active user", locale.translate(QStringLiteral("login_account_inactive")) },
        { "invalid link", locale.translate(QStringLiteral("device_limit_reached")) },
        { "brand new reason", QStringLiteral("brand new reason") },
        { "", QString() },
    };
    for (const auto &c : cases) {
        // The mapping is asked with the kind "email", while the page below signs in with a user
        // name; for these reasons both must end in the same text.
        EXPECT_EQ(signInReasonMessage(QString::fromUtf8(c.reason), QStringLiteral("email")), c.expected)
            << c.reason;
        // The same reasons from the server reach the page unchanged.
        FakeAccountStore::instance().setSignInReason(QStringLiteral("alice"), QString::fromUtf8(c.reason));
        // "invalid link" from the check lists the devices: no failure, the
        // device list opens instead.
        const bool listsDevices = QByteArray(c.reason) == "invalid link";
        // False for the empty reason, whose first character is the terminating zero. That row
        // tests the mapping alone and not the page.
        if (*c.reason)
            EXPECT_EQ(failureOf(QStringLiteral("alice"), QStringLiteral("secret-1")),
                listsDevices ? QStringLiteral("<none>") : c.expected)
                << c.reason;
    }
}

TEST_F(SignIn, ADeviceLimitOpensTheDeviceListWithoutSigningIn)
{
    FakeAccount *alice = FakeAccountStore::instance().account(QStringLiteral("1001"));
    // With a limit of one, the device alice already has fills it, so the check answers with that
    // device.
    alice->deviceLimit = 1;
    // Asks for the check directly, without a page. The password comes before the name in this
    // call.
    const QVariantList devices
        = run(requestDeviceLimitCheck(api(), QStringLiteral("secret-1"), QStringLiteral("alice")));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().toMap().value(QStringLiteral("id")).toLongLong(), aliceTid);

    makePage();
    submit(QStringLiteral("alice"), QStringLiteral("secret-1"));
    EXPECT_FALSE(page->busy());
    // The attempt ends after the check: the page is idle again, yet no sign-in request went out.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 0);
    // The credentials are already remembered.
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral("secret-1"));

    // The unbind page signs in again with the device's token id.
    run(page->signIn(QString::number(aliceTid)));
    EXPECT_TRUE(users->isSignedIn());
    const auto signIns = host->requestsTo(QStringLiteral("/api/v3/user/signin"));
    // One in total, because the submit above sent none. The token id arrives as text.
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first().params.value(QStringLiteral("tid")).toString(), QString::number(aliceTid));
}

TEST_F(SignIn, ASecondPressWhileBusySendsNothing)
{
    makePage();
    // Slows the server's answer by 100 ms so that the first attempt is still open when the second
    // press comes.
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 100);
    page->setAccount(QStringLiteral("alice"));
    page->setPassword(QStringLiteral("secret-1"));
    page->submit();
    page->submit();
    EXPECT_TRUE(page->busy());
    // Waits for both conditions, as the user may be signed in a little before the page stops being
    // busy.
    ASSERT_TRUE(waitUntil([&] { return users->isSignedIn() && !page->busy(); }, 5000));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/check-device-limit")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 1);
}

TEST_F(SignIn, ASignInWaitsForARefreshInFlightInsteadOfHanging)
{
    makePage();
    // Set by hand to stand for a user refresh that has not finished.
    api().inFlight()[QStringLiteral("user_status")] = true;
    page->setAccount(QStringLiteral("alice"));
    page->setPassword(QStringLiteral("secret-1"));
    page->submit();
    // Long enough for a sign-in that ignored the mark to show up in the request log.
    settle(50);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 0);
    EXPECT_TRUE(page->busy());
    api().inFlight()[QStringLiteral("user_status")] = false;
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 5000));
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 1);
}

// A mark that never clears: the sign-in is not sent and the page leaves
// its busy state with an error.
TEST_F(SignIn, ASignInGivesUpOnAMarkThatNeverClears)
{
    makePage();
    QSignalSpy failed(page.get(), &LoginPageState::failed);
    api().inFlight()[QStringLiteral("user_status")] = true;
    page->setAccount(QStringLiteral("alice"));
    page->setPassword(QStringLiteral("secret-1"));
    page->submit();
    // Returning to idle is the only sign of the end here, as neither a request nor a signed-in
    // user is expected.
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 5000));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 0);
    EXPECT_FALSE(users->isSignedIn());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(),
        LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
    // The test set this mark itself, so it also clears it.
    api().inFlight()[QStringLiteral("user_status")] = false;
}

TEST_F(SignIn, ARememberedPasswordIsReplacedWhole)
{
    // Stored before the page exists, so that the page finds them when it starts.
    run(secureWrite(QStringLiteral("username"), QStringLiteral("alice")));
    run(secureWrite(QStringLiteral("password"), QStringLiteral("secret-1")));
    makePage();
    // The stored values are read asynchronously, so the test polls for them.
    ASSERT_TRUE(waitUntil([&] { return page->prefilledPassword(); }, 2000));
    EXPECT_EQ(page->account(), QStringLiteral("alice"));
    EXPECT_EQ(page->password(), QStringLiteral("secret-1"));
    EXPECT_EQ(page->focusTarget(), QStringLiteral("button"));
    // Ignored as long as the password is the remembered one, so a stored password cannot be shown
    // on screen.
    page->setPasswordVisible(true);
    EXPECT_FALSE(page->passwordVisible());
    // Enter and Tab leave it; the first character replaces it.
    EXPECT_FALSE(page->passwordKey(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_FALSE(page->passwordKey(Qt::Key_Tab, QStringLiteral("\t")));
    // True means the page has handled the key itself: "secret-1" becomes "z", not "secret-1z".
    // False leaves the key to the input field.
    EXPECT_TRUE(page->passwordKey(Qt::Key_Z, QStringLiteral("z")));
    EXPECT_EQ(page->password(), QStringLiteral("z"));
    EXPECT_FALSE(page->prefilledPassword());
    // The password is now an ordinary typed one, so further keys are no longer taken over.
    EXPECT_FALSE(page->passwordKey(Qt::Key_Y, QStringLiteral("y")));
}

// The name in secure storage decides. Going from "someone-else" to "alice" takes the count from 3
// to 0; "alice" after "alice" leaves it at 3.
TEST_F(SignIn, ThePopUpCountResetsOnlyForAnotherName)
{
    run(secureWrite(QStringLiteral("username"), QStringLiteral("someone-else")));
    run(prefs->setInt(QStringLiteral("homeNoticePopupCount"), 3));
    makePage();
    submit(QStringLiteral("alice"), QStringLiteral("secret-1"));
    settle(30);
    EXPECT_EQ(prefs->getInt(QStringLiteral("homeNoticePopupCount")), 0);
    run(prefs->setInt(QStringLiteral("homeNoticePopupCount"), 3));
    // Signs out so that the same page can sign in again; by now the stored name is "alice".
    run(users->logout(true));
    submit(QStringLiteral("alice"), QStringLiteral("secret-1"));
    settle(30);
    EXPECT_EQ(prefs->getInt(QStringLiteral("homeNoticePopupCount")), 3);
}
} // namespace

TEST_F(SignIn, PasswordRecoveryForAPlainUserNameAsksWithACloseIconAndContinue)
{
    makePage();
    page->setAccount(QStringLiteral("  custom-name "));
    // Counted first, so that messages shown earlier do not matter.
    const qsizetype before = presenter.shown.size();
    page->openPasswordRecovery();
    // The call returns before the message is up, so the event loop gets time to show it.
    settle(60);
    ASSERT_EQ(presenter.shown.size(), before + 1);
    const DialogPresenter::Message &asked = presenter.shown.last();
    EXPECT_EQ(asked.title, LocaleModel::instance().translate(QStringLiteral("pass_recovery")));
    EXPECT_EQ(asked.message,
        LocaleModel::instance().translate(QStringLiteral("pass_recovery_custom_username_msg")));
    // The continue text sits on the dismiss button, and the close icon has to be there in addition
    // to it.
    EXPECT_EQ(asked.dismissLabel, LocaleModel::instance().translate(QStringLiteral("continue_btn")));
    EXPECT_TRUE(asked.closeIcon);
}
