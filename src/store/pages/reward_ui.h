#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

class LoadingOverlay;
class Router;

// How the coupon, redeem, rewards, agent and check-in views reach the shared
// dialogs, the busy overlay, the sign-in prompt, ads and the snack bar.
namespace RewardUi {

// `view` is the QML dialog's name; the dialog host takes the state.
// Completes with the dialog's answer.
QCoro::Task<QVariant> showDialog(QString view, QObject *state);
// Shows the handle's overlay without waiting; dismissing it closes it.
void showOverlay(LoadingOverlay *overlay);
// The account-required dialog; `replace` closes the page when it is
// dismissed without a choice.
void requireAccount(Router *context, bool replace);
// The ad of a popup placement, not awaited.
void showAd(const QString &placement);
// The remote configuration fetched at once (the check-in switch).
QCoro::Task<> fetchRemoteConfig();

} // namespace RewardUi

// A short notice over the window: the app's snack bar, which lives with the
// poster pages. The builder registers it; the agent application takes it
// from the registry.
class RewardSnackBar
{
public:
    virtual ~RewardSnackBar() = default;
    virtual void show(const QString &message) = 0;
};
