#include "app/update_wiring.h"

#include "account/pages/delete_account_dialog_state.h"
#include "api/pages/developer_page_state.h"
#include "content/pages/about_page_state.h"
#include "content/pages/update_check.h"
#include "content/pages/update_dialog_body_state.h"
#include "platform/guarded_zone.h"
#include "platform/update_package_host.h"
#include "shell/dialogs/dialog_host.h"

void connectUpdates()
{
    AboutPageState::setDeveloperSlot({ QStringLiteral("DeveloperPage"),
        [](Router *, QObject *parent) -> QObject * { return new DeveloperPageState(parent); } });
    UpdatePackageHost::plugIn();
    UpdateCheck::setInAppUpdate([](QString url, QString title, bool forced) -> QCoro::Task<> {
        auto *state = new UpdateDialogBodyState(std::move(title), std::move(url));
        QCoro::Task<QVariant> shown
            = DialogHost::instance().show(QStringLiteral("UpdateDialog"), state, !forced);
        co_await std::move(shown);
    });
    setDeletionUpdateCheckHook([] {
        UpdateCheckOptions options;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    });
}
