/*
 * Shows the backup address in a popup dialog and saves its card as a picture. The address is read
 * once at construction, so a later configuration change does not reach an open dialog. Saving goes
 * from the QML call through a guarded coroutine to the registered saver, and the dialog closes
 * afterwards.
 */
#include "content/pages/backup_domain_dialog_state.h"

#include "api/config_consts.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"

#include <QDir>
#include <QQuickItemGrabResult>
#include <QStandardPaths>

#include <QCoroSignal>

BackupDomainDialogState::BackupDomainDialogState(QObject *parent)
    : PopupDialogState(parent)
    , m_saver(ServiceRegistry::instance().get<BackupCardSaver>())
    , m_address(backupAddress())
{ }

QString BackupDomainDialogState::backupAddress()
{
    // A configured key wins even if its value is empty; the built-in text applies only when the
    // key is absent.
    if (ConfigConsts::contains(QStringLiteral("backup_domain")))
        return configValue(QStringLiteral("backup_domain"));
    return BuiltinConfig::text(QStringLiteral("backup_domain"));
}

QString BackupDomainDialogState::appName() const
{
    return LocaleModel::instance().appName();
}

QString BackupDomainDialogState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

void BackupDomainDialogState::save(QQuickItem *card)
{
    spawnGuarded(saveTask(QPointer<QQuickItem>(card)));
}

QCoro::Task<> BackupDomainDialogState::saveTask(QPointer<QQuickItem> card)
{
    const ResumeGuard self(this);
    const QString message = LocaleModel::instance().translate(
        QStringLiteral("backup_domain_qr_saved"), std::nullopt, { { QStringLiteral("file"), kFileName } });
    // The task starts running here and is awaited below. The card travels as a guarded pointer
    // because QML may destroy it meanwhile.
    QCoro::Task<bool> saving = m_saver.save(card, kFileName, message);
    // Logged at once, not after the save.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("save_backup_domain"), {});
    co_await std::move(saving);
    // The dialog may have been destroyed during the wait. The save's result is not read, so the
    // dialog closes after a failed save too.
    if (!self)
        co_return;
    if (self)
        popDialogState(self, QVariant());
}

QCoro::Task<> showBackupDomainDialog()
{
    auto *state = new BackupDomainDialogState;
    QString view = QStringLiteral("BackupDomainDialog");
    QCoro::Task<QVariant> shown = DialogHost::instance().show(std::move(view), state);
    co_await std::move(shown);
}
