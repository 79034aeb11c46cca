#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class PrefsStore;
class SharedCompletion;

// Where a filled text goes. Shown text never carries the session token;
// links that hand the token to the service ask for it explicitly.
enum class PlaceholderUse { Display, Link };

// Replaces every "{{name}}" whose name is an app value (app, source,
// clipboardSource, channel, platform, device, osVersion, lang, bundleID,
// version, build, officialWeb, token, name, uid) or an entry of extras;
// other matches stay exactly as written. None gives none.
std::optional<QString> fillPlaceholders(const std::optional<QString> &text, const QVariantMap &extras = {},
    PlaceholderUse use = PlaceholderUse::Display);
QString fillPlaceholders(
    const QString &text, const QVariantMap &extras = {}, PlaceholderUse use = PlaceholderUse::Display);

// For a per-language object: its entry for the current language, else its
// "cn" entry, else ""; null gives ""; anything else its text.
QString localizedValue(const QJsonValue &value);

class LocaleModel;

// What the locale model asks of the configuration and the API client, which
// sit above it. The app registers the one source with the service registry;
// a switch and the "officialWeb" placeholder throw when it is missing.
class LocaleRemote
{
public:
    virtual ~LocaleRemote() = default;
    virtual QString officialWebDomain() const = 0;
    // Lays the configuration kept for a language over the constants, before
    // listeners hear of the switch to it.
    virtual void applyCachedConfig(const QString &code) = 0;
    // Loads a language's remote texts and refreshes the configuration.
    virtual void refreshAfterSwitch(LocaleModel &model, const QString &code) = 0;
};

// The app's language ("en" or "zh_hans") and the translations of both:
// the built-in file of each language with remote entries laid over it. The
// result does not depend on which of the two arrives first.
class LocaleModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the root view")
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString appName READ appName NOTIFY changed)
public:
    using Translations = QMap<QString, QString>;

    static const QStringList &supportedLanguages();

    // prefs and analytics may be null (then no setting is read or written
    // and no analytics parameter is set); the platform locale name is
    // QLocale::system().name() in the app.
    explicit LocaleModel(PrefsStore *prefs, AnalyticsService *analytics, const QString &platformLocaleName,
        QObject *parent = nullptr);
    // The process instance (localeModel), made on first use from the
    // registered services.
    static LocaleModel &instance();
    static void setInstance(LocaleModel *model);

    // override, else stored, else the platform locale.
    static QString chooseLanguage(const std::optional<QString> &override,
        const std::optional<QString> &stored, const QString &platformLocaleName);
    static QLocale localeOf(const QString &code);

    QString language() const { return m_language; }
    QLocale locale() const { return localeOf(m_language); }
    QList<QLocale> supportedLocales() const;
    QStringList appNameKeys() const;

    // Completes once the current language's built-in texts are loaded.
    const SharedCompletion &ready() const { return *m_ready; }

    QString translate(const QString &key, const std::optional<QString> &fallback = std::nullopt,
        const QVariantMap &extras = {}, const std::optional<QString> &lang = std::nullopt) const;
    QString translateFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt,
        const QVariantMap &extras = {}) const;
    // For views: translate(key) with extras.
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &extras = {}) const;
    bool hasTranslation(const QString &key, const QString &lang) const;
    QString appName() const;
    Translations translations(const QString &lang) const
    {
        readAssetTranslationsOnce(lang);
        return m_translations.value(lang);
    }

    void setLanguage(const QString &code);
    // Switches to a supported language other than the current one; runs
    // onChanged with it and notifies listeners.
    Q_INVOKABLE void switchLanguage(const QString &code);
    void switchLanguage(const QString &code, const std::function<void(const QString &)> &onChanged);

    // Built-in texts of code from ":/lib/l10n/<code>.json"; entries already
    // held (remote ones) keep winning.
    QCoro::Task<> loadAssetTranslations(QString code);
    // Remote entries of lang, laid over what is held (remote wins).
    void mergeRemoteTranslations(const QString &lang, const Translations &entries);

    // Filled by the content loaders.
    QHash<QString, QVariantList> topSites;
    QHash<QString, QVariantList> faq;

    // An error of the remote texts: session errors ("invalid token",
    // "invalid user") go to sessionInvalidHandler when it takes them,
    // anything else to onError. An error without text becomes one with the
    // "unexpected_error" text.
    void handleError(std::exception_ptr error, const std::function<void(std::exception_ptr)> &onError = {});
    // Set by the user model while a root view is mounted; true when handled.
    std::function<bool(std::exception_ptr)> sessionInvalidHandler;

    // A switch also loads the new language's remote texts and refreshes the
    // configuration (when the API client is registered); this hook runs
    // after that for the rest (region names), set by its owner.
    std::function<void(const QString &)> onLanguageSwitched;

    // Time-out of the configuration refresh that follows a switch.
    static std::chrono::milliseconds switchConfigTimeout() { return s_switchConfigTimeout; }
    static void setSwitchConfigTimeout(std::chrono::milliseconds timeout) { s_switchConfigTimeout = timeout; }

Q_SIGNALS:
    void changed();

private:
    // After start-up's first page, as a rule.
    static constexpr std::chrono::milliseconds kOtherLanguagesAfter { 1000 };
    void loadRemainingLanguages();
    // Reads code's built-in texts the first time they are asked for (the
    // current language's at once, the others a little after start-up);
    // whether this call read them.
    bool readAssetTranslationsOnce(const QString &code) const;

    QString m_language = QStringLiteral("en");
    QPointer<PrefsStore> m_prefs;
    AnalyticsService *m_analytics = nullptr;
    mutable QHash<QString, Translations> m_translations;
    mutable QSet<QString> m_assetsRead;
    std::shared_ptr<SharedCompletion> m_ready;
    static inline std::chrono::milliseconds s_switchConfigTimeout { 60'000 };
};

// The process instance's translation of key (LocaleModel::translate), for
// code that shows a text.
QString translated(const QString &key, const std::optional<QString> &fallback = std::nullopt,
    const QVariantMap &extras = {});
QString translated(const QString &key, const QVariantMap &extras);
// The process instance's first translated key (LocaleModel::translateFirst).
QString translatedFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt,
    const QVariantMap &extras = {});
