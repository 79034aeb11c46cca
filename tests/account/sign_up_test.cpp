/*
 * Checks verification codes, sign-up and setting a password by code against a fake server. The
 * request functions return tasks that throw on failure, while sendVerificationCode, signUp and
 * setPasswordWithCode work on the users model and report through callbacks. Codes come from the
 * fake verification store, which can also be told to refuse with a given reason, and the host's
 * request log shows what was really sent. Sign-in timing, captcha images, install values and the
 * "user_status" mark are shared, so they are reset between tests or by the code under test.
 */
#include "account/sign_in.h"
#include "account/sign_up.h"
#include "account/verification_code.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/verification_store.h"

namespace {
const QString kSignUpCodePath = QStringLiteral("/api/v3/send_verification/signup");
// Codes for the mode "pass_set" are requested here; "register" and unknown modes use the sign-up
// path.
const QString kResetCodePath = QStringLiteral("/api/v3/send_verification/password_reset");
const QString kSignUpPath = QStringLiteral("/api/v3/user/signup");
const QString kChangePath = QStringLiteral("/api/v3/user/change");

// Looks the text up when called, so expected values follow the current locale instead of fixed
// wording.
QString tr(const char *key)
{
    return LocaleModel::instance().translate(QString::fromLatin1(key));
}

// The order of the keys matters: they run from the most specific, such as
// "register_account_exist", to the most general, such as "account_exist".
QString first(const QStringList &keys)
{
    return LocaleModel::instance().translateFirst(keys);
}

// Adds alice's credentials and the clearing of shared values to the account fixture, and offers a
// way to compare failures as text.
class SignUp : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        FakeAccount *alice = FakeAccountStore::instance().account(QStringLiteral("1001"));
        alice->password = QStringLiteral("secret-1");
        // Stored with the country code, because that is the form in which a password request names
        // the account.
        alice->phone = QStringLiteral("8613800000000");
        signInTiming() = SignInTiming { std::chrono::milliseconds(300), std::chrono::milliseconds(5) };
    }
    void TearDown() override
    {
        signInTiming() = SignInTiming {};
        // These images outlive a single test. Leftovers would break the test that expects exactly
        // one entry.
        captchaImages().clear();
        // Empties the install values, so that the long ones set by the parameter test do not end
        // up in later sign-ups.
        AppValues::setInstallSource(QString());
        AppValues::setInstallChannel(QString());
        AccountFixture::TearDown();
    }

    // The message a request fails with ("<ok>" when it succeeds).
    template <class T> QString outcome(QCoro::Task<T> task)
    {
        // Running the task rethrows its exception here, and every kind is caught and turned into
        // its text. The result of a successful task is dropped, so tests that need the value call
        // run directly.
        try {
            // A task can be moved but not copied.
            run(std::move(task));
            return QStringLiteral("<ok>");
        } catch (...) {
            return TracedException::textOf(std::current_exception());
        }
    }

    FakeVerificationStore &codes() { return FakeVerificationStore::instance(); }
};

TEST_F(SignUp, CodeRequestChecksComeBeforeAnyRequestAndInTheirOrder)
{
    // The rows pin the order of the checks. "abc" is too short as well, but as an e-mail it is
    // refused for its form. An empty name is invalid rather than too short. "ab#cdef" has a
    // permitted length of 7 and fails on its character. The lengths 5 and 33 lie just outside the
    // permitted 6 to 32.
    const struct
    {
        const char *method; // "" none
        const char *mode;
        const char *name;
        QString expected;
    } cases[] = {
        { "email", "register", "abc",
            first({ "register_account_invalid", "email_invalid", "account_invalid" }) },
        { "username", "register", "",
            first({ "register_account_invalid", "username_invalid", "account_invalid" }) },
        { "username", "register", "ab#cdef", tr("invalid_character") },
        { "username", "register", "abcde",
            first(
                { "register_account_invalid_length", "username_invalid_length", "account_invalid_length" }) },
        { "username", "register", "abcdefghijklmnopqrstuvwxyz0123456",
            first(
                { "register_account_invalid_length", "username_invalid_length", "account_invalid_length" }) },
        { "", "pass_set", "abcde",
            first(
                { "pass_set_account_invalid_length", "username_invalid_length", "account_invalid_length" }) },
    };
    for (const auto &c : cases) {
        // An empty method in the table becomes "no method", which leaves the kind to be worked out
        // from the name: "abcde" then gets the user name texts.
        const std::optional<QString> method
            = *c.method ? std::optional(QString::fromLatin1(c.method)) : std::nullopt;
        EXPECT_EQ(outcome(requestVerificationCode(
                      api(), method, false, QString::fromLatin1(c.mode), QString::fromLatin1(c.name))),
            c.expected)
            << c.name;
    }
    // Adds up both paths, so a request sent to either one fails the test. It is checked before the
    // two valid requests below are sent.
    EXPECT_EQ(requestsTo(kSignUpCodePath) + requestsTo(kResetCodePath), 0);
    // 6 and 32 characters pass.
    EXPECT_EQ(outcome(requestVerificationCode(api(), QStringLiteral("username"), false,
                  QStringLiteral("register"), QStringLiteral("abcdef"))),
        QStringLiteral("<ok>"));
    // Tests the upper limit of 32 characters and an unknown mode in one call.
    EXPECT_EQ(outcome(requestVerificationCode(api(), QStringLiteral("username"), false,
                  QStringLiteral("other"), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"))),
        QStringLiteral("<ok>"));
    // An unknown mode is a sign-up.
    EXPECT_EQ(requestsTo(kSignUpCodePath), 2);
}

// With "pass_set" the name "138 0000 0000" is recognised as a phone number, loses its spaces and
// gains 86 in front. With "register" the name goes out as given, even though the method is
// "phone".
TEST_F(SignUp, PhoneNamesArePrefixedOnlyForPasswordSetting)
{
    run(requestVerificationCode(
        api(), std::nullopt, false, QStringLiteral("pass_set"), QStringLiteral("138 0000 0000")));
    const auto reset = host->requestsTo(kResetCodePath);
    ASSERT_EQ(reset.size(), 1);
    // The cleaned number is the name, while the typed text with its spaces travels next to it as
    // the original name.
    EXPECT_EQ(reset.first().params.value("name").toString(), QStringLiteral("8613800000000"));
    EXPECT_EQ(reset.first().params.value("type").toString(), QStringLiteral("phone"));
    EXPECT_EQ(reset.first().params.value("original_username").toString(), QStringLiteral("138 0000 0000"));
    EXPECT_FALSE(reset.first().params.value("resend").toBool());

    run(requestVerificationCode(
        api(), QStringLiteral("phone"), true, QStringLiteral("register"), QStringLiteral("8613911112222")));
    const auto signUp = host->requestsTo(kSignUpCodePath);
    ASSERT_EQ(signUp.size(), 1);
    EXPECT_EQ(signUp.first().params.value("name").toString(), QStringLiteral("8613911112222"));
    // Nothing was changed in this name, so no original is sent.
    EXPECT_FALSE(signUp.first().params.contains("original_username"));
    EXPECT_TRUE(signUp.first().params.value("resend").toBool());
}

TEST_F(SignUp, CodeReasonsMapByTheirGroupsAndOthersPassThrough)
{
    // Both spellings of the "already" reason lead to the same text. The keys for "invalid email"
    // are the last three of those for "suspicious activity", which therefore falls back to the
    // same wording. "over limit" is passed on as it is, and a bare "-" becomes the general error.
    const struct
    {
        const char *reason;
        QString expected;
    } cases[] = {
        { "already exsited", first({ "register_account_exist", "username_exist", "account_exist" }) },
        { "already exists", first({ "register_account_exist", "username_exist", "account_exist" }) },
        { "not found username",
            first({ "register_account_not_found", "username_not_found", "account_not_found" }) },
        { "not found contact",
            first({ "register_account_contact_not_found", "username_contact_not_found",
                "account_contact_not_found" }) },
        { "suspicious activity",
            first({ "register_account_suspicious_activity", "username_suspicious_activity",
                "account_suspicious_activity", "register_account_not_accepted", "username_not_accepted",
                "account_not_accepted" }) },
        { "invalid email",
            first({ "register_account_not_accepted", "username_not_accepted", "account_not_accepted" }) },
        { "sms server timeout",
            first({ "register_verification_server_timeout", "username_verification_server_timeout",
                "verification_server_timeout" }) },
        { "over limit", QStringLiteral("over limit") },
        { "-", tr("unexpected_error") },
    };
    for (const auto &c : cases) {
        // Holds until the next row replaces it.
        codes().setSendReason(QString::fromLatin1(c.reason));
        QString message = QStringLiteral("<none>");
        // The success callback is left empty. A refusal arrives through the failure callback, not
        // as an exception out of run.
        run(sendVerificationCode(*users, QStringLiteral("new-user-1"), QStringLiteral("register"),
            QStringLiteral("username"), false, {},
            [&message](std::exception_ptr e) { message = TracedException::textOf(e); }));
        EXPECT_EQ(message, c.expected) << c.reason;
    }
}

// Captcha images are kept in a map by account name, with its capitals unchanged. A resend for the
// same name overwrites the entry.
TEST_F(SignUp, ACaptchaIsKeptUnderTheNameAsGivenAndReplaced)
{
    std::optional<QJsonObject> reply;
    run(sendVerificationCode(*users, QStringLiteral("Fresh-Name"), QStringLiteral("register"),
        QStringLiteral("username"), false, [&reply](const QJsonObject &data) { reply = data; }, {}));
    // The optional is filled by the success callback alone, so this also proves that the request
    // went through.
    ASSERT_TRUE(reply);
    const QString firstImage = captchaImages().value(QStringLiteral("Fresh-Name"));
    EXPECT_FALSE(firstImage.isEmpty());
    EXPECT_EQ(firstImage, reply->value("base64_verification_image").toString());
    // Sent without callbacks: the image has to be stored whether or not anyone listens.
    run(sendVerificationCode(*users, QStringLiteral("Fresh-Name"), QStringLiteral("register"),
        QStringLiteral("username"), true, {}, {}));
    EXPECT_NE(captchaImages().value(QStringLiteral("Fresh-Name")), firstImage);
    // Still one entry, so the new image took the place of the old one and was not filed under
    // another spelling.
    EXPECT_EQ(captchaImages().size(), 1);
}

TEST_F(SignUp, SuggestionsMayBeMissingOrFail)
{
    EXPECT_EQ(run(requestUsernameSuggestions(api())).size(), 2);
    // A reply without suggestions counts as an empty list, not as a failure.
    codes().setSuggestionsAbsent(true);
    EXPECT_TRUE(run(requestUsernameSuggestions(api())).isEmpty());
    // Suggestions are still switched off at this point, and the refusal must come through all the
    // same.
    codes().setSuggestionReason(QStringLiteral("busy now"));
    EXPECT_EQ(outcome(requestUsernameSuggestions(api())), QStringLiteral("busy now"));
}

TEST_F(SignUp, SignUpChecksSendNothing)
{
    const QString required = first({ "email_register_required_fields", "register_required_fields" });
    const QString nameLength
        = first({ "register_account_invalid_length", "email_invalid_length", "account_invalid_length" });
    const struct
    {
        const char *name;
        const char *code;
        const char *password;
        const char *referral;
        QString expected;
    } cases[] = {
        { "new@example.invalid", "", "secret-9", "", required },
        { "", "123456", "secret-9", "", required },
        { "new@example.invalid", "123456", "secret-9", "a;b", tr("invalid_character") },
        { "a@b.c", "123456", "secret-9", "", nameLength },
        { "new@example.invalid", "123456", "short", "", tr("pass_invalid_length") },
        { "new@example.invalid", "12ab", "secret-9", "", tr("verification_code_invalid") },
        // A code is digits only, as on the other code forms: no sign.
        { "new@example.invalid", "-12345", "secret-9", "", tr("verification_code_invalid") },
        { "new@example.invalid", "+12345", "secret-9", "", tr("verification_code_invalid") },
    };
    // The call takes its texts in another order than the table: code, referral, password, then
    // name.
    for (const auto &c : cases)
        EXPECT_EQ(outcome(requestSignUp(api(), QStringLiteral("email"), std::nullopt,
                      QString::fromLatin1(c.code), QString::fromLatin1(c.referral), true,
                      QString::fromLatin1(c.password), QString::fromLatin1(c.name))),
            c.expected)
            << c.name << " " << c.code;
    // One refused row that still reached the server would show up here.
    EXPECT_EQ(requestsTo(kSignUpPath), 0);
}

TEST_F(SignUp, SignUpParametersFollowTheTable)
{
    // Both install values are 250 characters long, so that the cut to 200 can be seen.
    AppValues::setInstallSource(QString(250, QLatin1Char('s')));
    AppValues::setInstallChannel(QString(250, QLatin1Char('c')));
    const QString name = QStringLiteral("new@example.invalid");
    // The code has to be issued for this very name, or the fake server would refuse the sign-up.
    const QString code = codes().issue(name);
    // No channel is given, so the install channel is used. The referral holds only spaces and
    // counts as absent, while the password keeps its outer spaces because they are part of it.
    run(requestSignUp(api(), QStringLiteral("email"), std::nullopt, code, QStringLiteral("   "), false,
        QStringLiteral(" pass word "), name, QStringLiteral("203.0.113.7")));
    const auto sent = host->requestsTo(kSignUpPath);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject &p = sent.first().params;
    EXPECT_FALSE(p.contains("invitation_code"));
    // Declining the newsletter leaves the field out instead of sending 0; accepting sends 1.
    EXPECT_FALSE(p.contains("newsletter"));
    EXPECT_EQ(p.value("src").toString(), QString(200, QLatin1Char('s')));
    EXPECT_EQ(p.value("signupChannel").toString(), QString(200, QLatin1Char('c')));
    EXPECT_EQ(p.value("password").toString(), QStringLiteral(" pass word "));
    EXPECT_EQ(p.value("type").toString(), QStringLiteral("email"));
    EXPECT_EQ(p.value("ip").toString(), QStringLiteral("203.0.113.7"));
    EXPECT_TRUE(p.contains("country_code"));

    const QString other = QStringLiteral("other@example.invalid");
    const QString otherCode = codes().issue(other);
    // A channel given in the call wins over the install channel, which is still set from above.
    // The referral " REF1 " is trimmed to "REF1".
    run(requestSignUp(api(), QStringLiteral("email"), QStringLiteral("store"), otherCode,
        QStringLiteral(" REF1 "), true, QStringLiteral("secret-9"), other));
    const QJsonObject &q = host->requestsTo(kSignUpPath).last().params;
    EXPECT_EQ(q.value("invitation_code").toString(), QStringLiteral("REF1"));
    EXPECT_EQ(q.value("newsletter").toInt(), 1);
    EXPECT_EQ(q.value("signupChannel").toString(), QStringLiteral("store"));
}

TEST_F(SignUp, SignUpReasonsMapAndOthersPassThrough)
{
    // Reasons in the table get a translated text, and "something else" comes back unchanged.
    const struct
    {
        const char *reason;
        QString expected;
    } cases[] = {
        { "not found source", tr("referral_code_invalid") },
        { "invalid code", tr("verification_code_invalid") },
        { "already exsited", first({ "register_account_exist", "phone_exist", "account_exist" }) },
        { "expired code", tr("verification_code_expired") },
        { "over limit users", tr("device_registration_limit_reached") },
        { "something else", QStringLiteral("something else") },
    };
    for (const auto &c : cases) {
        // Each reason is tried twice: on the mapping alone, and as the server's answer to a real
        // sign-up, which must fail with the same text.
        EXPECT_EQ(signUpReasonMessage(QString::fromLatin1(c.reason), QStringLiteral("phone")), c.expected)
            << c.reason;
        codes().setSubmitReason(QString::fromLatin1(c.reason));
        EXPECT_EQ(
            outcome(requestSignUp(api(), QStringLiteral("phone"), std::nullopt, QStringLiteral("123456"),
                QString(), true, QStringLiteral("secret-9"), QStringLiteral("8613911112222"))),
            c.expected);
    }
    // Setting a password has its own mapping, whose keys start with "pass_set" instead of
    // "register".
    EXPECT_EQ(passwordSetReasonMessage(QStringLiteral("not found phone"), QStringLiteral("phone")),
        first({ "pass_set_account_not_found", "phone_not_found", "account_not_found" }));
    // The keys for an inactive account are followed by those for an unknown one, so a missing
    // translation falls back to the "not found" texts.
    EXPECT_EQ(passwordSetReasonMessage(QStringLiteral("not active user"), QStringLiteral("email")),
        first({ "pass_set_account_inactive", "email_inactive", "account_inactive",
            "pass_set_account_not_found", "email_not_found", "account_not_found" }));
}

// Goes the whole way: request a code, read it from the fake store, sign up with it, and end up
// signed in without a separate sign-in call.
TEST_F(SignUp, ASignUpEndsSignedInAsANewUserThatNeverPurchased)
{
    const QString name = QStringLiteral("fresh@example.invalid");
    run(sendVerificationCode(
        *users, name, QStringLiteral("register"), QStringLiteral("email"), false, {}, {}));
    // Stands in for the user reading the message; the store keeps the code under the name it was
    // sent to.
    const QString code = codes().codeFor(name);
    ASSERT_EQ(code.size(), 6);
    std::optional<User> done;
    QString failure;
    run(signUp(
        *users, QStringLiteral("email"), std::nullopt, code, QString(), true, QStringLiteral("secret-9"),
        name, [&done](const std::optional<User> &user) { done = user; },
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); }));
    // True only if the success callback ran and was given a user. Otherwise the failure text is
    // printed.
    ASSERT_TRUE(done) << failure.toStdString();
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_EQ(users->user()->name, name);
    EXPECT_TRUE(users->isNewUser());
    EXPECT_TRUE(users->userNeverPurchased());
    // The sign-up has to release the mark when it is done, or the next request that waits for it
    // would be held up.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status")));
}

TEST_F(SignUp, AWrongCodeFailsAndClearsTheMark)
{
    const QString name = QStringLiteral("fresh@example.invalid");
    // Gives the name a valid code, so the sign-up fails because the code differs and not because
    // none was requested.
    codes().issue(name);
    QString failure;
    run(signUp(*users, QStringLiteral("email"), std::nullopt, QStringLiteral("000001"), QString(), true,
        QStringLiteral("secret-9"), name, {},
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); }));
    EXPECT_EQ(failure, tr("verification_code_invalid"));
    // The mark must be released after a failure as well. A mark left behind would block later
    // attempts until they give up.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status")));
    EXPECT_FALSE(users->isSignedIn());
}

TEST_F(SignUp, ASignUpWaitsForAUserRefreshInFlight)
{
    const QString name = QStringLiteral("fresh@example.invalid");
    const QString code = codes().issue(name);
    // Pretends that a user refresh is under way before the sign-up starts.
    api().inFlight()[QStringLiteral("user_status")] = true;
    // What had left by the time the other request let go of the mark.
    qsizetype sentWhileHeld = -1;
    // Fires inside the event loop that run keeps going, while the sign-up is waiting. It counts
    // the requests first and then frees the mark; the other way round, the count would say nothing
    // about the wait.
    QTimer::singleShot(60, [&] {
        sentWhileHeld = requestsTo(kSignUpPath) + requestsTo(QStringLiteral("/api/v3/user/signin"));
        ApiService::instance().inFlight()[QStringLiteral("user_status")] = false;
    });
    std::optional<User> done;
    run(signUp(*users, QStringLiteral("email"), std::nullopt, code, QString(), true,
        QStringLiteral("secret-9"), name, [&done](const std::optional<User> &user) { done = user; }, {}));
    // The starting value of -1 would remain if the timer had never fired, so 0 proves both that it
    // ran and that nothing had been sent by then.
    EXPECT_EQ(sentWhileHeld, 0);
    EXPECT_TRUE(done);
    // Waiting must not lead to a second attempt.
    EXPECT_EQ(requestsTo(kSignUpPath), 1);
}

// The name is typed as "13800000000" in both steps and sent as "8613800000000" in both, so the
// code and the password change refer to the same account.
TEST_F(SignUp, APhoneAccountSetsItsPasswordWithACodeAndSignsIn)
{
    run(sendVerificationCode(
        *users, QStringLiteral("13800000000"), QStringLiteral("pass_set"), std::nullopt, false, {}, {}));
    // The code is filed under the number as sent, so looking it up by the typed form would miss
    // it.
    const QString code = codes().codeFor(QStringLiteral("8613800000000"));
    ASSERT_FALSE(code.isEmpty());
    std::optional<User> done;
    QString failure;
    // Takes the name as typed and adds the country code itself. It also signs in, which is how the
    // callback receives a user.
    run(setPasswordWithCode(
        *users, code, QStringLiteral("new-pass-1"), QStringLiteral("13800000000"),
        [&done](const std::optional<User> &user) { done = user; },
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); }));
    ASSERT_TRUE(done) << failure.toStdString();
    const auto sent = host->requestsTo(kChangePath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().params.value("name").toString(), QStringLiteral("8613800000000"));
    EXPECT_EQ(sent.first().params.value("type").toString(), QStringLiteral("phone"));
    EXPECT_EQ(sent.first().params.value("original_username").toString(), QStringLiteral("13800000000"));
    // Reads the account in the fake store to show that the server side really took the new
    // password.
    EXPECT_EQ(
        FakeAccountStore::instance().account(QStringLiteral("1001"))->password, QStringLiteral("new-pass-1"));
    // Setting a password signs in an existing account, unlike a sign-up, which marks the user as
    // new.
    EXPECT_FALSE(users->isNewUser());
    // An e-mail name carries no original name.
    codes().issue(QStringLiteral("alice@example.invalid"));
    run(setPasswordWithCode(*users, codes().codeFor(QStringLiteral("alice@example.invalid")),
        QStringLiteral("new-pass-2"), QStringLiteral("alice@example.invalid"), {}, {}));
    // Looks at the last change request, because the one for the phone number is still in the log.
    EXPECT_FALSE(host->requestsTo(kChangePath).last().params.contains("original_username"));
}
} // namespace
