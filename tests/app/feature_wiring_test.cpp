/*
 * Drives page states, reward forms and a server probe through collaborators taken from the service
 * registry, with a fake rewards service and fake hosts giving the answers. The fixture fills the
 * registry before a test body runs, so a page built there finds its collaborators on construction.
 * Answers arrive through the event loop, so tests sign in, build the page, then wait for a value
 * to appear before checking the rest. The last test uses no fixture: it empties the registry and
 * expects construction itself to fail.
 */
#include "api/server_discovery.h"
#include "app/feature_wiring.h"
#include "connection/node_model.h"
#include "content/pages/about_page_state.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "platform/service_registry.h"
#include "share/pages/agent_application.h"
#include "share/pages/gift_card_page_state.h"
#include "share/pages/poster_notice.h"
#include "share/pages/referral_page_state.h"
#include "share/poster_image_export.h"
#include "store/pages/reward_ui.h"
#include "store/rewards_form_state.h"
#include "tests/fake_service/discovery_endpoints.h"
#include "tests/store/rewards_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// The feature pages and services over the app's own wiring (registerFeatureCollaborators, the registry part
// of wireFeatures), against the fake service.
class FeatureWiring : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        // The Downloads boundary, as the builder would take it from the test's.
        auto *folder = new TestDownloadsFolder;
        // Saved images land in the fixture's temporary directory, which is deleted with the
        // fixture, so the backup card test can read the file back and leaves nothing behind.
        folder->folder = downloads.path();
        ServiceRegistry::instance().registerInstance<DownloadsFolder>(folder);
        registerFeatureCollaborators();
    }

    void TearDown() override
    {
        // Work still pending gets a short time to end before the base fixture takes down what it
        // may be using.
        settle(20);
        // The country values are static and outlive the fixture; without this the "jp" found by
        // the ping test would still be set for the next test.
        NodeModel::loadCountryValues(std::nullopt);
        RewardsFixture::TearDown();
    }

    // An invalid variant or a map without "id" gives an empty string, so a missing option shows up
    // as a failed comparison and not as a crash.
    static QString optionId(const QVariant &option) { return option.toMap().value("id").toString(); }

    QTemporaryDir downloads;
};

TEST_F(FeatureWiring, TheReferralPageHostsTheRewardsFormsOnItsOwnFormState)
{
    // Put in place before sign-in, so that the wait for "active" further down can be met; the
    // agent button test adds no agent and sees "inactive".
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 5 }, { "status", "active" } });
    signInAlice();
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    auto *form = qobject_cast<RewardsFormState *>(page.rewardsForm());
    ASSERT_NE(form, nullptr);
    // The page owns the form, so the form dies with the page and must not be deleted or used
    // separately.
    EXPECT_EQ(form->parent(), &page);
    EXPECT_EQ(page.formView(), "RedeemPointsForm");
    // Withdrawal has to be enabled before the tab is switched, as the check after it expects tab 1
    // to show the withdrawal form.
    ASSERT_TRUE(page.withdrawEnabled());
    page.setRewardTab(1);
    EXPECT_EQ(page.formView(), "WithdrawForm");

    ASSERT_TRUE(waitUntil([&] { return form->selectedOption().has_value(); }, 5000));
    // A second option is needed because the test later picks the one at index 1.
    ASSERT_GE(users->withdrawalOptions().size(), 2);
    EXPECT_EQ(form->selectedOption()->id, users->withdrawalOptions().first().id);
    EXPECT_EQ(optionId(page.selectedOption()), users->withdrawalOptions().first().id);
    EXPECT_TRUE(form->signedIn());
    EXPECT_EQ(form->pointsBalance(), page.pointsBalance());
    EXPECT_TRUE(waitUntil([&] { return page.agentStatus() == "active"; }, 5000));

    // A choice in the form is the page's choice, and each options load of
    // the page brings the form along.
    const WithdrawalOption second = users->withdrawalOptions().at(1);
    form->setSelectedOption(second);
    EXPECT_EQ(optionId(page.selectedOption()), second.id);
    // Swapped before the second user signs in, so the load that follows brings the single option
    // "77". The earlier choice then has to give way in both the form and the page.
    FakeRewards::instance().options
        = QJsonArray { QJsonObject { { "id", "77" }, { "points", 100 }, { "amount", 1 } } };
    signInBob();
    ASSERT_TRUE(
        waitUntil([&] { return form->selectedOption() && form->selectedOption()->id == "77"; }, 5000));
    EXPECT_EQ(optionId(page.selectedOption()), "77");

    // The page's done step ends the form's request and closes its overlay.
    int dismissed = 0;
    // The callback stands for closing the overlay. Counting its calls shows that the done step
    // runs it exactly once, while the page's busy state follows the form's.
    form->beginRequest([&] { ++dismissed; });
    EXPECT_TRUE(page.busy());
    page.onAgentApplyDone();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(page.busy());
}

TEST_F(FeatureWiring, TheAgentButtonAppliesThroughTheFormAndOpensTheAgentPage)
{
    showWindow();
    signInAlice();
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    settle(20);
    ASSERT_EQ(page.agentStatus(), "inactive");
    page.agentButton();
    // Opening the agent page is the awaited end of the asynchronous apply; the overlay, busy and
    // notice checks below hold only once it has been reached.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened.last().name, "agentPage");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_FALSE(page.busy());
    ASSERT_EQ(notices.shown.size(), 1) << "the success goes to the window's snack bar";
}

TEST_F(FeatureWiring, AGiftCardKnownByItsNumberLoadsFromTheUsersCredits)
{
    signInAlice();
    const QJsonObject first = FakeRewards::instance().credits.first().toObject();
    const QString number = first.value("number").toString();
    ASSERT_FALSE(number.isEmpty());
    // Only the number is given and the third argument is null, so the card has to be found through
    // the user's credits.
    GiftCardPageState page(GiftCodeArgs { {}, number, {} }, users.get(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !users->storeCredits().isEmpty(); }, 5000))
        << "the page's look-up loads the user's credits";
    ASSERT_TRUE(page.card().has_value());
    EXPECT_EQ(page.card()->number, number);
    // Both sides pass through StoreCredit, so fields the type does not keep cannot cause a
    // difference, while a card holding just the number would differ from a full one.
    EXPECT_EQ(page.card()->toJson(), StoreCredit::fromJson(first).toJson())
        << "the loaded card, not a placeholder";
}

TEST_F(FeatureWiring, RewardSnackBarsGoToTheWindow)
{
    showWindow();
    ServiceRegistry::instance().get<RewardSnackBar>().show(QStringLiteral("applied"));
    EXPECT_EQ(notices.texts(), QStringList { "applied" });
    EXPECT_EQ(notices.shown.first().second, PosterNotice::kSaveLines);
}

TEST_F(FeatureWiring, TheBackupCardIsSavedByThePosterExporterWithItsMessage)
{
    // Declared before the window so that it is destroyed after it; QML objects must not outlive
    // their engine.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true; width: 120; height: 80;"
                      " Rectangle { objectName: 'card'; width: 100; height: 60; color: 'red' } }",
        QUrl());
    std::unique_ptr<QObject> window(component.create());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    auto *card = window->findChild<QQuickItem *>("card");
    ASSERT_NE(card, nullptr);
    // An item can be captured only once its window is being rendered, so saving waits for
    // exposure.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QQuickWindow *>(window.get())->isExposed(); }, 5000));

    BackupDomainDialogState state;
    // Runs the task to its end, so the file and the notice can be checked straight away.
    run(state.saveTask(card));
    const QString file = downloads.filePath(BackupDomainDialogState::kFileName);
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "saved into the exporter's Downloads folder";
    // The card is 100 by 60 in a window of 120 by 80, so this size shows that the item alone was
    // saved, unscaled.
    EXPECT_EQ(image.size(), QSize(100, 60));
    ASSERT_EQ(notices.shown.size(), 1);
    // The message carries the bare file name, not the full path of the temporary folder.
    EXPECT_EQ(notices.texts().first(),
        LocaleModel::instance().translate(QStringLiteral("backup_domain_qr_saved"), std::nullopt,
            { { QStringLiteral("file"), BackupDomainDialogState::kFileName } }));
}

TEST_F(FeatureWiring, ThePingCountryIsTheDetectedCountry)
{
    // Clears any earlier country, so the "jp" below can come only from this probe.
    NodeModel::loadCountryValues(std::nullopt);
    FakeDiscovery::answerWithCountry(host, QStringLiteral("jp"));
    ProbeResult result = run(ServerDiscovery::probeHost(host->httpBase(), [](const ProbeResult &) {}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(NodeModel::detectedCountry(), QStringLiteral("jp"));
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("jp"))
        << "automatic: the detected country is chosen";
}

// Without the app's wiring a page that needs a collaborator refuses to be
// made instead of showing a form that can never work.
TEST(FeatureCollaborators, APageWithoutItsCollaboratorFailsAtConstruction)
{
    struct Case
    {
        const char *name;
        // Construction is wrapped in a function so that it happens inside the loop, after the
        // registry has been emptied.
        std::function<void()> make;
    };
    const Case cases[] = {
        { "referral page", [] { ReferralPageState page(ShareArgs {}, nullptr, nullptr); } },
        { "backup-domain dialog", [] { BackupDomainDialogState state; } },
        { "about page", [] { AboutPageState page(nullptr); } },
        { "gift card by number without a user",
            [] {
                // A number with no user leaves nowhere to look the card up, so this case fails for
                // want of a user object.
                GiftCardPageState page(GiftCodeArgs { {}, QStringLiteral("GC-1"), {} }, nullptr, nullptr);
            } },
    };
    // Tests that ran earlier in the same process may have left registrations, which would let
    // these constructors succeed.
    ServiceRegistry::instance().resetForTests();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An exception of whatever type passes, and a case that does not throw is recorded without
        // stopping the ones after it.
        EXPECT_ANY_THROW(c.make());
    }
}
