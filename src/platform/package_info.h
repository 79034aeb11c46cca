#pragma once

#include <QCoroTask>
#include <QString>

// The app's package information: display name, bundle id, version and build
// number. The platform here is the build itself, so they come from CMake.
class PackageInfo
{
public:
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    static PackageInfo fromBuild();
    // The registry's asynchronous factory.
    static QCoro::Task<PackageInfo *> fromPlatform();
};
