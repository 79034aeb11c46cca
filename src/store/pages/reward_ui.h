#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class LoadingOverlay;
class Router;

// How the coupon, redeem, rewards, agent and check-in views reach the shared
// dialogs, the busy overlay, the sign-in prompt, ads and the snack bar; tests
// replace the parts they watch.
struct RewardUi
{
    // `view` is the QML dialog's name; the callee takes the state. Completes
    // with the dialog's answer.
    std::function<QCoro::Task<QVariant>(QString view, QObject *state)> showDialog;
    // Shows the handle's overlay without waiting; dismissing it closes it.
    std::function<void(LoadingOverlay *overlay)> showOverlay;
    // The account-required dialog; `replace` closes the page when it is
    // dismissed without a choice.
    std::function<void(Router *context, bool replace)> requireAccount;
    // The ad of a popup placement, not awaited.
    std::function<void(const QString &placement)> showAd;
    std::function<void(const QString &message)> showSnackBar;
    // The remote configuration fetched at once (the check-in switch).
    std::function<QCoro::Task<>()> fetchRemoteConfig;
};

RewardUi &rewardUi();
void resetRewardUi();
