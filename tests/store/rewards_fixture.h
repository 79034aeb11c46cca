/*
 * Extends the store fixture so that rewards pages can run without a user to answer them. SetUp
 * registers Bob, installs recorders for links and ads, and builds a shell over the base fixture's
 * models. The shell's dialog callback counts loading overlays and sign-in prompts, and copies
 * other dialogs into a list before answering them. A test sets its answers before it triggers a
 * dialog and reads the records afterwards. TearDown takes the shell and the recorders apart before
 * the base fixture does its own cleanup.
 */
#pragma once

// The store fixture with the rewards data of the fake service, a second
// account, and the app's routes on a mounted router: the rewards views'
// dialogs, overlays, sign-in prompts, pages and ads are recorded where the
// app shows them, and each dialog is answered as it opens.
#include "api/config_consts.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "store/pages/store_page_links.h"
#include "tests/fake_service/reward_store.h"
#include "tests/store/store_fixture.h"
#include "tests/support/seen_ad_placements.h"
#include "tests/support/shown_notices.h"
#include "tests/support/store_shell.h"
#include "tests/support/test_app_graph.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

// A copy of what a dialog showed when it opened, so tests need not touch its state object later.
// How much is filled depends on the kind: a popup leaves contentTexts empty, a confirmation fills
// just the title and contentTexts besides the view, and an unrecognised state leaves the view
// alone.
struct ShownDialog
{
    QString view;
    QString title;
    QString message;
    QString header;
    QString dismissLabel;
    bool closeButton = false;
    QColor titleColor;
    QStringList contentTexts; // confirmation dialogs
};

class RewardsFixture : public StoreFixture
{
protected:
    static constexpr auto kBobToken = "tok-bob";

    void SetUp() override
    {
        StoreFixture::SetUp();
        FakeRewards::reset();
        // This time belongs to the class and not to a model, so it would carry over from the test
        // before.
        UserModel::nextCheckInStatusTime().reset();
        FakeAccount bob;
        bob.uid = QStringLiteral("2002");
        bob.name = QStringLiteral("bob");
        bob.email = QStringLiteral("bob@example.invalid");
        bob.end = QStringLiteral("2099-01-01 00:00:00");
        bob.init = QStringLiteral("2025-01-01 00:00:00");
        bob.type = QStringLiteral("regular");
        FakeAccountStore::instance().addAccount(bob);
        FakeAccountStore::instance().addToken(bob.uid, QString::fromLatin1(kBobToken));

        // The global instance now points into this fixture, so TearDown has to unset it before the
        // fixture goes.
        UrlLauncher::setInstance(&launcher);
        seenAds = std::make_unique<SeenAdPlacements>(
            ads, QStringList { "checkin", "redeem_point", "withdraw", "agent", "coupon", "giftcard" });
        RootModels models;
        // Plain pointers to models the fixture owns; the shell built from them has to go first.
        models.user = users.get();
        models.access = access.get();
        models.store = store.get();
        shell = std::make_unique<StoreShell>(
            models, [this] { return users && users->isSignedIn(); }, opened, closedPages);
        // An empty optional leaves the dialog open, so an overlay stays until the code under test
        // closes it. A QVariant answers the dialog, even one that holds no value, as for the
        // sign-in prompt.
        shell->onDialog = [this](RouterEntry &entry) -> std::optional<QVariant> {
            QObject *state = entry.state();
            if (entry.view() == QLatin1String("LoadingOverlayView")) {
                ++overlays;
                return std::nullopt;
            }
            if (entry.view() == QLatin1String("AccountRequiredDialog")) {
                ++accountPrompts;
                return QVariant();
            }
            ShownDialog shown;
            shown.view = entry.view();
            if (auto *popup = qobject_cast<PopupDialogState *>(state)) {
                // Properties are read by name; a name the state does not have gives an empty text
                // here and no error.
                shown.title = popup->property("title").toString();
                shown.message = popup->message();
                shown.header = popup->property("headerView").toString();
                shown.dismissLabel = popup->dismissLabel();
                shown.closeButton = popup->property("closeButton").toBool();
                shown.titleColor = popup->titleColor();
            } else if (auto *confirm = qobject_cast<AppDialogState *>(state)) {
                shown.title = confirm->property("title").toString();
                shown.contentTexts = confirm->property("contentTexts").toStringList();
            }
            dialogs.append(shown);
            // Queued answers go first. With answers holding one false, the first dialog gets false
            // and the next gets dialogAnswer. Overlays and sign-in prompts return earlier and use
            // up none.
            return answers.isEmpty() ? dialogAnswer : answers.takeFirst();
        };
    }

    void TearDown() override
    {
        settle(20);
        shell.reset();
        // The window was made by windowEngine and has to be destroyed before it.
        window.reset();
        windowEngine.reset();
        seenAds.reset();
        UrlLauncher::setInstance(nullptr);
        FakeRewards::reset();
        ConfigConsts::remove(QStringLiteral("agent_feature_status"));
        ConfigConsts::remove(QStringLiteral("checkin_status"));
        ConfigConsts::remove(QStringLiteral("checkin_off_msg"));
        StoreFixture::TearDown();
    }

    // May be called while Alice is signed in, and then switches the user. A failed assertion
    // leaves this helper but not the calling test.
    void signInBob()
    {
        UserRefreshOptions options;
        options.token = QString::fromLatin1(kBobToken);
        run(users->refreshUser(options));
        ASSERT_TRUE(users->isSignedIn());
        ASSERT_TRUE(checkInStatusLanded());
    }

    // Overlays shown and not yet closed.
    int openOverlays() const { return shell->openDialogs(QStringLiteral("LoadingOverlayView")); }
    // A shown window, where the snack bars go.
    void showWindow()
    {
        windowEngine = std::make_unique<QQmlEngine>();
        QQmlComponent component(windowEngine.get());
        component.setData(
            "import QtQuick\nimport QtQuick.Window\nWindow { visible: true; width: 320; height: 240;"
            " Item { anchors.fill: parent } }",
            QUrl());
        // create() hands the object to the caller, so the window outlives the local component.
        window.reset(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        settle(20);
    }

    RecordingUrlLauncher launcher;
    QStringList ads;
    std::unique_ptr<SeenAdPlacements> seenAds;
    ShownNotices notices;
    std::unique_ptr<QQmlEngine> windowEngine;
    std::unique_ptr<QObject> window;
    std::unique_ptr<StoreShell> shell;
    QList<ShellPage> opened;
    int closedPages = 0;
    QList<ShownDialog> dialogs;
    QVariantList answers; // answers in order, then dialogAnswer
    QVariant dialogAnswer = true;
    int overlays = 0; // shown
    int accountPrompts = 0;
};

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
