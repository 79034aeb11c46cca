#pragma once

#include "core/app_values.h"
#include "platform/device_info.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The device context that start-up sets once: device id, device information
// and the default parameters of analytics and of the remote log.
class AppContext
{
public:
    // What the default parameters take from the connection controller and
    // the API host state.
    struct Inputs
    {
        bool globalMode = false;
        QString detectedCountry;
        QString chosenCountry;
        // Whether the current API host is one of the listed hosts.
        bool hostInList = true;
        // The API host pinned in the settings, when one is.
        std::optional<QString> pinnedHost;
    };

    // The device id: the stored one when not empty, else the MD5 of the
    // system GUID, else the MD5 of 32 random bytes in base64 (not stored, so
    // such a machine gets a new id at every start).
    static QString deviceIdFor(const QString &stored, const QString &systemGuid);
    static DeviceContext contextFrom(const DeviceInfo &info, const QString &deviceId);
    static QVariantMap defaultParameters(const Inputs &inputs);
    // Whether a view of this size in logical pixels counts as a tablet.
    static bool isTabletSize(QSizeF logicalSize);
};

// Reads the device information, fills AppValues' device context and hands
// the default parameters to the remote log and to analytics. The inputs come
// from services of later subsystems, read once the device context is set.
QCoro::Task<> initAppContext(std::function<AppContext::Inputs()> inputs = {});
