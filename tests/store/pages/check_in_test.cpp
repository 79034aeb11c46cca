/*
 * Tests the check-in button from the tap to the dialog, and the status refresh that keeps the
 * user's counters. A tap by a signed-in user fetches the remote configuration, stops with a dialog
 * if the switch is not on, and otherwise sends the check-in and shows its result or refusal.
 * Status fetches use the same path as check-ins and are told apart by a parameter. Refreshes are
 * limited to one a second, so tests that need a new one wait a little longer first. Signing in
 * already sends one status fetch, which the request counts include.
 */
#include "api/api_exception.h"
#include "store/pages/check_in_button_state.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/store/rewards_fixture.h"

namespace {
const QString kCheckIn = QStringLiteral("/api/v3/user/checkin");
const QString kConfig = QStringLiteral("/api/v3/configurations");
} // namespace

class CheckIn : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        setLanguage("en");
        // Made once the graph is built: the button reads the root view's models.
        button = std::make_unique<CheckInButtonState>();
        // The switch comes with the configuration the tap fetches.
        FakeRemoteConfig::setValue("checkin_status", "on");
        // The store a refusal leads to shows no notice of its own here.
        setRemote("shop_popup", std::nullopt);
        button->setUserModel(users.get());
    }
    // The fake configuration is static and outlives the fixture, so it is emptied here or the
    // switch would carry over into the next test.
    void TearDown() override
    {
        FakeRemoteConfig::reset();
        RewardsFixture::TearDown();
    }
    // The server's switch and its message; none: absent.
    static void setRemote(const QString &key, const std::optional<QString> &value)
    {
        // The whole set is copied, changed and written back, because an absent key is a case of
        // its own and differs from an empty value.
        QJsonObject values = FakeRemoteConfig::values();
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        FakeRemoteConfig::setValues(values);
    }
    qsizetype configFetches() const { return requestsTo(kConfig); }
    // Check-ins sent; the status fetches go to the same path with
    // "skip_checkin" set.
    qsizetype checkInsSent() const
    {
        // A request without the parameter reads as false and counts as a real check-in.
        qsizetype sent = 0;
        for (const auto &request : host->requestsTo(kCheckIn))
            sent += request.params.value("skip_checkin").toBool() ? 0 : 1;
        return sent;
    }

    // Callers start with an empty dialog list, since an old dialog would satisfy the wait. A
    // failed ASSERT leaves only this helper, not the test, so callers check the number of dialogs
    // themselves before they read one. The final pause lets work that follows the dialog finish,
    // such as opening a route or closing the overlay.
    void checkInAndWait()
    {
        button->onTap();
        ASSERT_TRUE(waitUntil([this] { return !button->busy() && !dialogs.isEmpty(); }, 3000));
        settle(30);
    }

    std::unique_ptr<CheckInButtonState> button;
};

TEST_F(CheckIn, StatusCountersTakeTheLargerCountAndOnlyIntegers)
{
    // The reply carries two counts, 2 and 3, and a limit of 5. The larger count wins, so the
    // button reads "3/5".
    FakeRewards::instance().checkIns.insert("1001", { 2, 3, 5 });
    // The new user's status comes with the sign-in.
    signInAlice();
    EXPECT_EQ(requestsTo(kCheckIn), 1);
    EXPECT_EQ(users->user()->checkedInCount, std::optional<int>(3));
    EXPECT_EQ(users->user()->checkInLimit, std::optional<int>(5));
    EXPECT_EQ(button->statusLine(), "3/5");
    EXPECT_TRUE(button->checkedIn());
    ASSERT_TRUE(UserModel::nextCheckInStatusTime());
    EXPECT_EQ(
        UserModel::nextCheckInStatusTime()->toUTC(), QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC));

    // The counts now come as strings. Had they been converted, the user would stand at 4 of 9. As
    // they are not integers, the old 3 stays.
    FakeRewards::instance().countsAsText = true;
    FakeRewards::instance().checkIns.insert("1001", { 4, 4, 9 });
    FakeRewards::instance().refetchTime = "0000-01-01 00:00:00";
    // Waits out the one-second limit. Without it the refresh would be skipped and the unchanged
    // values below would prove nothing; the request count of 2 shows that it was sent.
    settle(1100);
    run(users->runCheckInStatusRefresh());
    EXPECT_EQ(users->user()->checkedInCount, std::optional<int>(3)) << "texts are no counters";
    EXPECT_EQ(UserModel::nextCheckInStatusTime()->toUTC(), QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC))
        << "a year-0 time keeps the old one";
    EXPECT_EQ(requestsTo(kCheckIn), 2);
    EXPECT_EQ(host->requestsTo(kCheckIn).at(0).params.value("skip_checkin").toBool(), true);
}

TEST_F(CheckIn, StatusRefreshesAreThrottledAndNeedASignedInUser)
{
    run(users->runCheckInStatusRefresh());
    EXPECT_EQ(requestsTo(kCheckIn), 0) << "signed out";
    signInAlice();
    EXPECT_EQ(requestsTo(kCheckIn), 1) << "the sign-in's own";
    run(users->runCheckInStatusRefresh());
    EXPECT_EQ(requestsTo(kCheckIn), 1) << "within a second of it";
    settle(1100);
    // A QCoro task starts running when it is created, so the first refresh is under way before the
    // second is called. The second finds it in flight and the third falls within a second of it,
    // which leaves one new request for the three.
    QCoro::Task<> first = users->runCheckInStatusRefresh();
    run(users->runCheckInStatusRefresh());
    run(std::move(first));
    run(users->runCheckInStatusRefresh());
    EXPECT_EQ(requestsTo(kCheckIn), 2) << "in flight, then within a second";
    settle(1100);
    run(users->runCheckInStatusRefresh());
    EXPECT_EQ(requestsTo(kCheckIn), 3);
    // A failed refresh changes nothing and blocks nothing.
    FakeRewards::instance().dataByPath.insert(
        kCheckIn, QJsonObject { { "status", "ok" }, { "current_user_checkin_count", 1 } });
    // The error hits just the next request to this path. The prepared reply above would set the
    // count to 1 if it were delivered.
    host->addFault(FakeFault::httpStatus(500).onPath(kCheckIn).count(1));
    settle(1100);
    run(users->runCheckInStatusRefresh());
    // The in-flight mark must be cleared on failure too. If it stayed set, later refreshes would
    // be taken for duplicates and dropped.
    EXPECT_FALSE(api().inFlight().value("checkin_stat"));
}

TEST_F(CheckIn, ASuccessShowsTheCountsAndLogs)
{
    signInAlice();
    // Set by hand, so that the false read after the check-in can come only from the check-in
    // itself.
    users->setNewUser(true);
    // The user stands at 1 of 5 before the tap, so the success dialog and the status line must
    // both show 2 of 5.
    FakeRewards::instance().checkIns.insert("1001", { 1, 0, 5 });
    checkInAndWait();
    EXPECT_EQ(ads, QStringList({ "checkin" }));
    EXPECT_EQ(configFetches(), 1) << "the configuration is fetched at once";
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).title, "Checked in");
    EXPECT_EQ(dialogs.at(0).message, "Checked in 2 of 5 times.");
    EXPECT_EQ(dialogs.at(0).header, "RewardsSuccessIcon");
    EXPECT_FALSE(users->isNewUser());
    EXPECT_EQ(button->statusLine(), "2/5");
    EXPECT_EQ(openOverlays(), 0);
}

TEST_F(CheckIn, TheRemoteSwitchOffShowsItsDialogWithoutARequest)
{
    signInAlice();
    // Both an absent switch and a value other than "on" close the check-in. The configured message
    // is set in the second round and stays set from then on, so the row with the built-in text has
    // to come first.
    for (const auto &[value, remote, message] : std::vector<std::tuple<QVariant, QString, QString>> {
             { QVariant(), QString(), "Check-in is not available right now." },
             { QVariant(QStringLiteral("yes")), QStringLiteral("Back on Monday"), "Back on Monday" } }) {
        dialogs.clear();
        setRemote(
            "checkin_status", value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
        if (!remote.isEmpty())
            setRemote("checkin_off_msg", remote);
        checkInAndWait();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.at(0).title, "Check-in is closed");
        EXPECT_EQ(dialogs.at(0).message, message);
        // Counts real check-ins only, because the sign-in has already sent a status fetch to the
        // same path.
        EXPECT_EQ(checkInsSent(), 0);
        EXPECT_EQ(openOverlays(), 0);
    }
}

TEST_F(CheckIn, RefusalsByReason)
{
    signInAlice();
    struct Row
    {
        FakeRewards::CheckIns state;
        QString title;
        QString message;
        QString type;
        QVariant answer;
        QString route;
    };
    // The service's time is read as UTC and shown in local time without seconds. Converting the
    // expected text the same way makes the test independent of the machine's time zone.
    const QString next
        = QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm");
    // The rows cover a plan without check-in, a daily and a weekly limit already reached, and a
    // year-0 time, which leaves the place of the time empty. The dialog's answer picks the route:
    // true opens the store, "share" opens the share page, and an invalid answer opens nothing.
    const QList<Row> rows = {
        { { 0, 0, 5, false }, "No check-in needed", "Your plan does not include check-in rewards.",
            "not needed", true, "store" },
        { { 5, 5, 5, true, "2027-01-01 08:00:00", "daily" }, "Today's check-in is done",
            "Come back at " + next + " (5/5).", "checked in", "share", "share" },
        { { 5, 5, 5, true, "2027-01-01 08:00:00", "weekly" }, "Already checked in",
            "Next check-in from " + next + ".", "checked in", QVariant(), "" },
        { { 5, 5, 5, true, "0000-01-01 00:00:00", "daily" }, "Already checked in", "Next check-in from .",
            "checked in", QVariant(), "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title.toStdString() + " " + row.state.errorKey.toStdString());
        dialogs.clear();
        opened.clear();
        events.clear();
        // The fake presenter returns this value as the user's choice, so it must be in place
        // before the tap.
        dialogAnswer = row.answer;
        FakeRewards::instance().checkIns.insert("1001", row.state);
        checkInAndWait();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.at(0).view, "LocationUpsellDialog");
        EXPECT_EQ(dialogs.at(0).title, row.title);
        EXPECT_EQ(dialogs.at(0).message, row.message);
        EXPECT_EQ(dialogs.at(0).header, "WarningDialogIcon");
        EXPECT_EQ(dialogs.at(0).dismissLabel, "Plans");
        if (row.route.isEmpty())
            EXPECT_TRUE(opened.isEmpty());
        else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.at(0).name, row.route);
        }
        // A refusal carries counters as well, and the user takes them over: 0 in the first row, 5
        // in the others.
        EXPECT_EQ(users->user()->checkedInCount, std::optional<int>(row.state.user))
            << "the refusal's counters";
    }
}

TEST_F(CheckIn, OtherRefusalsShowTheirMessage)
{
    signInAlice();
    FakeRewards::instance().checkIns.insert("1001", { 0, 0, 5, false });
    // The exceptions go straight to the handler, past the tap and its switch check. Each leaves
    // one dialog, and the second, with a reason the button does not know, shows the service's own
    // message.
    button->onCheckInError(std::make_exception_ptr(ApiException(QJsonObject { { "reason", "not access" } })));
    button->onCheckInError(
        std::make_exception_ptr(ApiException(QJsonObject { { "reason", "odd" }, { "message", "Odd." } })));
    settle(30);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.at(1).title, "Check-in failed");
    EXPECT_EQ(dialogs.at(1).message, "Odd.");
    EXPECT_EQ(dialogs.at(1).header, "RewardsErrorIcon");
}

TEST_F(CheckIn, TwoQuickClicksSendOneCheckIn)
{
    signInAlice();
    // Set after the sign-in so that its status fetch on the same path is not slowed. The delay
    // keeps the button busy with the first check-in when the second tap comes.
    FakeRewards::instance().delayByPath.insert(kCheckIn, 200);
    button->onTap();
    button->onTap();
    ASSERT_TRUE(waitUntil([this] { return !button->busy() && !dialogs.isEmpty(); }, 3000));
    settle(30);
    EXPECT_EQ(checkInsSent(), 1);
}

TEST_F(CheckIn, SignedOutAsksForAnAccount)
{
    // The account check comes before the configuration fetch, so a guest's tap sends neither of
    // the two requests.
    button->onTap();
    settle(20);
    EXPECT_EQ(accountPrompts, 1);
    EXPECT_EQ(requestsTo(kCheckIn), 0);
    EXPECT_EQ(configFetches(), 0);
}

TEST_F(CheckIn, ARefreshFailingAfterACheckInIsNoFailure)
{
    signInAlice();
    // Scripted after the sign-in, so the error meets the user refresh that follows the check-in.
    // The check-in itself has gone through by then, and the error must neither replace its dialog
    // nor sign the user out.
    FakeAccountStore::instance().setStatusScript("1001", FakeStatusScript::ErrorEnvelope, "server busy");
    checkInAndWait();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).title, "Checked in");
    EXPECT_TRUE(users->isSignedIn());
}
