/*
 * Runs the update check from an announced version through to the dialogs a user would get, and
 * tests its offer, address and store-build rules without dialogs. A test sets the install channel,
 * pushes an update into the remote config with announce() and calls check(), which starts the
 * check and answers its dialog. Dialogs are noted by a stack signal as they open, so the
 * assertions read the lists dialogs and inApp instead of live objects. Build, channel, config and
 * timing are shared by the whole process, so set-up puts known values there before a test body
 * runs.
 */
#include "account/user_model.h"
#include "content/pages/about_page_state.h"
#include "content/pages/update_check.h"
#include "content/pages/update_dialog_body_state.h"
#include "core/locale_model.h"
#include "platform/package_info.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/root_models.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/shell/network/bring_up_fixture.h"

#include <QJsonDocument>

namespace {

// The update check over a mounted root view, with this build at 3.2.0.
class UpdateCheckTest : public BringUpFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the listener connected below reads root as soon as
        // the dialog stack changes.
        BringUpFixture::SetUp();
        UpdateCheck::resetForTests();
        FakeRemoteConfig::reset();
        setBuild(QStringLiteral("3.2.0"), QStringLiteral("com.korvinet.desktop"));
        // The waits shrink to 5 ms with three polls, so a check that finds nothing to attach to
        // gives up within the fixed settle times the tests use.
        UpdateCheck::Timing fast;
        fast.contextPoll = std::chrono::milliseconds(5);
        fast.contextPolls = 3;
        fast.automaticDelay = std::chrono::milliseconds(5);
        UpdateCheck::timing() = fast;
        // This connection has no context object, so Qt will not drop it when the fixture dies; the
        // handle is kept for TearDown.
        watching = QObject::connect(
            &DialogHost::instance(), &DialogHost::stackChanged, [this] { noteNewDialogs(); });
    }
    void TearDown() override
    {
        // Disconnected before anything is torn down: a stack change during the base TearDown would
        // otherwise call into this fixture while root is going away.
        QObject::disconnect(watching);
        UpdateCheck::resetForTests();
        FakeRemoteConfig::reset();
        BringUpFixture::TearDown();
    }
    // Replaces the registered package info and then resets AppValues, so that values read from the
    // old build do not linger. The language goes back to "en" on each call.
    void setBuild(const QString &version, const QString &bundle)
    {
        auto *info = new PackageInfo(PackageInfo::fromBuild());
        info->version = version;
        info->packageName = bundle;
        ServiceRegistry::instance().registerInstance<PackageInfo>(info);
        // Read before the reset and written back after it; otherwise a new build would also lose
        // the channel a test has chosen.
        const QString channel = AppValues::installChannel();
        AppValues::resetForTests();
        AppValues::setInstallChannel(channel);
        AppValues::setCurrentLanguage(QStringLiteral("en"));
    }
    static void announce(const QJsonObject &update)
    {
        QJsonObject reply { { QStringLiteral("config"), QJsonObject {} },
            { QStringLiteral("app_update"), update } };
        RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"));
    }
    // Runs a check and answers its dialog with the given value.
    void check(UpdateCheckOptions options, const QVariant &answer = QVariant())
    {
        // The count before the start tells a new dialog from those of earlier checks, since
        // dialogs keeps growing within a test.
        const int before = dialogs.size();
        spawnGuarded(UpdateCheck::checkForUpdate(options));
        // Both conditions matter: the dialog must be noted and still be open to be answered. When
        // no dialog comes, the wait runs its full 3000 ms and the answer is skipped, so checks
        // that expect silence are slow.
        if (waitUntil(
                [&] { return dialogs.size() > before && DialogHost::instance().openCount() > 0; }, 3000)) {
            settle(5);
            // The qualified call is needed because the string list named dialogs in this class
            // hides the base method. An answer left at its default is an invalid QVariant, which
            // the tests use as a refusal.
            popDialogState(this->BringUpFixture::dialogs().last(), answer);
        }
        settle(30);
    }

    // Each dialog the check opened, as the user sees it: "offer", "forced"
    // (cannot be dismissed) or "none"; the in-app downloads by address.
    void noteNewDialogs()
    {
        // The signal does not say what changed, so the whole list is scanned each time and entries
        // met before are skipped.
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            if (seen.contains(entry))
                continue;
            seen << entry;
            QObject *state = entry->property("state").value<QObject *>();
            // A download body is recorded by its address and kept out of dialogs, so an accepted
            // offer still counts as one dialog there.
            if (auto *download = qobject_cast<UpdateDialogBodyState *>(state)) {
                inApp << download->url();
                continue;
            }
            auto *popup = qobject_cast<PopupDialogState *>(state);
            if (!popup)
                continue;
            // The kind of popup is told by its header view; popups with another header are left
            // out of the list.
            const QString header = popup->property("headerView").toString();
            if (header == QLatin1String("UpdateDialogIcon"))
                dialogs << (entry->property("dismissible").toBool() ? "offer" : "forced");
            else if (header == QLatin1String("NoUpdateDialogIcon"))
                dialogs << "none";
        }
    }

    QMetaObject::Connection watching;
    // Guarded pointers turn null when a dialog is destroyed, so a later dialog allocated at the
    // same address is not mistaken for one already seen.
    QList<QPointer<QObject>> seen;
    QStringList dialogs;
    QStringList inApp;
};

UpdateCheckOptions flags(bool respectChannel, bool manual)
{
    UpdateCheckOptions options;
    options.respectChannel = respectChannel;
    options.refreshConfig = false;
    options.manual = manual;
    return options;
}

} // namespace

// Calls offerFor() directly, without dialogs. Against build 3.2.0, a force_version of 3.2.1 forces
// the offer while 3.2.0 does not, because the build already meets it. With manual_check_version
// 3.4.0 next to version 3.3.0, a manual check is offered 3.4.0 and an automatic one 3.3.0.
TEST_F(UpdateCheckTest, TheOfferFollowsVersionsChannelAndKindOfCheck)
{
    struct Case
    {
        const char *channel;
        QJsonObject update;
        const char *allChannel;
        bool respectChannel;
        bool manual;
        std::optional<QString> version; // none: no offer
        bool forced;
    };
    const Case cases[] = {
        { "korvinet", { { "version", "3.3.0" } }, "", true, false, "3.3.0", false },
        { "korvinet", { { "version", "3.3.0" }, { "force_version", "3.2.1" } }, "", true, false, "3.3.0",
            true },
        { "korvinet", { { "version", "3.3.0" }, { "force_version", "3.2.0" } }, "", true, false, "3.3.0",
            false },
        { "seo", { { "version", "3.3.0" } }, "", true, false, std::nullopt, false },
        { "seo", { { "version", "3.3.0" } }, "", false, false, "3.3.0", false },
        { "seo", { { "version", "3.3.0" }, { "force_version", "9" } }, "check", true, true, "3.3.0", false },
        { "seo", { { "version", "3.3.0" } }, "later", true, true, std::nullopt, false },
        { "korvinet", { { "version", "3.2.0" } }, "", false, true, std::nullopt, false },
        { "korvinet", { { "version", "3.3.0" }, { "manual_check_version", "3.4.0" } }, "", false, true,
            "3.4.0", false },
        { "korvinet", { { "version", "3.3.0" }, { "manual_check_version", "3.4.0" } }, "", false, false,
            "3.3.0", false },
        { "korvinet", { { "version", "3.3.0" }, { "manual_check_version", "" } }, "", false, true, "3.3.0",
            false },
        { "korvinet", {}, "", false, true, std::nullopt, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.update).toJson(QJsonDocument::Compact).toStdString() + " " + c.channel
            + (c.respectChannel ? " channel" : "") + (c.manual ? " manual" : ""));
        // Channel, update and the all-channel setting are written anew for each row, so no row
        // depends on the one before it.
        AppValues::setInstallChannel(QString::fromLatin1(c.channel));
        announce(c.update);
        ConfigConsts::set(QStringLiteral("update_all_channel"), QString::fromLatin1(c.allChannel));
        const std::optional<UpdateOffer> offer = UpdateCheck::offerFor(flags(c.respectChannel, c.manual));
        // Fatal on purpose: past this point both optionals agree, so the version can be
        // dereferenced below.
        ASSERT_EQ(offer.has_value(), c.version.has_value());
        if (!offer)
            continue;
        EXPECT_EQ(offer->version, *c.version);
        EXPECT_EQ(offer->forced, c.forced);
    }
}

// The language goes in before the extension, giving manifest_zh_hans.json, while "en" leaves the
// name alone. The version is joined with "?", or with "&" when the address already has a query, as
// in get?f=pkg&v=3.3.0.
TEST_F(UpdateCheckTest, TheDownloadAddressTakesTheLanguagesManifestAndTheVersion)
{
    EXPECT_EQ(UpdateCheck::downloadAddress("http://127.0.0.1:9451/d/manifest.json", "zh_hans", "3.3.0"),
        QStringLiteral("http://127.0.0.1:9451/d/manifest_zh_hans.json?v=3.3.0"));
    EXPECT_EQ(UpdateCheck::downloadAddress("http://127.0.0.1:9451/d/manifest.json", "en", "3.3.0"),
        QStringLiteral("http://127.0.0.1:9451/d/manifest.json?v=3.3.0"));
    EXPECT_EQ(UpdateCheck::downloadAddress("http://127.0.0.1:9451/get?f=pkg", "en", "3.3.0"),
        QStringLiteral("http://127.0.0.1:9451/get?f=pkg&v=3.3.0"));
}

TEST_F(UpdateCheckTest, OnlyAStoreNameMatchingTheChannelMakesAStoreBuild)
{
    struct Case
    {
        const char *bundle;
        const char *channel;
        bool store;
    };
    for (const Case &c : { Case { "com.korvinet.macos", "macappstore", true },
             Case { "com.korvinet.macos", "korvinet", false }, Case { "com.tesmo.app", "googleplay", true },
             Case { "com.example.other", "googleplay", false } }) {
        SCOPED_TRACE(std::string(c.bundle) + " " + c.channel);
        // Cleared per row so that an answer from the previous bundle and channel cannot carry
        // over.
        UpdateCheck::resetForTests();
        setBuild(QStringLiteral("3.2.0"), QString::fromLatin1(c.bundle));
        AppValues::setInstallChannel(QString::fromLatin1(c.channel));
        EXPECT_EQ(UpdateCheck::isStoreBuild(), c.store);
    }
}

TEST_F(UpdateCheckTest, AManualCheckWithNothingNewSaysSoAndLeavesChecksPossible)
{
    announce({ { "version", "3.2.0" } });
    check(flags(false, true), QVariant(true));
    EXPECT_EQ(dialogs, QStringList { "none" });
    EXPECT_FALSE(RemoteConfig::updateInfo().value("isUpdating").toBool());
    // An automatic check with nothing to offer shows nothing.
    check(flags(false, false));
    // The list is not cleared between the two checks, so a single "none" means that the second one
    // added nothing.
    EXPECT_EQ(dialogs, QStringList { "none" });
    EXPECT_FALSE(RemoteConfig::updateInfo().value("isUpdating").toBool());
}

TEST_F(UpdateCheckTest, ASecondCheckWhileOneRunsDoesNothing)
{
    announce({ { "version", "3.3.0" } });
    spawnGuarded(UpdateCheck::checkForUpdate(flags(false, false)));
    // The first dialog is left unanswered, which keeps the first check running and isUpdating set
    // while the second is started.
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 1; }, 3000));
    spawnGuarded(UpdateCheck::checkForUpdate(flags(false, false)));
    settle(50);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(DialogHost::instance().openCount(), 1);
    EXPECT_TRUE(RemoteConfig::updateInfo().value("isUpdating").toBool());
    closeDialogs();
    settle(30);
    EXPECT_FALSE(RemoteConfig::updateInfo().value("isUpdating").toBool());
}

TEST_F(UpdateCheckTest, AnAcceptedOfferGoesToTheDownloadAndADeclinedForcedOneComesBack)
{
    announce({ { "version", "3.3.0" }, { "url", "http://127.0.0.1:9451/d/manifest.json" } });
    check(flags(false, false), QVariant(true));
    EXPECT_EQ(dialogs, QStringList { "offer" });
    EXPECT_EQ(inApp, QStringList { "http://127.0.0.1:9451/d/manifest.json?v=3.3.0" });
    EXPECT_FALSE(RemoteConfig::updateInfo().value("isUpdating").toBool());
    closeDialogs();

    announce({ { "version", "3.3.0" }, { "force_version", "3.3.0" } });
    // The fake service gets the same update as the applied config, so the check that follows the
    // refusal finds the same forced version from either source.
    FakeRemoteConfig::setUpdate(QJsonObject { { "version", "3.3.0" }, { "force_version", "3.3.0" } });
    dialogs.clear();
    check(flags(false, false)); // declined
    // check() answers one dialog only; the second one appears because the refusal was not
    // accepted, and it stays open until closeDialogs().
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 2; }, 3000)) << dialogs.join(',').toStdString();
    EXPECT_EQ(dialogs, (QStringList { "forced", "forced" }));
    closeDialogs();
}

TEST_F(UpdateCheckTest, WithoutAContextTheCheckEndsAndLaterChecksStillRun)
{
    announce({ { "version", "3.3.0" } });
    // With the router unmounted the check has nowhere to show its dialog. It must still clear
    // isUpdating, or the check after remounting would be turned away as a second one.
    root->router()->setMounted(false);
    check(flags(false, false));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(RemoteConfig::updateInfo().value("isUpdating").toBool());
    root->router()->setMounted(true);
    check(flags(false, false), QVariant());
    EXPECT_EQ(dialogs, QStringList { "offer" });
}

TEST_F(UpdateCheckTest, TheAboutPageChecksWithoutTheChannelRuleAndShowsDiagnosticsByRole)
{
    // On this channel the same update gives no offer when the channel is respected, so the offer
    // below shows that the page checks without that rule.
    AppValues::setInstallChannel(QStringLiteral("seo"));
    announce({ { "version", "3.3.0" } });
    AboutPageState about(root->router());
    about.checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 1; }, 3000));
    EXPECT_EQ(dialogs, QStringList { "offer" });
    closeDialogs();
    EXPECT_FALSE(about.showDeveloper());
    EXPECT_FALSE(about.showDiagnostics());
    User tester;
    tester.token = QStringLiteral("t");
    tester.roles = { QStringLiteral("tester") };
    rootModels().user->setUser(tester);
    EXPECT_FALSE(about.showDeveloper());
    EXPECT_TRUE(about.showDiagnostics());
    // The roles widen in steps: no user sees neither section, a tester sees diagnostics only, an
    // admin sees both.
    tester.roles = { QStringLiteral("admin") };
    rootModels().user->setUser(tester);
    EXPECT_TRUE(about.showDeveloper());
    EXPECT_TRUE(about.showDiagnostics());
    QObject *developer = about.makeDeveloperState();
    EXPECT_NE(developer, nullptr) << "the app's developer view";
    // The page is the parent of the state it makes, so the state is destroyed with about and the
    // test must not delete it.
    EXPECT_EQ(developer ? developer->parent() : nullptr, &about);
}
