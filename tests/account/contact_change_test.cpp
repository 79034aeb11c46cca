/*
 * Covers changing an account's e-mail address, phone number or password against the fake service.
 * A contact change takes two steps, first sending a code to the new contact and then confirming
 * with it, and a successful confirmation ends with a refreshed user. The lower-level requests are
 * tested for the order of their checks and the text of each failure, and the flows above them for
 * their callbacks, the requests they send and the user they leave behind. The last test adds the
 * in-flight mark that a confirmation has to wait for.
 */
#include "account/contact_change.h"
#include "account/sign_in.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/verification_store.h"

namespace {
const QString kSendPath = QStringLiteral("/api/v3/users/contact/verify/send");
const QString kConfirmPath = QStringLiteral("/api/v3/users/contact/verify/confirm");
const QString kResetPath = QStringLiteral("/api/v3/users/password/reset");

QString tr(const QString &key)
{
    return LocaleModel::instance().translate(key);
}

// Expected texts are looked up by the same kind of key list as the messages under test, with the
// key for the contact type ahead of the general one.
QString first(const QStringList &keys)
{
    return LocaleModel::instance().translateFirst(keys);
}

class ContactChange : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Password and phone go into the store before signInAlice, so that the user she signs in
        // with already has the phone which the phone test compares against.
        FakeAccount *alice = FakeAccountStore::instance().account(QStringLiteral("1001"));
        alice->password = QStringLiteral("secret-1");
        alice->phone = QStringLiteral("8613800000000");
        // The wait must stay longer than the 60 ms after which the last test clears the mark, and
        // short enough for its second half to run it out.
        signInTiming() = SignInTiming { std::chrono::milliseconds(300), std::chrono::milliseconds(5) };
        signInAlice();
    }
    void TearDown() override
    {
        signInTiming() = SignInTiming {};
        AccountFixture::TearDown();
    }

    // Turns a request into one text, "<ok>" or the message of its exception, so that a table can
    // hold successes and failures in the same column. run() rethrows what the task threw.
    template <class T> QString outcome(QCoro::Task<T> task)
    {
        try {
            run(std::move(task));
            return QStringLiteral("<ok>");
        } catch (...) {
            return TracedException::textOf(std::current_exception());
        }
    }

    FakeVerificationStore &codes() { return FakeVerificationStore::instance(); }
};

TEST_F(ContactChange, ContactChecksComeInTheirOrderForBothRequests)
{
    const QString current = QStringLiteral("alice@example.invalid");
    const QString token = QString::fromLatin1(kAliceToken);
    const QString lengthMessage = first({ "email_invalid_length", "account_invalid_length" });
    const struct
    {
        const char *contact;
        // Used for sending only. The confirm request takes no repeated address, so the mismatch
        // row gets past that check there and fails on its code instead.
        const char *confirm;
        // Used for confirming only, which is why an empty or malformed code still gives "<ok>" in
        // the sending column.
        const char *code;
        const char *password;
        // Result of requestContactCode, the first step.
        QString sending;
        // Result of requestContactConfirm for the same row. Where the address passes, it still
        // fails, on the missing or wrong code.
        QString confirming;
    } cases[] = {
        { "", "", "123456", "secret-1",
            first({ "email_update_code_required_fields", "update_code_required_fields",
                "email_update_required_fields", "update_required_fields" }),
            first({ "email_update_required_fields", "update_required_fields" }) },
        { "new@example.invalid", "new@example.invalid", "", "secret-1", QStringLiteral("<ok>"),
            first({ "email_update_required_fields", "update_required_fields" }) },
        { "ne#w@example.invalid", "ne#w@example.invalid", "123456", "secret-1", tr("invalid_character"),
            tr("invalid_character") },
        { "not-an-address", "not-an-address", "123456", "secret-1", tr("email_invalid"),
            tr("email_invalid") },
        { "new@example.invalid", "other@example.invalid", "123456", "secret-1", tr("email_mismatch"),
            tr("verification_code_invalid") },
        { "a@b.c", "a@b.c", "123456", "secret-1", lengthMessage, lengthMessage },
        { "ab@c.de", "ab@c.de", "123456", "secret-1", QStringLiteral("<ok>"),
            tr("verification_code_invalid") },
        { "abcdefghijklmnopqrstuvw@exam.com", "abcdefghijklmnopqrstuvw@exam.com", "123456", "secret-1",
            QStringLiteral("<ok>"), tr("verification_code_invalid") },
        { "abcdefghijklmnopqrstuvwx@exam.com", "abcdefghijklmnopqrstuvwx@exam.com", "123456", "secret-1",
            lengthMessage, lengthMessage },
        { "alice@example.invalid", "alice@example.invalid", "123456", "secret-1", tr("email_new_same_msg"),
            tr("email_new_same_msg") },
        { "new@example.invalid", "new@example.invalid", "12a", "secret-1", QStringLiteral("<ok>"),
            tr("verification_code_invalid") },
    };
    for (const auto &c : cases) {
        const QString contact = QString::fromLatin1(c.contact);
        EXPECT_EQ(outcome(requestContactCode(api(), contact, QString::fromLatin1(c.confirm), current,
                      QStringLiteral("email"), QString::fromLatin1(c.password), token)),
            c.sending)
            << c.contact;
        EXPECT_EQ(outcome(requestContactConfirm(api(), QString::fromLatin1(c.code), contact, current,
                      QStringLiteral("email"), QString::fromLatin1(c.password), token)),
            c.confirming)
            << c.contact << " " << c.code;
    }
}

TEST_F(ContactChange, ReasonsMapByColumn)
{
    // The last argument chooses the column: true for confirming, false for sending. A reason the
    // chosen column doesn't know comes back unchanged, so "invalid code" is translated here but
    // not in the next check.
    EXPECT_EQ(contactReasonMessage(QStringLiteral("invalid code"), QStringLiteral("email"), true),
        tr("verification_code_invalid"));
    EXPECT_EQ(contactReasonMessage(QStringLiteral("invalid code"), QStringLiteral("email"), false),
        QStringLiteral("invalid code"));
    // The other way round: the timeout belongs to sending, and confirming passes it through as it
    // is.
    EXPECT_EQ(contactReasonMessage(QStringLiteral("sms server timeout"), QStringLiteral("phone"), false),
        first({ "phone_verification_server_timeout", "verification_server_timeout" }));
    EXPECT_EQ(contactReasonMessage(QStringLiteral("sms server timeout"), QStringLiteral("phone"), true),
        QStringLiteral("sms server timeout"));
    // The reason is matched in exactly this spelling, so correcting it here would test a different
    // text.
    EXPECT_EQ(contactReasonMessage(QStringLiteral("already exsited"), QStringLiteral("phone"), true),
        first({ "phone_exist", "account_exist" }));
    EXPECT_EQ(contactReasonMessage(QStringLiteral("invalid phone"), QStringLiteral("phone"), false),
        first({ "phone_not_accepted", "account_not_accepted" }));
    EXPECT_EQ(contactReasonMessage(QStringLiteral("invalid password"), QStringLiteral("email"), false),
        tr("password_invalid"));
    // A reason without a translation reaches the user word for word.
    EXPECT_EQ(contactReasonMessage(QStringLiteral("over limit"), QStringLiteral("email"), false),
        QStringLiteral("over limit"));
    // Password resets have a mapping of their own: "already exists" means here that the new
    // password equals the old one, not that an account is taken.
    EXPECT_EQ(passwordResetReasonMessage(QStringLiteral("already exists")), tr("pass_new_same_msg"));
}

TEST_F(ContactChange, AnEmailChangeEndsWithTheRefreshedUser)
{
    const QString address = QStringLiteral("new@example.invalid");
    bool sent = false;
    int completes = 0;
    // The address is given twice, as the contact and as its repetition at the end. The sent
    // callback reports success, while the completion callback only says that the request is over.
    run(sendContactCode(
        *users, address, QStringLiteral("email"), {}, [&completes] { ++completes; },
        QStringLiteral("secret-1"), [&sent] { sent = true; }, address));
    ASSERT_TRUE(sent);
    EXPECT_EQ(completes, 1);
    // Can be read only after sending, since that is when the fake service makes a code for the
    // address.
    const QString code = codes().codeFor(address);
    std::optional<User> refreshed;
    QString failure;
    run(confirmContactChange(
        *users, code, address, QStringLiteral("email"),
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); },
        [&completes] { ++completes; }, QStringLiteral("secret-1"),
        [&refreshed](const std::optional<User> &user) { refreshed = user; }));
    ASSERT_TRUE(refreshed) << failure.toStdString();
    // Both steps count into the same variable, one completion each.
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(users->user()->email, address);
    // The confirmation must let go of the mark, or the next change of the user would wait in vain.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status")));
}

TEST_F(ContactChange, APhoneChangeChecksTheStoredPhone)
{
    QString failure;
    // This is the number SetUp stored for alice, so the check fails before anything is sent, as
    // the zero count below confirms.
    run(sendContactCode(*users, QStringLiteral("8613800000000"), QStringLiteral("phone"),
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); }, {},
        QStringLiteral("secret-1"), {}));
    EXPECT_EQ(failure, tr("phone_new_same_msg"));
    EXPECT_EQ(requestsTo(kSendPath), 0);
    const QString number = QStringLiteral("8613911112222");
    // No repetition is passed for a phone number, and sending works without one.
    run(sendContactCode(*users, number, QStringLiteral("phone"), {}, {}, QStringLiteral("secret-1"), {}));
    std::optional<User> refreshed;
    run(confirmContactChange(*users, codes().codeFor(number), number, QStringLiteral("phone"), {}, {},
        QStringLiteral("secret-1"), [&refreshed](const std::optional<User> &user) { refreshed = user; }));
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(users->user()->phone, number);
}

TEST_F(ContactChange, AFailedStatusWithoutReasonIsUnexpected)
{
    codes().setChangeReason(QStringLiteral("-"));
    QString failure;
    run(sendContactCode(
        *users, QStringLiteral("new@example.invalid"), QStringLiteral("email"),
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); }, {},
        QStringLiteral("secret-1"), {}, QStringLiteral("new@example.invalid")));
    // The user sees the general text and not the "-" set above.
    EXPECT_EQ(failure, tr("unexpected_error"));
}

TEST_F(ContactChange, APasswordIsSentAsTypedAndChecked)
{
    // The rows separate the rules: "12345" is one character too short, and "ab;cdef" is long
    // enough, so its semicolon is what fails. The limit of 32 passes and 33 does not. Spaces at
    // the ends are part of the password.
    const struct
    {
        QString password;
        QString expected;
    } cases[] = {
        { QString(), first({ "pass_update_required_fields", "update_required_fields" }) },
        { QStringLiteral("12345"), tr("pass_invalid_length") },
        { QStringLiteral("ab;cdef"), tr("invalid_character") },
        { QString(33, QLatin1Char('x')), tr("pass_invalid_length") },
        { QStringLiteral("secret-1"), tr("pass_new_same_msg") },
        { QStringLiteral(" new pw "), QStringLiteral("<ok>") },
        { QString(32, QLatin1Char('y')), QStringLiteral("<ok>") },
    };
    for (const auto &c : cases) {
        // Stays "<ok>" unless the error callback replaces it, so success needs no callback of its
        // own.
        QString failure = QStringLiteral("<ok>");
        run(resetPassword(*users, [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); },
            c.password, {}, {}));
        EXPECT_EQ(failure, c.expected) << c.password.toStdString();
    }
    const auto sent = host->requestsTo(kResetPath);
    ASSERT_GE(sent.size(), 2);
    // The last two rows are the ones that succeed, so the second request from the end carries "
    // new pw ". Its spaces show that the password is not trimmed. Counting from the end leaves
    // open how many earlier rows reached the service.
    EXPECT_EQ(sent.at(sent.size() - 2).params.value("new_password").toString(), QStringLiteral(" new pw "));
}
} // namespace

namespace {
TEST_F(ContactChange, AConfirmationWaitsForAUserRefreshInFlight)
{
    const QString address = QStringLiteral("new@example.invalid");
    // Sent before the mark goes up, so a genuine code is ready for the confirmation.
    run(sendContactCode(
        *users, address, QStringLiteral("email"), {}, {}, QStringLiteral("secret-1"), {}, address));
    api().inFlight()[QStringLiteral("user_status")] = true;
    // Plays the other request finishing after 60 ms. The timer can fire because run() keeps the
    // event loop going while the confirmation waits.
    QTimer::singleShot(60, [] { ApiService::instance().inFlight()[QStringLiteral("user_status")] = false; });
    std::optional<User> refreshed;
    run(confirmContactChange(*users, codes().codeFor(address), address, QStringLiteral("email"), {}, {},
        QStringLiteral("secret-1"), [&refreshed](const std::optional<User> &user) { refreshed = user; }));
    // A refreshed user shows that the confirmation went out once the mark was cleared, and did not
    // give up.
    EXPECT_TRUE(refreshed);
    // A mark that never clears ends the wait: nothing is sent and the
    // section hears that it is done, and why.
    api().inFlight()[QStringLiteral("user_status")] = true;
    int completes = 0;
    QString failure;
    // The first half has already sent one confirmation, so the check below compares with this
    // count and not with zero.
    const qsizetype sent = requestsTo(kConfirmPath);
    run(confirmContactChange(
        *users, QStringLiteral("123456"), QStringLiteral("other@example.invalid"), QStringLiteral("email"),
        [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); },
        [&completes] { ++completes; }, QStringLiteral("secret-1"), {}));
    // Completion is reported even though nothing was sent, so a caller that shows progress can
    // stop.
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(failure, LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
    EXPECT_EQ(requestsTo(kConfirmPath), sent);
    // Nothing else would release a mark set by hand in the shared service.
    api().inFlight()[QStringLiteral("user_status")] = false;
}
} // namespace
