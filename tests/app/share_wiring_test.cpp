/*
 * Checks that connectRewardsAndSharing() joins the rewards store to the share pages, from the form
 * a page hosts to the hooks, the snack bars and the saving of the backup card. The fixture builds
 * on a fake rewards service, points the poster exporter at a temporary Downloads folder and
 * collects notice texts in a list. The hooks, the card saver, the observer and the folder source
 * are shared by the whole process, so TearDown clears or restores them. Loads run asynchronously,
 * so tests wait for a result before they compare it.
 */
#include "app/share_wiring.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "share/pages/poster_notice.h"
#include "share/pages/referral_page_state.h"
#include "share/poster_image_export.h"
#include "share/share_hooks.h"
#include "store/pages/reward_ui.h"
#include "store/rewards_form_state.h"
#include "tests/store/rewards_fixture.h"
#include "tests/support/task_wait.h"

#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

class ShareWiring : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        // Read before the next statement overwrites it; TearDown puts this value back.
        savedDownloads = PosterImageMixin::downloadsDirectorySource();
        PosterImageMixin::downloadsDirectorySource()
            = [this]() -> std::optional<QString> { return downloads.path(); };
        // The lambda captures the fixture, so it must be taken out again before the fixture is
        // destroyed.
        PosterNotice::observer() = [this](const QString &text, int) { notices.append(text); };
        connectRewardsAndSharing();
    }

    void TearDown() override
    {
        // Pending work gets its turn while the hooks and the observer it may use are still in
        // place.
        settle(20);
        referralHooks() = {};
        storeCreditHooks() = {};
        BackupDomainDialogState::setCardSaver({});
        PosterNotice::observer() = {};
        PosterImageMixin::downloadsDirectorySource() = savedDownloads;
        RewardsFixture::TearDown();
    }

    static QString optionId(const QVariant &option) { return option.toMap().value("id").toString(); }

    QTemporaryDir downloads;
    std::function<std::optional<QString>()> savedDownloads;
    QStringList notices;
};

TEST_F(ShareWiring, TheReferralPageHostsTheRewardsFormsOnItsOwnFormState)
{
    // The agent record goes in before the sign-in, because the page's status is expected to turn
    // "active" further down.
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 5 }, { "status", "active" } });
    signInAlice();
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    auto *form = qobject_cast<RewardsFormState *>(page.rewardsForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parent(), &page);
    EXPECT_EQ(page.formView(), "RedeemPointsForm");
    ASSERT_TRUE(page.withdrawEnabled());
    page.setRewardTab(1);
    EXPECT_EQ(page.formView(), "WithdrawForm");

    // The first option becomes the selection only after the options have loaded. At least two are
    // needed, since the test later picks the second.
    ASSERT_TRUE(waitUntil([&] { return form->selectedOption().has_value(); }, 5000));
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
    // The new list holds just option 77, so the earlier choice of the second option cannot survive
    // the load that follows Bob's sign-in.
    FakeRewards::instance().options
        = QJsonArray { QJsonObject { { "id", "77" }, { "points", 100 }, { "amount", 1 } } };
    signInBob();
    ASSERT_TRUE(
        waitUntil([&] { return form->selectedOption() && form->selectedOption()->id == "77"; }, 5000));
    EXPECT_EQ(optionId(page.selectedOption()), "77");

    // The page's done step ends the form's request and closes its overlay.
    int dismissed = 0;
    // The callback stands for closing the overlay; the counter shows that it runs exactly once.
    form->beginRequest([&] { ++dismissed; });
    EXPECT_TRUE(page.busy());
    page.onAgentApplyDone();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(page.busy());
}

TEST_F(ShareWiring, TheAgentButtonAppliesThroughTheFormAndOpensTheAgentPage)
{
    signInAlice();
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    // No agent was put into the fake service here, so the status is "inactive" and the button
    // leads to an application.
    settle(20);
    ASSERT_EQ(page.agentStatus(), "inactive");
    page.agentButton();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened.last().name, "agentPage");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_FALSE(page.busy());
    ASSERT_EQ(notices.size(), 1) << "the success goes to the window's snack bar";
}

TEST_F(ShareWiring, StoreCreditHooksReachTheUsersCredits)
{
    signInAlice();
    bool loaded = false;
    storeCreditHooks().loadStoreCredits(users.get(), std::chrono::milliseconds(0), [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 5000));
    const QList<StoreCredit> credits = storeCreditsOf(users.get());
    ASSERT_FALSE(credits.isEmpty());
    EXPECT_EQ(credits, users->storeCredits());

    // A changed copy with the same number replaces the stored credit, and the user's listeners are
    // told about it.
    StoreCredit changed = credits.first();
    changed.message = QStringLiteral("for you");
    const int before = userNotifications;
    EXPECT_TRUE(storeCreditHooks().replaceStoreCredit(users.get(), changed));
    EXPECT_EQ(users->storeCredits().first().message, QStringLiteral("for you"));
    EXPECT_GT(userNotifications, before);
    // A number that no stored credit has makes the replacement return false, and the list keeps
    // its length.
    StoreCredit unknown;
    unknown.number = QStringLiteral("NO-SUCH-CARD");
    EXPECT_FALSE(storeCreditHooks().replaceStoreCredit(users.get(), unknown));
    EXPECT_EQ(users->storeCredits().size(), credits.size());
}

TEST_F(ShareWiring, RewardSnackBarsGoToTheWindow)
{
    rewardUi().showSnackBar(QStringLiteral("applied"));
    EXPECT_EQ(notices, QStringList { "applied" });
}

TEST_F(ShareWiring, TheBackupCardIsSavedByThePosterExporterWithItsMessage)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The card is 100 by 60 inside a window of 120 by 80, so the size of the saved image tells
    // whether the card alone was captured or the whole window.
    component.setData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true; width: 120; height: 80;"
                      " Rectangle { objectName: 'card'; width: 100; height: 60; color: 'red' } }",
        QUrl());
    std::unique_ptr<QObject> window(component.create());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    auto *card = window->findChild<QQuickItem *>("card");
    ASSERT_NE(card, nullptr);
    // Qt Quick starts to render a window once it is exposed, so the save waits for that.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QQuickWindow *>(window.get())->isExposed(); }, 5000));

    BackupDomainDialogState state;
    run(state.saveTask(card));
    const QString file = downloads.filePath(BackupDomainDialogState::kFileName);
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "saved into the exporter's Downloads folder";
    EXPECT_EQ(image.size(), QSize(100, 60));
    ASSERT_EQ(notices.size(), 1);
    // The expected text is translated here with the same file name, so the check does not depend
    // on the language in use.
    EXPECT_EQ(notices.first(),
        LocaleModel::instance().translate(QStringLiteral("backup_domain_qr_saved"), std::nullopt,
            { { QStringLiteral("file"), BackupDomainDialogState::kFileName } }));
}
