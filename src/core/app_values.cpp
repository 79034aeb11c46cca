/*
 * Holds the process-wide values behind AppValues in one static State, created on first use. Values
 * with a default sit in Lazy, which computes them on the first read and then keeps them; plain
 * optionals and maps stay empty until a setter fills them. App id, install source and install
 * channel come from a settings lookup that is installed later, so their defaults are not kept
 * until it exists. The setters for language and install source announce changes through
 * AppValueSignals, after the new value is in place.
 */
#include "core/app_values.h"

#include "platform/package_info.h"
#include "platform/service_registry.h"

#include <QLocale>
#include <QSysInfo>

namespace {
// A value computed on demand and then kept. settled says whether the source is ready; without it
// the first result is final. set() overrides both, so init is not asked again afterwards.
template <class T> class Lazy
{
public:
    explicit Lazy(std::function<T()> init, bool (*settled)() = nullptr)
        : m_init(std::move(init))
        , m_settled(settled)
    { }
    T get()
    {
        if (m_value)
            return *m_value;
        T value = m_init();
        // A value read before its source is ready is not kept, so an early
        // read cannot freeze the default.
        if (!m_settled || m_settled())
            m_value = value;
        return value;
    }
    void set(T value) { m_value = std::move(value); }

private:
    std::function<T()> m_init;
    bool (*m_settled)();
    std::optional<T> m_value;
};

const QString kDefaultSource = QStringLiteral("korvinet");

// Kept outside State so that settingsReady, a plain function without captures, can serve as the
// settled check.
AppValues::SettingLookup &settingLookup()
{
    static AppValues::SettingLookup lookup;
    return lookup;
}

bool settingsReady()
{
    return bool(settingLookup());
}

// Only a missing entry gives the fallback; an empty text found in the settings is returned as it
// is.
QString setting(const QString &key, const QString &fallback)
{
    if (settingLookup()) {
        const std::optional<QString> value = settingLookup()(key);
        if (value)
            return *value;
    }
    return fallback;
}

// The package values have no settled check, so their first read is final: a PackageInfo registered
// after it no longer changes them.
PackageInfo packageInfo()
{
    if (const PackageInfo *registered = ServiceRegistry::instance().find<PackageInfo>())
        return *registered;
    return PackageInfo::fromBuild();
}

struct State
{
    Lazy<QString> bundleId { [] { return packageInfo().packageName; } };
    Lazy<QString> appVersion { [] { return packageInfo().version; } };
    Lazy<QString> buildNumber { [] { return packageInfo().buildNumber; } };
    Lazy<QString> osVersion { [] { return QSysInfo::productVersion(); } };
    Lazy<QString> currentLanguage { [] { return QStringLiteral("en"); } };
    // Before the lookup is installed each read returns the built-in id without keeping it; the
    // first read afterwards keeps what the settings say.
    Lazy<QString> appId { [] { return setting(QStringLiteral("app"), AppValues::builtInAppId()); },
        settingsReady };
    Lazy<QString> installSource { [] { return setting(QStringLiteral("resetSource"), kDefaultSource); },
        settingsReady };
    Lazy<QString> installChannel { [] { return setting(QStringLiteral("resetChannel"), kDefaultSource); },
        settingsReady };
    QMap<QString, QString> installLinkParams;
    std::optional<double> startupStage;
    std::optional<QString> languageOverride;
    std::optional<QString> appSupportDir;
    DeviceContext deviceContext;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

QString AppValues::bundleId()
{
    return state().bundleId.get();
}
QString AppValues::appVersion()
{
    return state().appVersion.get();
}
QString AppValues::buildNumber()
{
    return state().buildNumber.get();
}
QString AppValues::osVersion()
{
    return state().osVersion.get();
}

AppValueSignals &AppValueSignals::instance()
{
    static AppValueSignals notifier;
    return notifier;
}

QString AppValues::currentLanguage()
{
    return state().currentLanguage.get();
}
void AppValues::setCurrentLanguage(const QString &language)
{
    // The old value is read through the getter, so setting "en" on a fresh state counts as no
    // change and emits nothing.
    const QString before = currentLanguage();
    state().currentLanguage.set(language);
    if (language != before)
        Q_EMIT AppValueSignals::instance().currentLanguageChanged();
}

QString AppValues::appId()
{
    return state().appId.get();
}
void AppValues::setAppId(const QString &id)
{
    state().appId.set(id);
}
QString AppValues::builtInAppId()
{
    return QStringLiteral(KORV_APP_ID);
}

QString AppValues::installSource()
{
    return state().installSource.get();
}
void AppValues::setInstallSource(const QString &source)
{
    const QString before = installSource();
    // An explicitly set source is kept even before the settings are ready, and the lookup is then
    // no longer asked for it.
    state().installSource.set(source);
    if (source != before)
        Q_EMIT AppValueSignals::instance().installSourceChanged();
}
QString AppValues::installChannel()
{
    return state().installChannel.get();
}
void AppValues::setInstallChannel(const QString &channel)
{
    state().installChannel.set(channel);
}

QMap<QString, QString> AppValues::installLinkParams()
{
    return state().installLinkParams;
}
void AppValues::setInstallLinkParams(const QMap<QString, QString> &params)
{
    state().installLinkParams = params;
}

std::optional<double> AppValues::startupStage()
{
    return state().startupStage;
}
void AppValues::setStartupStage(double stage)
{
    state().startupStage = stage;
}

QString AppValues::startupStageText()
{
    const std::optional<double> stage = startupStage();
    return stage ? formatStage(*stage) : QString();
}

QString AppValues::formatStage(double stage)
{
    // The shortest form drops a zero fraction, so 2 gives "2" and becomes "2.0", while 2.5 stays
    // "2.5".
    QString text = QString::number(stage, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

std::optional<QString> AppValues::languageOverride()
{
    return state().languageOverride;
}
void AppValues::setLanguageOverride(const QString &language)
{
    state().languageOverride = language;
}
std::optional<QString> AppValues::appSupportDir()
{
    return state().appSupportDir;
}
void AppValues::setAppSupportDir(const QString &path)
{
    state().appSupportDir = path;
}

const DeviceContext &AppValues::deviceContext()
{
    // The reference points into the static State, so a holder sees the values of later
    // setDeviceContext calls; copy it to keep a snapshot.
    return state().deviceContext;
}
void AppValues::setDeviceContext(const DeviceContext &context)
{
    state().deviceContext = context;
}

void AppValues::setSettingLookup(SettingLookup lookup)
{
    // Values already kept in a Lazy are not cleared, so a second lookup affects only those not yet
    // read or set.
    settingLookup() = std::move(lookup);
    // A source read before the settings were there may read otherwise now.
    Q_EMIT AppValueSignals::instance().installSourceChanged();
}

void AppValues::resetForTests()
{
    // Both stores are reset before the signals go out, so listeners that read back at once get the
    // defaults.
    state() = State {};
    settingLookup() = nullptr;
    Q_EMIT AppValueSignals::instance().installSourceChanged();
    Q_EMIT AppValueSignals::instance().currentLanguageChanged();
}
