#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QQuickItem;

// Renders the backup-domain card into the Downloads folder under fileName
// and tells the user the outcome (message on success); true when saved. The
// app implements it over the poster exporter and registers it.
class BackupCardSaver
{
public:
    virtual ~BackupCardSaver() = default;
    virtual QCoro::Task<bool> save(QPointer<QQuickItem> card, QString fileName, QString message) = 0;
};
