// The account menu asks for the device list when it opens for a signed-in
// user, at most once a minute.
#include "platform/clock.h"
#include "shell/pages/account_menu_page_state.h"
#include "tests/account/account_fixture.h"
#include "tests/support/mounted_root_models.h"

namespace {

// The page states below are built without arguments, so they reach the user model through the root
// models that this fixture keeps mounted.
class AccountMenuRefresh : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Has to come before users.get(), which hands out a plain pointer to the model created
        // here.
        makeModels();
        RootModels models;
        models.user = users.get();
        mountedModels = std::make_unique<MountedRootModels>(models);
    }
    void TearDown() override
    {
        // Unmounted first, as the mounted set points to a model that belongs to the base fixture.
        mountedModels.reset();
        AccountFixture::TearDown();
    }
    qsizetype statusRequests() const { return requestsTo(QStringLiteral("/api/v3/user/get")); }
    std::unique_ptr<MountedRootModels> mountedModels;
};

TEST_F(AccountMenuRefresh, OpeningAsksForTheDevicesAtMostOnceAMinute)
{
    Clock::setNowForTests(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate));
    {
        AccountMenuPageState visitor;
        settle(50);
        EXPECT_EQ(statusRequests(), 0) << "nobody signed in: nothing to ask";
    }
    addAlice();
    ASSERT_NO_FATAL_FAILURE(signInAlice());
    // Signing in may send requests of its own, so later counts are relative to this one.
    const qsizetype afterSignIn = statusRequests();
    {
        AccountMenuPageState page;
        ASSERT_TRUE(waitUntil([&] { return statusRequests() == afterSignIn + 1; }, 5000));
        // A request still running could also hold back the next page; waiting for its end leaves
        // the age of the list as the only reason.
        ASSERT_TRUE(waitUntil([&] { return !api().inFlight().value(QStringLiteral("user_status")); }, 5000));
    }
    {
        AccountMenuPageState again;
        settle(100);
        EXPECT_EQ(statusRequests(), afterSignIn + 1) << "the list is under a minute old";
    }
    // One second past the minute.
    Clock::advanceForTests(61 * 1000);
    AccountMenuPageState later;
    EXPECT_TRUE(waitUntil([&] { return statusRequests() == afterSignIn + 2; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !api().inFlight().value(QStringLiteral("user_status")); }, 5000));
}

} // namespace
