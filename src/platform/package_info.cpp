/*
 * Turns the build's macros into a PackageInfo; fromPlatform() returns a heap copy through a raw
 * pointer.
 */
#include "platform/package_info.h"

PackageInfo PackageInfo::fromBuild()
{
    return PackageInfo { QStringLiteral(KORV_APP_ID), QStringLiteral(KORV_BUNDLE_ID),
        QStringLiteral(KORV_APP_VERSION), QStringLiteral(KORV_BUILD_NUMBER) };
}

QCoro::Task<PackageInfo *> PackageInfo::fromPlatform()
{
    co_return new PackageInfo(fromBuild());
}
