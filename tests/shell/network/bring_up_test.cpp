/*
 * Runs the network bring-up against fake hosts on loopback that can be slowed or stopped, and
 * judges it by the open dialogs, the requests the hosts received and appContextReady. A run looks
 * for a host, loads the configuration and ends in a success or failure dialog; a silent run leaves
 * these out but may still ask for consent. Some effects arrive after the awaited call has
 * returned, so wanted states are polled with waitUntil, while settle gives unwanted ones time to
 * appear. Consent, clock and connectivity are set by the test that needs them, mostly before the
 * run starts.
 */
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "tests/shell/network/bring_up_fixture.h"

#include <QJsonDocument>
#include <QTimer>

namespace {
// Builds the failure entry of one host in the nested form the bring-up reads: error.raw decides
// whether a repair is offered, and error.message becomes a paragraph of the dialog.
QJsonObject failure(const QJsonObject &raw, const QString &message)
{
    return { { QStringLiteral("host"), QStringLiteral("http://127.0.0.1:1") },
        { QStringLiteral("error"),
            QJsonObject { { QStringLiteral("raw"), raw }, { QStringLiteral("message"), message } } } };
}
QJsonObject raw(const QString &type, const QString &code = {})
{
    return { { QStringLiteral("type"), type }, { QStringLiteral("code"), code } };
}
} // namespace

TEST_F(BringUpFixture, FindsAHostReloadsOnceAndShowsOneSuccessDialog)
{
    // Consent is given first, as otherwise the run would ask for it and the expected list of
    // dialogs would not match.
    agree();
    // The delay keeps the first run busy while the overlay is examined. It is also longer than the
    // 50 ms allowed to the second call, which therefore cannot pass by waiting for the first.
    for (FakeHost *host : fake.hosts())
        host->addFault(FakeFault::delay(100).onPath(QStringLiteral("/api/v3/ping")));
    // The task starts at once and is kept without waiting, so the state in the middle of the run
    // can be checked.
    QCoro::Task<> first = NetworkBringUp::bringUpNetwork();
    EXPECT_TRUE(NetworkBringUp::running());
    EXPECT_FALSE(appContextReady());
    ASSERT_EQ(dialogKinds(), QStringList { "LoadingOverlayViewState" });
    // A second call while one runs returns at once and shows nothing.
    waitOrThrow(NetworkBringUp::bringUpNetwork(), std::chrono::milliseconds(50));
    EXPECT_EQ(dialogKinds(), QStringList { "LoadingOverlayViewState" });

    waitOrThrow(std::move(first), std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([this] { return !NetworkBringUp::running(); }, 5000));
    EXPECT_TRUE(appContextReady());
    ASSERT_TRUE(waitUntil([this] { return dialogKinds() == QStringList { "PopupDialogState" }; }, 3000))
        << dialogKinds().join(',').toStdString();
    auto *success = qobject_cast<PopupDialogState *>(dialogs().first());
    EXPECT_EQ(
        success->property("title").toString(), LocaleModel::instance().translate("host_get_success_title"));
    // Both hosts answer, so a second reload or dialog could still follow the first; the pause
    // gives it time before the counts are taken.
    settle(100);
    EXPECT_EQ(configRequests(), 1);
    EXPECT_EQ(dialogs().size(), 1);

    // The flag is free again: a later call runs.
    closeDialogs();
    QCoro::Task<> again = NetworkBringUp::bringUpNetwork();
    EXPECT_TRUE(NetworkBringUp::running());
    waitOrThrow(std::move(again), std::chrono::seconds(10));
}

TEST_F(BringUpFixture, SilentRunShowsNothingButStillAsksForConsent)
{
    BringUpOptions silent;
    silent.silent = true;
    // Consent is left out on purpose here: silent holds back the overlay and the result dialog,
    // but not the question the user has to answer.
    waitOrThrow(NetworkBringUp::bringUpNetwork(silent), std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([this] { return dialogKinds() == QStringList { "ConsentDialogState" }; }, 3000))
        << dialogKinds().join(',').toStdString();
    EXPECT_FALSE(NetworkBringUp::running());
    qobject_cast<AppDialogState *>(dialogs().first())->confirm();
    // Confirming stores the answer asynchronously, so the stored value is polled before the next
    // run relies on it.
    ASSERT_TRUE(waitUntil([] { return NetworkBringUp::isPrivacyPolicyAgreed(); }, 2000));

    // With consent given a silent run shows nothing at all.
    closeDialogs();
    waitOrThrow(NetworkBringUp::bringUpNetwork(silent), std::chrono::seconds(10));
    settle(100);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(BringUpFixture, EveryHostDownShowsTheFailureDialogAndClearsTheFlag)
{
    agree();
    for (FakeHost *host : fake.hosts())
        host->stop();
    // The call returns normally although no host answers: the failure is reported by the dialog
    // and not by an exception. The running flag is already clear while that dialog is still open.
    waitOrThrow(NetworkBringUp::bringUpNetwork(), std::chrono::seconds(20));
    EXPECT_FALSE(NetworkBringUp::running());
    ASSERT_TRUE(waitUntil([this] { return dialogKinds() == QStringList { "PopupDialogState" }; }, 3000))
        << dialogKinds().join(',').toStdString();
    auto *dialog = qobject_cast<PopupDialogState *>(dialogs().first());
    EXPECT_EQ(
        dialog->property("title").toString(), LocaleModel::instance().translate("host_get_failed_title"));
    EXPECT_FALSE(dialog->paragraphs().isEmpty());
}

TEST_F(BringUpFixture, FailureDialogOffersTheRepairOnlyForNetworkFailuresWithTheHelper)
{
    // A repair needs both the helper and a fitting failure: a ClientException, or a KORVException
    // with code 6001, 6002 or 6003. Code 6004, a timeout, an API error and an empty error do not
    // qualify, and without the helper even 6003 offers nothing.
    const struct
    {
        QJsonObject raw;
        bool helper;
        bool repair;
    } rows[] = {
        { raw("ClientException"), true, true },
        { raw("ClientException"), false, false },
        { raw("KORVException", "6001"), true, true },
        { raw("KORVException", "6002"), true, true },
        { raw("KORVException", "6003"), true, true },
        { raw("KORVException", "6004"), true, false },
        { raw("KORVException", "6003"), false, false },
        { raw("TimeoutException"), true, false },
        { raw("ApiException"), true, false },
        { QJsonObject(), true, false },
    };
    for (const auto &row : rows) {
        // The first failure is one that offers no repair, so each positive row also shows that a
        // fitting failure in second place is enough. The paragraphs keep the order of the hosts,
        // with the extra text last.
        const auto content = NetworkBringUp::hostFailureContent(
            { failure(QJsonObject { { "type", "ApiException" } }, "first"), failure(row.raw, "second") },
            QStringLiteral("after repair"), row.helper);
        EXPECT_EQ(content.offerRepair, row.repair)
            << QJsonDocument(row.raw).toJson().toStdString() << row.helper;
        EXPECT_EQ(content.paragraphs, QStringList({ "first", "second", "after repair" }));
    }
}

TEST_F(BringUpFixture, DismissWithoutRepairOnlyClosesTheDialog)
{
    // The task stays suspended until the dialog is answered, so it is held here and awaited only
    // after the dismissal.
    QCoro::Task<> shown = NetworkBringUp::onHostListResult({ failure(raw("ApiException"), "nope") });
    ASSERT_TRUE(waitUntil([this] { return dialogs().size() == 1; }, 2000));
    auto *dialog = qobject_cast<PopupDialogState *>(dialogs().first());
    EXPECT_EQ(dialog->dismissLabel(), LocaleModel::instance().translate("retry_hosts_check"));
    EXPECT_FALSE(dialog->property("closeButton").toBool());
    dialog->dismiss();
    waitOrThrow(std::move(shown));
    // No repair: no overlay, no check of the hosts.
    settle(50);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
    // This test starts no bring-up of its own, so a single ping would mean that dismissing had set
    // off a check.
    EXPECT_EQ(pings(), 0);
    EXPECT_FALSE(NetworkBringUp::running());
}

TEST_F(BringUpFixture, WaitForNetworkBringsTheNetworkUpSilentlyOnceConnectivityReturns)
{
    agree();
    int checks = 0;
    // The first three checks answer false and the fourth true, which gives the count of 4 expected
    // below.
    connectivity.answer = [&checks] { return ++checks > 3; };
    // Adds up both hosts and both API versions, because the test does not fix which host is chosen
    // or which path is used; the sum must still be one registration.
    const auto registered = [this] {
        int n = 0;
        for (FakeHost *host : fake.hosts())
            n += host->requestsTo(QStringLiteral("/api/v3/device/register")).size()
                + host->requestsTo(QStringLiteral("/api/v2/device/register")).size();
        return n;
    };
    // The last argument asks for waiting on connectivity first. The failure passed in would
    // otherwise lead straight to a dialog.
    waitOrThrow(NetworkBringUp::onHostListResult({ failure(raw("ClientException"), "down") }, {}, true),
        std::chrono::seconds(10));
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(waitUntil([&] { return registered() == 1; }, 5000));
    EXPECT_GT(pings(), 0);
    settle(50);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();

    // Ten checks without a network: the dialog instead.
    checks = 0;
    connectivity.answer = [&checks] {
        ++checks;
        return false;
    };
    QCoro::Task<> waiting
        = NetworkBringUp::onHostListResult({ failure(raw("ClientException"), "down") }, {}, true);
    ASSERT_TRUE(waitUntil([this] { return dialogs().size() == 1; }, 3000));
    EXPECT_EQ(checks, 10);
    // The count is still the one from the first half, so giving up after ten checks started no
    // further registration.
    EXPECT_TRUE(waitUntil([&] { return registered() == 1; }, 5000));
    // The dialogs must be closed before the task is awaited, since it is waiting for the answer
    // and would run into the time limit.
    closeDialogs();
    waitOrThrow(std::move(waiting));
}

TEST_F(BringUpFixture, BrainResetReturnsToTheMainAppIdAndItsKeychain)
{
    agree();
    routerReady().complete();
    // These values stand for a user who moved to another app id and pinned a host; the reset has
    // to remove all four keys, while the consent given above is not among them.
    waitOrThrow(prefs->setString(QStringLiteral("app"), QStringLiteral("tesmo")));
    waitOrThrow(prefs->setBool(QStringLiteral("hideRouteModeTip"), true));
    waitOrThrow(prefs->setBool(QStringLiteral("hideDNSModeTip"), true));
    waitOrThrow(prefs->setString(QStringLiteral("host"), QStringLiteral("http://127.0.0.1:1")));
    AppValues::setAppId(QStringLiteral("tesmo"));
    // The lambda captures nothing, so the coroutine does not depend on the lambda object after it
    // has been suspended. The opened storage is released from its unique_ptr and handed over to
    // the registry.
    ServiceRegistry::instance().registerAsync<SecureStorage>([]() -> QCoro::Task<SecureStorage *> {
        std::unique_ptr<SecureStorage> storage = co_await SecureStorage::open(QStringLiteral("tesmo"));
        co_return storage.release();
    });
    waitOrThrow(ServiceRegistry::instance().waitFor<SecureStorage>());
    EXPECT_EQ(SecureStorage::registered()->store().serviceName(), SecureStorage::serviceNameFor("tesmo"));

    BringUpOptions reset;
    // Turning hostGet off makes this run the reset instead of a host search, which the title of
    // the final dialog confirms.
    reset.hostGet = false;
    waitOrThrow(NetworkBringUp::bringUpNetwork(reset), std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([] { return !NetworkBringUp::running(); }, 5000));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("korvinet"));
    for (const char *key : { "app", "hideRouteModeTip", "hideDNSModeTip", "host" })
        EXPECT_FALSE(prefs->containsKey(QString::fromLatin1(key))) << key;
    // A fatal check, because the next line dereferences the pointer; the storage must have been
    // opened again under the main id and not merely removed.
    ASSERT_NE(SecureStorage::registered(), nullptr);
    EXPECT_EQ(SecureStorage::registered()->store().serviceName(), SecureStorage::serviceNameFor("korvinet"));
    EXPECT_EQ(root->router()->location(), QStringLiteral("/"));
    ASSERT_TRUE(waitUntil([this] { return dialogKinds() == QStringList { "PopupDialogState" }; }, 3000))
        << dialogKinds().join(',').toStdString();
    EXPECT_EQ(dialogs().first()->property("title").toString(),
        LocaleModel::instance().translate("brain_reset_success_title"));
}

TEST_F(BringUpFixture, DomainCheckKeepsItsIntervalAndThePinnedHost)
{
    const QString pinned = fake.hosts().at(1)->httpBase();
    waitOrThrow(prefs->setString(QStringLiteral("host"), pinned));
    setCurrentHost(pinned);
    // The pinned host is made the slower one, so the other host would win on speed alone and
    // keeping the pinned one is a real choice.
    fake.hosts().at(1)->addFault(FakeFault::delay(150).onPath(QStringLiteral("/api/v3/ping")));
    ConfigConsts::set(QStringLiteral("domain_check_period"), QStringLiteral("2"));
    // The first check is due: the last run is long past.
    Clock::setNowForTests(QDateTime::currentDateTimeUtc());
    // The last run is read while the clock stands at its start; the clock then moves three
    // minutes, past the period of two.
    ServerDiscovery::lastDiscoveryAt();
    Clock::advanceForTests(3 * 60'000);
    NetworkBringUp::checkHosts();
    ASSERT_TRUE(waitUntil([this] { return pings() >= 2; }, 3000));
    ASSERT_TRUE(waitUntil([] { return appContextReady(); }, 3000));
    // 300 ms outlasts the 150 ms delay, so a late answer has arrived before the host is compared
    // and the pings are counted.
    settle(300);
    EXPECT_EQ(currentApiHost(), pinned);
    const int after = pings();
    // Within the period: nothing.
    Clock::advanceForTests(60'000);
    NetworkBringUp::checkHosts();
    settle(200);
    EXPECT_EQ(pings(), after);
    // A period that is not a number counts as 2 minutes.
    ConfigConsts::set(QStringLiteral("domain_check_period"), QStringLiteral("soon"));
    // Only one minute has passed since the last check, so the fallback of two minutes still holds
    // the next one back.
    NetworkBringUp::checkHosts();
    settle(200);
    EXPECT_EQ(pings(), after);
    // 60 s and 61 s make 121 s, just over the fallback period of 120 s, so this check must reach
    // the hosts.
    Clock::advanceForTests(61'000);
    NetworkBringUp::checkHosts();
    ASSERT_TRUE(waitUntil([this, after] { return pings() > after; }, 3000));
}

TEST_F(BringUpFixture, RetryTimerBringsTheNetworkUpUntilAHostIsReady)
{
    agree();
    QTimer slot;
    // The timer belongs to the caller. It is armed at once, repeats at the fixture's 50 ms
    // interval and stops after a host has become ready.
    NetworkBringUp::bringUpRetryTimer(slot);
    EXPECT_TRUE(slot.isActive());
    ASSERT_TRUE(waitUntil([] { return appContextReady(); }, 5000));
    ASSERT_TRUE(waitUntil([&slot] { return !slot.isActive(); }, 3000));
    // Restarted while a host is ready: no timer at all.
    NetworkBringUp::bringUpRetryTimer(slot);
    EXPECT_FALSE(slot.isActive());
}

namespace {
// Host effects whose pinned-host read fails, so a discovery run that ends
// without a host throws.
class FailingHostEffects final : public RecordingHostEffects
{
public:
    std::optional<QString> settingsHost() override { throw TracedException(QStringLiteral("settings gone")); }
};
} // namespace

TEST_F(BringUpFixture, DiscoveryThatThrowsStillEndsTheBringUp)
{
    agree();
    // From here on the fixture's effects pointer no longer names the effects in use, so this test
    // must not read it.
    setHostEffects(std::make_unique<FailingHostEffects>());
    for (FakeHost *host : fake.hosts())
        host->stop();
    // Shows first that discovery really throws in this setup; otherwise the bring-up below might
    // only meet the ordinary case of all hosts being down.
    EXPECT_THROW(waitOrThrow(ServerDiscovery::discoverHosts({}), std::chrono::seconds(20)), std::exception);
    waitOrThrow(NetworkBringUp::bringUpNetwork(), std::chrono::seconds(20));
    EXPECT_FALSE(NetworkBringUp::running());
    settle(50);
    // Neither the overlay nor a failure dialog may remain: a thrown error ends the run without the
    // result that the failure dialog is built from.
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}
