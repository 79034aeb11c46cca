#include "app/notification_wiring.h"

#include "app/tray_controller.h"

#include "account/user_model.h"
#include "api/remote_config.h"
#include "content/link_opener.h"
#include "content/local_notifications.h"
#include "core/locale_model.h"
#include "platform/desktop_notifier.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/status_bar.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/root_models.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// A notice in the window when the desktop has neither a notification
// service nor a status-bar icon; its button acts as the click.
QCoro::Task<> showInWindow(QString title, QString body, std::function<void()> tap)
{
    auto *state = new PopupDialogState;
    state->setTitle(title);
    state->setMessage(body);
    state->setDismissLabel(LocaleModel::instance().translate(QStringLiteral("confirm")));
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    const QVariant answer = co_await std::move(shown);
    if (answer.toBool())
        tap();
}
} // namespace

DesktopNotifier::Fallback notificationFallback()
{
    DesktopNotifier::Fallback fallback;
    fallback.available = [] {
        TrayController *tray = TrayController::current();
        return tray && tray->availableBar();
    };
    fallback.show = [](const QString &title, const QString &body, std::function<void()> tap) {
        TrayController *tray = TrayController::current();
        StatusBar *bar = tray ? tray->availableBar() : nullptr;
        if (!bar) {
            spawnGuarded(showInWindow(title, body, std::move(tap)));
            return;
        }
        // The balloon shows one notice at a time: a click belongs to the latest.
        static QMetaObject::Connection click;
        QObject::disconnect(click);
        click = QObject::connect(bar, &StatusBar::messageClicked, bar, [tap = std::move(tap)] {
            QObject::disconnect(click);
            tap();
        });
        bar->showMessage(title, body);
    };
    return fallback;
}

void connectNotifications(const QDBusConnection &bus)
{
    // One notifier per graph: a later build (tests) brings its own bus.
    static QPointer<DesktopNotifier> notifier;
    NotificationService::useNotifier(nullptr);
    delete notifier;
    notifier = new DesktopNotifier(bus, QCoreApplication::instance());
    notifier->setFallback(notificationFallback());
    NotificationService::useNotifier(notifier);
    static const int step
        = RemoteConfig::addApplyStep(ConfigApplyStage::Background, QStringLiteral("local notifications"),
            [](const ConfigApply &) { spawnGuarded(NotificationService::scheduleLocalNotifications()); });
    Q_UNUSED(step);
}
