#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the device information gave at start-up (set once by initAppContext).
struct DeviceContext
{
    QString deviceId;
    QString deviceName;
    QString deviceBrand;
    QString deviceModelId;
    QString deviceModel;
    QString systemGuid;
    QVariantMap deviceInfoData;
    std::optional<bool> isTablet;
};

// Tells views that a value they show has changed (themed images follow the
// install source and the language).
class AppValueSignals final : public QObject
{
    Q_OBJECT
public:
    static AppValueSignals &instance();

Q_SIGNALS:
    void installSourceChanged();
    void currentLanguageChanged();
};

// The app's process-wide values. Each one is computed at its first read and
// kept until one of its setters runs. Values that read a service (package
// information, settings) must not be read before that service is ready.
class AppValues
{
public:
    // Identity, from the package information.
    static QString bundleId();
    static QString appVersion();
    static QString buildNumber();
    static QString osVersion();

    static QString currentLanguage();
    static void setCurrentLanguage(const QString &language);

    // Setting "app", else the brand this program was built for.
    static QString appId();
    static void setAppId(const QString &id);
    // The app id compiled in, which picks the brand.
    static QString builtInAppId();
    static QString installSource();
    static void setInstallSource(const QString &source);
    static QString installChannel();
    static void setInstallChannel(const QString &channel);
    static QMap<QString, QString> installLinkParams();
    static void setInstallLinkParams(const QMap<QString, QString> &params);

    // Start-up progress; unset until the first stage.
    static std::optional<double> startupStage();
    static void setStartupStage(double stage);
    // The stage as shown: shortest decimal form, at least one digit after
    // the point ("7.1", "10.0"); empty while unset.
    static QString startupStageText();
    static QString formatStage(double stage);

    static std::optional<QString> languageOverride();
    static void setLanguageOverride(const QString &language);
    static std::optional<QString> appSupportDir();
    static void setAppSupportDir(const QString &path);

    static const DeviceContext &deviceContext();
    static void setDeviceContext(const DeviceContext &context);
    static QString deviceId() { return deviceContext().deviceId; }

    // How the lazy values read a text setting (installed once the settings
    // store is ready; until then every setting reads as absent).
    using SettingLookup = std::function<std::optional<QString>(const QString &key)>;
    static void setSettingLookup(SettingLookup lookup);

    static void resetForTests();
};
