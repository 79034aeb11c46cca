#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// What the machine says about itself. Fields the machine does not give are
// empty.
class DeviceInfo
{
public:
    QString computerName;
    // Stable per installation of the OS (the machine id).
    QString systemGuid;
    QString modelIdentifier;
    QString modelName;
    QString osName;
    QString osVersion;
    QString kernelVersion;

    QVariantMap toMap() const;

    // Reads the machine id and the firmware's model fields; rootDir lets
    // tests point it at a fake file-system root.
    static QCoro::Task<DeviceInfo> read(QString rootDir = QStringLiteral("/"));
};
