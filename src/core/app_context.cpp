/*
 * Builds the device context at start-up and derives from it the parameters attached to logs and
 * analytics. initAppContext drives the other functions: it awaits the stored id and the device
 * information, combines them, and stores the result in AppValues. Only then does it call the
 * inputs callback and defaultParameters, because the latter reads the device context back from
 * AppValues rather than taking it as an argument. Called earlier, it would report whatever context
 * was there before.
 */
#include "core/app_context.h"

#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/secure_storage.h"
#include "platform/service_registry.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSizeF>
#include <QWindow>

namespace {
QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
} // namespace

QString AppContext::deviceIdFor(const QString &stored, const QString &systemGuid)
{
    if (!stored.isEmpty())
        return stored;
    if (!systemGuid.isEmpty())
        return md5Hex(systemGuid.toUtf8());
    // fillRange counts 32-bit words, so 32 bytes are 8 words. The hash is taken over the base64
    // text, not over the raw bytes.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return md5Hex(random.toBase64());
}

DeviceContext AppContext::contextFrom(const DeviceInfo &info, const QString &deviceId)
{
    DeviceContext context;
    context.deviceInfoData = info.toMap();
    context.systemGuid = info.systemGuid;
    context.deviceName = info.computerName;
    context.deviceBrand = QStringLiteral("apple");
    context.deviceModelId = info.modelIdentifier;
    // Falls back to the identifier, so the model is empty only when both are. isTablet is left for
    // initAppContext to fill in.
    context.deviceModel = info.modelName.isEmpty() ? info.modelIdentifier : info.modelName;
    context.deviceId = deviceId;
    return context;
}

QVariantMap AppContext::defaultParameters(const Inputs &inputs)
{
    const DeviceContext &device = AppValues::deviceContext();
    QVariantMap map {
        { QStringLiteral("app"), AppValues::appId() },
        { QStringLiteral("version"), AppValues::appVersion() },
        { QStringLiteral("build"), AppValues::buildNumber() },
        { QStringLiteral("source"), QStringLiteral("korvinet") },
        { QStringLiteral("channel"), AppValues::installChannel() },
        { QStringLiteral("platform"), QStringLiteral("macos") },
        { QStringLiteral("device"), device.deviceId },
        { QStringLiteral("device_model"), device.deviceModel },
        { QStringLiteral("os_version"), AppValues::osVersion() },
        { QStringLiteral("global_mode"), inputs.globalMode },
        { QStringLiteral("country"), inputs.detectedCountry },
    };
    // These two keys appear only when they add something: a source other than the default, or a
    // chosen country that differs from the detected one.
    if (AppValues::installSource() != QLatin1String("korvinet"))
        map.insert(QStringLiteral("clipboard_source"), AppValues::installSource());
    if (inputs.chosenCountry != inputs.detectedCountry)
        map.insert(QStringLiteral("country_manual"), inputs.chosenCountry);
    return map;
}

bool AppContext::isTabletSize(QSizeF logicalSize)
{
    // Judges by the shorter side, so rotation does not matter: 1024x600 and 600x1024 count as
    // tablets, 1200x599 does not.
    return qMin(logicalSize.width(), logicalSize.height()) >= 600;
}

QCoro::Task<> initAppContext(std::function<AppContext::Inputs()> inputs)
{
    // A failed read yields none, which counts as no stored id.
    const std::optional<QString> stored = co_await secureRead(QStringLiteral("deviceID"));

    const DeviceInfo info = co_await DeviceInfo::read();
    DeviceContext context
        = AppContext::contextFrom(info, AppContext::deviceIdFor(stored.value_or(QString()), info.systemGuid));

    // Without a window isTablet keeps its default, so the main window has to exist by now for its
    // size to count.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (!windows.isEmpty() && windows.first()->devicePixelRatio() != 0)
        context.isTablet = AppContext::isTabletSize(windows.first()->size());
    AppValues::setDeviceContext(context);

    const AppContext::Inputs given = inputs ? inputs() : AppContext::Inputs {};
    const QVariantMap parameters = AppContext::defaultParameters(given);
    mergeLogAttributes(parameters);

    // Works on a copy, so test_hub reaches analytics but not the log attributes. It needs a pinned
    // host outside the list; default Inputs never add it.
    QVariantMap analyticsParameters = parameters;
    if (!given.hostInList && given.pinnedHost)
        analyticsParameters.insert(QStringLiteral("test_hub"), *given.pinnedHost);
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(analyticsParameters);
}
