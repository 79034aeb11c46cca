/*
 * Runs the guest trial offer from the home page against a fake service, a simulated tunnel and an
 * in-memory analytics sink. A test sets the switches, the stored "guest" flag and the user, starts
 * the offer's coroutine with spawnGuarded(), and then plays the user by closing the dialogs. Each
 * dialog announces itself through dialogShown, which is logged as "which:message"; answerNext()
 * waits for the next entry, answers the dialog and returns the entry for comparison. The
 * configuration is fetched again during an offer, so a switch has to be set both in the client and
 * in the fake service.
 */
#include "account/user_model.h"
#include "api/api_service.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/secure_storage.h"
#include "platform/analytics_memory_sink.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/guest_mode_offer.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/root_models.h"
#include "tests/core/keychain_doubles.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/node_endpoints.h"
#include "tests/shell/network/bring_up_fixture.h"
#include "tests/support/seen_ad_placements.h"

#include <QSignalSpy>

namespace {

// The home page's trial offer over a fake host and a simulated tunnel; the
// dialogs it opens are answered by the test.
class GuestOffer : public BringUpFixture
{
protected:
    // The service instances are registered before the home page is built, so the page and its
    // offer find the test versions. The keychain is scripted and the current host is the fake one,
    // which keeps the test off the real system store and network.
    void SetUp() override
    {
        BringUpFixture::SetUp();
        agree();
        FakeAccountStore::reset();
        FakeRemoteConfig::reset();
        FakeNodes::reset();
        ServiceRegistry::instance().registerInstance(new SecureStorage(std::make_shared<ScriptedKeychain>()));
        ServiceRegistry::instance().registerInstance<ApiService>(new ApiService());
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // The pointer has to be taken before the sink is moved into the service, which owns it
        // from then on.
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        vpn = new VpnModel;
        vpn->setHelperModeForTests(true);
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        activeHosts() << fake.hosts().at(0)->httpBase();
        setCurrentHost(fake.hosts().at(0)->httpBase());
        setAppContextReady(true);
        seenAds = std::make_unique<SeenAdPlacements>(ads);
        home = new HomePageState(root->router(), root.get());
        // No public address look-up: the node list goes out at once.
        rootModels().nodes->setIpLookups({});
        offer = &GuestModeOffer::of(*home);
        QObject::connect(offer, &GuestModeOffer::dialogShown, offer,
            [this](const QString &which, const QString &message) { shown << which + ':' + message; });
    }
    void TearDown() override
    {
        FakeRemoteConfig::reset();
        FakeNodes::reset();
        BringUpFixture::TearDown();
        // Released after the base teardown, so the simulated tunnel stays plugged in while the
        // rest is taken down.
        tunnel.reset();
    }
    // The switches as the client holds them and as the next fetch serves them.
    void setSwitch(const char *key, const char *value, const char *served = nullptr)
    {
        // Without a third argument the fetch confirms the value already held. With "on" held and
        // "off" served, the client begins with the switch on and learns during the offer that it
        // is off.
        ConfigConsts::set(QString::fromLatin1(key), QString::fromLatin1(value));
        FakeRemoteConfig::setValue(QString::fromLatin1(key), QString::fromLatin1(served ? served : value));
    }
    // The flag in the preferences records that the device has had its trial. The write is awaited
    // so that an offer started next already sees it.
    void markUsed() { waitOrThrow(prefs->setBool(QStringLiteral("guest"), true)); }
    bool used() const { return prefs->getBool(QStringLiteral("guest")).value_or(false); }
    void makeGuestWithTime()
    {
        User guest;
        guest.token = QStringLiteral("guest-token-0");
        guest.uid = QStringLiteral("20000");
        // An hour ahead, so the guest still has time left for the whole test.
        guest.endTime = QDateTime::currentDateTime().addSecs(3600);
        rootModels().user->setUser(guest);
    }
    // Waits for the next dialog of the offer and closes it with the answer.
    QString answerNext(const QVariant &answer, int before)
    {
        // The log entry alone is not enough, since the dialog must also be open before it can be
        // closed. "before" is the log's size prior to the action, so it is also the index of the
        // entry awaited: with 0 the first dialog is meant. A timeout returns a text that matches
        // no expectation, which fails the comparison without reading past the list.
        if (!waitUntil([&] { return shown.size() > before && DialogHost::instance().openCount() > 0; }, 8000))
            return QStringLiteral("<none>");
        settle(10);
        popDialogState(dialogs().last(), answer);
        settle(10);
        return shown.at(before);
    }
    int guestEvents(int value) const
    {
        int n = 0;
        // Adds 1 for each match. A missing "value" reads as 0, so guestEvents(1) counts only the
        // events that carry a 1.
        for (const auto &event : events->events)
            n += event.name == QLatin1String("guest_mode")
                && event.parameters.value("value").toInt() == value;
        return n;
    }

    std::unique_ptr<SimulatedTunnelHost> tunnel;
    AnalyticsMemorySink *events = nullptr;
    VpnModel *vpn = nullptr;
    HomePageState *home = nullptr;
    GuestModeOffer *offer = nullptr;
    QStringList shown;
    // Declared before seenAds, which refers to it, and therefore destroyed after it.
    QStringList ads;
    std::unique_ptr<SeenAdPlacements> seenAds;
};

} // namespace

TEST_F(GuestOffer, TheOfferFollowsTheSwitchesTheDeviceAndTheCaller)
{
    struct Case
    {
        // The switch as the client holds it when the offer starts.
        const char *status;
        const char *served; // what the fetch on an "on" switch brings
        // Allows a further trial on a device that has already had one.
        const char *repeat;
        bool used;
        bool guest;
        // True when the offer comes from the connect button, where a guest is asked for an account
        // and not shown the status.
        bool fromConnect;
        const char *expected;
    };
    // With the switch on, an unused device gets the sheet. A used one gets it only if repeats are
    // on; otherwise a guest sees the status and anyone else the account dialog. With the switch
    // off the sheet is out of reach, and a guest sees the status only if repeats are off and the
    // call is not from the connect button. "1" and "true" count as on.
    const Case cases[] = {
        { "off", "off", "off", false, false, false, "required" },
        { "off", "off", "off", false, true, false, "status" },
        { "off", "off", "off", false, true, true, "required" },
        { "off", "off", "on", false, true, false, "required" },
        { "on", "on", "off", false, false, false, "sheet" },
        { "on", "on", "off", true, true, false, "status" },
        { "on", "on", "off", true, false, false, "required" },
        { "on", "on", "on", true, true, false, "sheet" },
        { "1", "true", "off", false, false, true, "sheet" },
        // Turned off since the last fetch: the fresh configuration decides.
        { "on", "off", "off", false, true, false, "status" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + "/" + c.served + " repeat " + c.repeat + (c.used ? " used" : "")
            + (c.guest ? " guest" : "") + (c.fromConnect ? " connect" : ""));
        // A recent fetch would let the offer skip its own, and the row would then be decided by
        // what the client holds instead of what is served.
        ApiService::instance().clearFetchTimes();
        ApiService::instance().inFlight().clear();
        setSwitch("guest_mode_status", c.status, c.served);
        setSwitch("guest_mode_repeat_status", c.repeat);
        // Flag and user are both cleared before the row sets its own, so no row inherits them from
        // the last.
        waitOrThrow(prefs->remove(QStringLiteral("guest")));
        if (c.used)
            markUsed();
        rootModels().user->setUser(std::nullopt);
        if (c.guest)
            makeGuestWithTime();
        const int before = shown.size();
        spawnGuarded(offer->offerGuestMode(c.fromConnect));
        // Only the part before the first colon is compared, as the message does not matter here.
        EXPECT_EQ(answerNext(QVariant(), before).section(':', 0, 0), QString::fromLatin1(c.expected));
        closeDialogs();
        EXPECT_FALSE(accountRequiredOpen());
    }
}

TEST_F(GuestOffer, TheTrialFromTheSheetMakesAGuestAndRemembersTheDevice)
{
    setSwitch("guest_mode_status", "on");
    ConfigConsts::set(QStringLiteral("guest_mode_success_msg"), QStringLiteral("Welcome aboard"));
    // Served as well as set, because the fetch during the offer would otherwise decide the text
    // alone.
    FakeRemoteConfig::setValue(QStringLiteral("guest_mode_success_msg"), QStringLiteral("Welcome aboard"));
    spawnGuarded(offer->offerGuestMode(false));
    // The answer "guest" is what the sheet gives when the trial is chosen; any later dialog comes
    // from the trial itself.
    EXPECT_EQ(answerNext(QStringLiteral("guest"), 0), QStringLiteral("sheet:"));
    EXPECT_EQ(answerNext(QVariant(true), 1), QStringLiteral("success:Welcome aboard"));
    UserModel *users = rootModels().user;
    ASSERT_TRUE(users->user().has_value());
    EXPECT_EQ(users->user()->token, QStringLiteral("guest-token-1"));
    EXPECT_EQ(users->userKind(), QStringLiteral("guest"));
    // A guest has a user and a token but does not count as signed in.
    EXPECT_FALSE(users->isSignedIn());
    // The flag is written asynchronously, so it may trail the success dialog.
    EXPECT_TRUE(waitUntil([&] { return used(); }, 2000));
    EXPECT_EQ(offer->guestOverlay(), nullptr);
    EXPECT_EQ(guestEvents(1), 1);
    EXPECT_EQ(ads, QStringList { QStringLiteral("guest") });
    EXPECT_TRUE(waitUntil([] { return FakeNodes::requestCount() > 0; }, 4000));

    // The device has had its trial: a guest with time now sees the status.
    const int before = shown.size();
    // The first offer has left both conditions for this: the flag is stored and the user is a
    // guest with time left.
    spawnGuarded(offer->offerGuestMode(false));
    EXPECT_EQ(answerNext(QVariant(), before),
        QStringLiteral("status:") + LocaleModel::instance().translate("guest_status_msg"));
}

TEST_F(GuestOffer, FromTheConnectButtonTheTrialLoadsTheNodesAndShowsNoSuccessDialog)
{
    setSwitch("guest_mode_status", "on");
    spawnGuarded(offer->offerGuestMode(true));
    EXPECT_EQ(answerNext(QStringLiteral("guest"), 0), QStringLiteral("sheet:"));
    // Both conditions together mark the end of the trial on this path, where no success dialog
    // exists to wait for.
    ASSERT_TRUE(waitUntil([&] { return used() && !offer->guestOverlay(); }, 8000));
    // The overlay went only after the node list had been loaded.
    EXPECT_GT(FakeNodes::requestCount(), 0);
    // Gives an unwanted success dialog time to appear before its absence is checked.
    settle(50);
    EXPECT_FALSE(shown.join(',').contains(QStringLiteral("success")));
    EXPECT_EQ(guestEvents(1), 1);
}

// Several reasons share one message, and an unknown reason is shown as it came. Only "over limit
// guest" stores the flag, so the other failures leave the device free to try again.
TEST_F(GuestOffer, AFailedTrialShowsTheMessageOfItsReason)
{
    setSwitch("guest_mode_status", "on");
    const LocaleModel &locale = LocaleModel::instance();
    struct Case
    {
        const char *reason;
        QString message;
        bool marksUsed;
    };
    const Case cases[] = {
        { "not connect redis", locale.translate("guest_mode_off_msg"), false },
        { "not found pid", locale.translate("guest_mode_off_msg"), false },
        { "record not found", locale.translate("guest_mode_off_msg"), false },
        { "invalid client ip", locale.translate("guest_mode_limit_reached"), false },
        { "invalid request", locale.translate("guest_mode_limit_reached"), false },
        { "over limit guest", locale.translate("guest_mode_limit_reached"), true },
        { "something new", QStringLiteral("something new"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // The row that stores the flag would otherwise make the rows after it look as if they had
        // done so.
        waitOrThrow(prefs->remove(QStringLiteral("guest")));
        FakeAccountStore::instance().setGuestReason(QString::fromLatin1(c.reason));
        const int before = shown.size();
        spawnGuarded(offer->startGuestTrial(false));
        EXPECT_EQ(answerNext(QVariant(), before), QStringLiteral("failed:") + c.message);
        EXPECT_EQ(offer->guestOverlay(), nullptr);
        // The flag is written in the background; reading it at once could miss a write, whether
        // wanted or not.
        settle(20);
        EXPECT_EQ(used(), c.marksUsed);
        const auto &last = events->events.last();
        EXPECT_EQ(last.name, QStringLiteral("guest_mode"));
        EXPECT_EQ(last.parameters.value("type").toString(), QString::fromLatin1(c.reason));
        closeDialogs();
    }
    EXPECT_EQ(guestEvents(1), 0);
}

TEST_F(GuestOffer, ASecondStartWhileTheRequestRunsSendsNothing)
{
    setSwitch("guest_mode_status", "on");
    spawnGuarded(offer->startGuestTrial(false));
    // The overlay is up as soon as the first call returns, before the event loop has turned, so
    // the second call is certain to meet a trial in progress.
    ASSERT_NE(offer->guestOverlay(), nullptr);
    spawnGuarded(offer->startGuestTrial(false));
    ASSERT_TRUE(waitUntil([&] { return shown.join(',').contains(QStringLiteral("success")); }, 8000));
    // Counted after the success dialog, by which time a second request would have been sent.
    EXPECT_EQ(FakeAccountStore::instance().guestRequests(), 1);
}

TEST_F(GuestOffer, WithTheSwitchOffTheTrialShowsTheOffDialog)
{
    setSwitch("guest_mode_status", "off");
    ConfigConsts::set(QStringLiteral("guest_mode_off_msg"), QStringLiteral(""));
    spawnGuarded(offer->startGuestTrial(false));
    EXPECT_EQ(answerNext(QVariant(), 0),
        QStringLiteral("off:") + LocaleModel::instance().translate("guest_mode_off_msg"));
    // The switch is checked before anything is sent, so the service sees no request.
    EXPECT_EQ(FakeAccountStore::instance().guestRequests(), 0);
}
