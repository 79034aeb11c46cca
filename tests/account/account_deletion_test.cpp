#include "account/account_deletion.h"
#include "core/secure_storage.h"
#include "tests/account/account_fixture.h"

namespace {
using AccountDeletion = AccountFixture;

TEST(DeletionWord, MatchesTrimmedAndLowerCased)
{
    const QString word = QStringLiteral("delete");
    EXPECT_TRUE(deletionWordMatches(QStringLiteral("  DELETE "), word));
    EXPECT_TRUE(deletionWordMatches(QStringLiteral("Delete"), word));
    EXPECT_FALSE(deletionWordMatches(QStringLiteral("delet"), word));
    EXPECT_FALSE(deletionWordMatches(QString(), word));
    EXPECT_FALSE(deletionWordMatches(QStringLiteral("de lete"), word));
}

TEST_F(AccountDeletion, SuccessClearsTheAccountEvenWithoutARootView)
{
    for (const bool live : { true, false }) {
        SCOPED_TRACE(live ? "root view up" : "no root view");
        FakeAccountStore::reset();
        addAlice();
        signInAlice();
        run(secureWrite(QStringLiteral("username"), QStringLiteral("alice")));
        run(secureWrite(QStringLiteral("password"), QStringLiteral("secret-1")));
        run(secureWrite(QStringLiteral("lastOid"), QStringLiteral("o-1")));
        contextLive = live;
        bool done = false;
        bool failed = false;
        AccountDeletionModels models;
        models.access = access.get();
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
    ASSERT_TRUE(error);
    EXPECT_EQ(TracedException::textOf(error), QStringLiteral("not now"));
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral("secret-1"));
}
} // namespace
