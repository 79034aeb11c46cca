/*
 * Checks what happens to requests that change the user while another user request holds the
 * in-flight mark for good. The test sets that mark by hand in the shared ApiService, starts a flow
 * and waits for it to give up. Four flows are called directly from a table, and sign-up is then
 * repeated through its page state, where the busy flag and the recorded dialog show the result.
 * Request counts on the fake host prove that nothing was sent.
 */
#include "account/contact_change.h"
#include "account/pages/register_page_state.h"
#include "account/sign_in.h"
#include "account/sign_up.h"
#include "core/locale_model.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/verification_store.h"

#include <QSignalSpy>

namespace {
// Key of the in-flight mark that the flows wait on. It must be the same key the flows use, or they
// would not wait at all.
const QString kUserStatus = QStringLiteral("user_status");

class AccountRequests : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        FakeAccountStore::instance().account(QStringLiteral("1001"))->password = QStringLiteral("secret-1");
        // Short times keep each wait for the mark brief. signInTiming() refers to shared state, so
        // TearDown puts the defaults back.
        signInTiming() = SignInTiming { std::chrono::milliseconds(150), std::chrono::milliseconds(5) };
    }
    void TearDown() override
    {
        signInTiming() = SignInTiming {};
        AccountFixture::TearDown();
    }
    FakeVerificationStore &codes() { return FakeVerificationStore::instance(); }
};

// Another user request that never lets go of the mark: each flow that
// changes the user gives up after the wait, sends nothing, leaves the other
// request's mark alone and reports the failure.
TEST_F(AccountRequests, AMarkThatNeverClearsStopsEveryUserChangeBeforeItIsSent)
{
    using Start = std::function<QCoro::Task<>(UserModel &, SignUpErrorCallback, std::function<void()>)>;
    const QString fresh = QStringLiteral("fresh@example.invalid");
    // One row for each flow, with the path that must stay unused. Codes and passwords are valid
    // where a flow would otherwise have a reason of its own to fail, so the mark is what stops it.
    // Only the contact row passes the completion callback on.
    const struct
    {
        const char *name;
        const char *path;
        bool signedIn;
        Start start;
    } flows[] = {
        { "sign-up", "/api/v3/user/signup", false,
            [&](UserModel &m, SignUpErrorCallback onError, std::function<void()>) {
                return signUp(m, QStringLiteral("email"), std::nullopt, codes().issue(fresh), QString(),
                    false, QStringLiteral("secret-9"), fresh, {}, std::move(onError));
            } },
        { "password setting", "/api/v3/user/change", false,
            [&](UserModel &m, SignUpErrorCallback onError, std::function<void()>) {
                return setPasswordWithCode(m, codes().issue(QStringLiteral("alice@example.invalid")),
                    QStringLiteral("new-pass-1"), QStringLiteral("alice@example.invalid"), {},
                    std::move(onError));
            } },
        { "sign-in", "/api/v3/user/signin", false,
            [](UserModel &m, SignUpErrorCallback onError, std::function<void()>) {
                return signIn(m, QStringLiteral("alice"), QStringLiteral("secret-1"), std::nullopt, {},
                    std::move(onError));
            } },
        { "contact confirmation", "/api/v3/users/contact/verify/confirm", true,
            [](UserModel &m, SignUpErrorCallback onError, std::function<void()> onComplete) {
                return confirmContactChange(m, QStringLiteral("123456"),
                    QStringLiteral("new@example.invalid"), QStringLiteral("email"), std::move(onError),
                    std::move(onComplete), QStringLiteral("secret-1"), {});
            } },
    };
    for (const auto &flow : flows) {
        SCOPED_TRACE(flow.name);
        // Alice stays signed in once this has run, so the signed-in row comes last and the others
        // run without a user.
        if (flow.signedIn && !users->isSignedIn())
            signInAlice();
        api().inFlight()[kUserStatus] = true;
        const QString path = QString::fromLatin1(flow.path);
        // Counted before the start, so the check is on what this flow adds.
        const qsizetype before = requestsTo(path);
        // A marker that no error text equals, so a callback that never came shows up as such.
        QString failure = QStringLiteral("<none>");
        int completes = 0;
        run(flow.start(
            *users, [&failure](std::exception_ptr e) { failure = TracedException::textOf(e); },
            [&completes] { ++completes; }));
        EXPECT_EQ(requestsTo(path), before);
        // Zero holds across the rows because signInAlice refreshes with a token and doesn't use
        // this path. It also shows that no flow went on to sign in after giving up.
        EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signin")), 0);
        EXPECT_EQ(failure, LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
        // The other rows drop the completion callback, so the count says something for this one
        // alone.
        if (flow.signedIn)
            EXPECT_EQ(completes, 1);
        EXPECT_TRUE(api().inFlight().value(kUserStatus)) << "the other request's mark stays";
        // The mark is released by hand, since nothing else owns it and the next row may need to
        // sign in.
        api().inFlight()[kUserStatus] = false;
    }
}

// The sign-up page under a mark that never clears: nothing is sent, the
// page is no longer busy, and the failure dialog says why.
TEST_F(AccountRequests, TheSignUpPageLeavesItsBusyStateWithAnError)
{
    const QString name = QStringLiteral("fresh@example.invalid");
    RegisterArgs args;
    args.type = QStringLiteral("register");
    args.accType = QStringLiteral("email");
    args.name = name;
    RegisterPageState page(nullptr, args);
    page.setModels(users.get(), access.get());
    page.setAnalytics(&analytics);
    // A code the store has issued and a usable password, so that submit() gets as far as the wait.
    page.setCode(codes().issue(name));
    page.setPassword(QStringLiteral("secret-9"));
    api().inFlight()[kUserStatus] = true;
    const qsizetype shownBefore = presenter.shown.size();
    // Returns while the work is still pending: the page is busy at once and becomes free only as
    // waitUntil runs the event loop.
    page.submit();
    EXPECT_TRUE(page.busy());
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }, 5000));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/signup")), 0);
    EXPECT_FALSE(users->isSignedIn());
    // Waited for separately, because the dialog need not be up at the moment the page stops being
    // busy.
    ASSERT_TRUE(waitUntil([&] { return presenter.shown.size() > shownBefore; }, 3000));
    EXPECT_EQ(
        presenter.shown.last().title, LocaleModel::instance().translate(QStringLiteral("register_failed")));
    EXPECT_EQ(presenter.shown.last().message,
        LocaleModel::instance().translate(QStringLiteral("unexpected_error")));
    api().inFlight()[kUserStatus] = false;
}
} // namespace
