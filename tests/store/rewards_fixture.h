#pragma once

// The store fixture with the rewards data of the fake service, a second
// account, and the rewards views' dialogs, overlays, prompts and ads
// recorded instead of shown.
#include "api/config_consts.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "store/pages/reward_ui.h"
#include "store/pages/store_page_links.h"
#include "tests/fake_service/reward_store.h"
#include "tests/store/store_fixture.h"

#include <QPointer>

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

struct OpenedRewardRoute
{
    QString name;
    QVariantMap params;
    StorePageLinks::Open how;
};

class RewardsFixture : public StoreFixture
{
protected:
    static constexpr auto kBobToken = "tok-bob";

    void SetUp() override
    {
        StoreFixture::SetUp();
        FakeRewards::reset();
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

        RewardUi &ui = rewardUi();
        ui.showDialog = [this](QString view, QObject *state) -> QCoro::Task<QVariant> {
            ShownDialog shown;
            shown.view = view;
            if (auto *popup = qobject_cast<PopupDialogState *>(state)) {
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
            state->deleteLater();
            const QVariant answer = answers.isEmpty() ? dialogAnswer : answers.takeFirst();
            co_return answer;
        };
        ui.showOverlay = [this](LoadingOverlay *overlay) { overlays.append(overlay); };
        ui.requireAccount = [this](Router *, bool replace) { accountPrompts.append(replace); };
        ui.showAd = [this](const QString &placement) { ads.append(placement); };
        ui.showSnackBar = [this](const QString &message) { snackBars.append(message); };
        storePageLinks().openRoute
            = [this](QObject *, const QString &name, const QVariantMap &params, StorePageLinks::Open how) {
                  opened.append({ name, params, how });
              };
        storePageLinks().closePage = [this](QObject *) { ++closedPages; };
    }

    void TearDown() override
    {
        settle(20);
        resetRewardUi();
        resetStorePageLinks();
        FakeRewards::reset();
        ConfigConsts::remove(QStringLiteral("agent_feature_status"));
        ConfigConsts::remove(QStringLiteral("checkin_status"));
        ConfigConsts::remove(QStringLiteral("checkin_off_msg"));
        StoreFixture::TearDown();
    }

    void signInBob()
    {
        UserRefreshOptions options;
        options.token = QString::fromLatin1(kBobToken);
        run(users->refreshUser(options));
        ASSERT_TRUE(users->isSignedIn());
    }

    // Overlays asked for and not yet dismissed.
    int openOverlays() const
    {
        int open = 0;
        for (const QPointer<LoadingOverlay> &overlay : overlays)
            if (overlay && overlay->holderAlive() && !overlay->closed())
                ++open;
        return open;
    }

    QList<ShownDialog> dialogs;
    QVariantList answers; // answers in order, then dialogAnswer
    QVariant dialogAnswer = true;
    QList<QPointer<LoadingOverlay>> overlays;
    QList<bool> accountPrompts;
    QStringList ads;
    QStringList snackBars;
    QList<OpenedRewardRoute> opened;
    int closedPages = 0;
};

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
