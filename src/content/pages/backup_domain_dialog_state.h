#pragma once

#include "content/pages/backup_card_saver.h"
#include "shell/dialogs/popup_dialog_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <functional>

// The backup-domain card in its dialog: the official site's address as text
// and QR code, saved as a picture in the Downloads folder.
class BackupDomainDialogState : public PopupDialogState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shown by the backup-domain action")
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)

public:
    inline static const QString kFileName = QStringLiteral("korvinet_backup_qr_code.png");

    // Needs a BackupCardSaver in the service registry (throws without one).
    explicit BackupDomainDialogState(QObject *parent = nullptr);

    // "backup_domain" of the configuration, else the built-in address.
    static QString backupAddress();
    QString address() const { return m_address; }
    QString appName() const;

    Q_INVOKABLE void save(QQuickItem *card);
    QCoro::Task<> saveTask(QPointer<QQuickItem> card);
    Q_INVOKABLE QString text(const QString &key) const;

private:
    BackupCardSaver &m_saver;
    QString m_address;
};

// The shell action: the card in a popup dialog over the context's page.
QCoro::Task<> showBackupDomainDialog();
