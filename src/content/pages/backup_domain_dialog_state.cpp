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

namespace {

// Until the poster exporter is joined: the card grabbed as it is drawn.
QCoro::Task<bool> grabAndSave(QPointer<QQuickItem> card, QString fileName, QString message)
{
    Q_UNUSED(message);
    if (!card)
        co_return false;
    QSharedPointer<QQuickItemGrabResult> grab = card->grabToImage();
    if (!grab)
        co_return false;
    co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        co_return false;
    co_return grab->image().save(QDir(folder).filePath(fileName), "PNG");
}

BackupDomainDialogState::CardSaver &cardSaver()
{
    static BackupDomainDialogState::CardSaver saver = grabAndSave;
    return saver;
}

} // namespace

void BackupDomainDialogState::setCardSaver(CardSaver saver)
{
    cardSaver() = saver ? std::move(saver) : CardSaver(grabAndSave);
}

BackupDomainDialogState::BackupDomainDialogState(QObject *parent)
    : PopupDialogState(parent)
    , m_address(backupAddress())
{ }

QString BackupDomainDialogState::backupAddress()
{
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
    QCoro::Task<bool> saving = cardSaver()(card, kFileName, message);
    // Logged at once, not after the save.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("save_backup_domain"), {});
    co_await std::move(saving);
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
