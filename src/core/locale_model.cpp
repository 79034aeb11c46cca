/*
 * Picks the app's language, holds the texts of each supported language and fills the "{{name}}"
 * placeholders in them. The constructor chooses from override, stored setting and platform locale,
 * reads that language's built-in file and leaves the other to a timer. Lookups pass through
 * readAssetTranslationsOnce, so a language is read on first use even before the timer fires.
 * Built-in and remote texts share m_translations, where remote entries win in either order of
 * arrival. switchLanguage needs a registered LocaleRemote and updates the language everywhere
 * before it emits changed.
 */
#include "core/locale_model.h"

#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace {
const QString kLangCodeKey = QStringLiteral("langCode");

// No value means an unknown name, and the placeholder stays as written; an empty text means a
// known name with nothing to show. Signed out, "{{uid}}" becomes "" while "{{foo}}" stays
// "{{foo}}".
std::optional<QString> appValue(const QString &name, PlaceholderUse use)
{
    // The table is built once but holds functions, so each fill reads the value of that moment,
    // such as the language after a switch.
    static const QHash<QString, std::function<QString()>> table = {
        { QStringLiteral("app"), [] { return AppValues::appId(); } },
        { QStringLiteral("source"), [] { return QStringLiteral("korvinet"); } },
        { QStringLiteral("clipboardSource"), [] { return AppValues::installSource(); } },
        { QStringLiteral("channel"), [] { return AppValues::installChannel(); } },
        { QStringLiteral("platform"), [] { return QStringLiteral("macos"); } },
        { QStringLiteral("device"), [] { return AppValues::deviceId(); } },
        { QStringLiteral("osVersion"), [] { return AppValues::osVersion(); } },
        { QStringLiteral("lang"), [] { return AppValues::currentLanguage(); } },
        { QStringLiteral("bundleID"), [] { return AppValues::bundleId(); } },
        { QStringLiteral("version"), [] { return AppValues::appVersion(); } },
        { QStringLiteral("build"), [] { return AppValues::buildNumber(); } },
        { QStringLiteral("officialWeb"),
            [] { return ServiceRegistry::instance().get<LocaleRemote>().officialWebDomain(); } },
        { QStringLiteral("name"),
            [] { return currentUser() ? currentUser()->name.value_or(QString()) : QString(); } },
        { QStringLiteral("uid"),
            [] { return currentUser() ? currentUser()->uid.value_or(QString()) : QString(); } },
    };
    // Kept out of the table because the answer depends on use. Shown text gets "" rather than no
    // value, so the raw placeholder does not appear either.
    if (name == QLatin1String("token")) {
        if (use == PlaceholderUse::Display)
            return QString();
        return currentUser() ? currentUser()->token : QString();
    }
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return it.value()();
}
} // namespace

QString fillPlaceholders(const QString &text, const QVariantMap &extras, PlaceholderUse use)
{
    // The middle is lazy, so two placeholders on one line match separately, while the braces are
    // greedy. "{{{uid}}}" is one match whose name is "{uid}", which is no app value, so it stays
    // unless extras has that name.
    static const QRegularExpression pattern(QStringLiteral("\\{{2,}.*?\\}{2,}"));
    if (!text.contains(QLatin1String("{{")))
        return text;
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between the previous match and this one; the piece after the last
        // match is added behind the loop.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString match = m.captured();
        // Two braces are cut from each end: "{{name}}" has 8 characters, so mid(2, 4) gives
        // "name".
        const QString name = match.mid(2, match.size() - 4);
        std::optional<QString> value;
        // Extras come first, so an entry called "lang" hides the app value of that name.
        if (extras.contains(name)) {
            // Extras may carry the token only into links.
            value = (name == QLatin1String("token") && use == PlaceholderUse::Display)
                ? QString()
                : extras.value(name).toString();
        } else {
            value = appValue(name, use);
        }
        // Inserted values are not scanned again, since the matches run over the original text. A
        // user name containing "{{uid}}" therefore stays as it is.
        out += value ? *value : match;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::optional<QString> fillPlaceholders(
    const std::optional<QString> &text, const QVariantMap &extras, PlaceholderUse use)
{
    if (!text)
        return std::nullopt;
    // Dereferenced to reach the plain QString overload; passing the optional itself would call
    // this function again without end.
    return fillPlaceholders(*text, extras, use);
}

QString localizedValue(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        const QJsonValue own = map.value(AppValues::currentLanguage());
        // A null entry counts as absent but an empty text does not. In English, {"en": null, "cn":
        // "x"} gives "x", and {"en": "", "cn": "x"} gives "".
        if (!own.isUndefined() && !own.isNull())
            return jsonText(own);
        const QJsonValue cn = map.value(QStringLiteral("cn"));
        if (!cn.isUndefined() && !cn.isNull())
            return jsonText(cn);
        return {};
    }
    return jsonText(value);
}

const QStringList &LocaleModel::supportedLanguages()
{
    // Each code is also the name of a file under ":/lib/l10n/", and chooseLanguage and appName
    // compare with these spellings.
    static const QStringList languages = { QStringLiteral("en"), QStringLiteral("zh_hans") };
    return languages;
}

QString LocaleModel::chooseLanguage(const std::optional<QString> &override,
    const std::optional<QString> &stored, const QString &platformLocaleName)
{
    // An override hides the stored code even when it is not supported: override "fr" with stored
    // "zh_hans" goes on to the platform locale, not back to the stored value.
    const std::optional<QString> wanted = override ? override : stored;
    if (wanted && supportedLanguages().contains(*wanted))
        return *wanted;
    // The part before the first "_" decides: "zh_CN" and "zh_TW" both give "zh_hans", "en_GB"
    // gives "en", and "de_DE" or an empty name ends at "en".
    const QStringList parts = platformLocaleName.split(QLatin1Char('_'));
    const QString first = parts.value(0).toLower();
    if (first == QLatin1String("en") || first == QLatin1String("zh_hans"))
        return first;
    if (first == QLatin1String("zh"))
        return QStringLiteral("zh_hans");
    return QStringLiteral("en");
}

QLocale LocaleModel::localeOf(const QString &code)
{
    const QStringList parts = code.split(QLatin1Char('_'));
    if (parts.size() >= 2) {
        // Brings the second part into the form of a script name: "zh_hans" becomes "zh_Hans".
        const QLocale locale(
            parts[0] + QLatin1Char('_') + parts[1].left(1).toUpper() + parts[1].mid(1).toLower());
        // QLocale answers a name it does not know with the C locale, so that result counts as a
        // failure and falls through to English.
        if (locale.language() != QLocale::C)
            return locale;
    } else if (!parts.isEmpty()) {
        const QLocale locale(parts[0]);
        if (locale.language() != QLocale::C)
            return locale;
    }
    return QLocale(QLocale::English);
}

LocaleModel::LocaleModel(
    PrefsStore *prefs, AnalyticsService *analytics, const QString &platformLocaleName, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_analytics(analytics)
    , m_ready(std::make_shared<SharedCompletion>())
{
    const std::optional<QString> override = AppValues::languageOverride();
    std::optional<QString> stored;
    if (m_prefs) {
        try {
            // A stored value of another type counts as nothing stored, so start-up goes on with
            // the platform locale.
            stored = m_prefs->getString(kLangCodeKey);
        } catch (const PrefsTypeError &) { }
    }
    // A stored "fr" on a "zh_CN" system gives "zh_hans", which then replaces the stored code
    // below. With neither an override nor a stored code, nothing is written.
    const QString chosen = chooseLanguage(override, stored, platformLocaleName);
    setLanguage(chosen);
    // A language taken from the platform locale is not stored.
    if (m_prefs && ((stored && *stored != chosen) || (!stored && override)))
        spawnGuarded(m_prefs->setString(kLangCodeKey, chosen));
    AppValues::setCurrentLanguage(chosen);

    // setLanguage may have returned early, when the choice equals the initial "en" and analytics
    // already has its parameter. This makes sure the file is read before m_ready completes.
    readAssetTranslationsOnce(chosen);
    // The chosen language's built-in texts are read. The others serve a
    // later switch (which reads its language itself if it comes first), so
    // they wait until start-up has drawn its first page.
    m_ready->complete();
    // The timer is bound to this object, so it is dropped if the model is destroyed first.
    QTimer::singleShot(kOtherLanguagesAfter, this, &LocaleModel::loadRemainingLanguages);
}

void LocaleModel::loadRemainingLanguages()
{
    for (const QString &code : supportedLanguages())
        readAssetTranslationsOnce(code);
}

namespace {
LocaleModel *&instanceSlot()
{
    // One static pointer behind a reference, so that instance and setInstance work on the same
    // slot.
    static LocaleModel *model = nullptr;
    return model;
}
} // namespace

LocaleModel &LocaleModel::instance()
{
    LocaleModel *&model = instanceSlot();
    if (!model) {
        ServiceRegistry &registry = ServiceRegistry::instance();
        // The slot is filled only once the constructor returns. Code that the constructor calls
        // must not use instance(), or it would start building another model.
        model = new LocaleModel(
            registry.find<PrefsStore>(), registry.find<AnalyticsService>(), QLocale::system().name());
    }
    return *model;
}

void LocaleModel::setInstance(LocaleModel *model)
{
    // The replaced model is not deleted here. Setting null makes the next instance() call build a
    // new one.
    instanceSlot() = model;
}

QList<QLocale> LocaleModel::supportedLocales() const
{
    // Same order as supportedLanguages(); a new language needs an entry in both.
    return { QLocale(QLocale::English),
        QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China) };
}

QStringList LocaleModel::appNameKeys() const
{
    QStringList keys;
    const QString source = AppValues::installSource();
    auto add = [&keys](const QString &key) {
        if (!keys.contains(key))
            keys << key;
    };
    // The whole source comes first, then its parts, then the general key. Source "a|b" gives
    // "app_name_a|b", "app_name_a", "app_name_b" and "app_name_korvinet"; add drops repeats, as
    // when the source has no "|".
    add(QStringLiteral("app_name_") + source);
    for (const QString &part : source.split(QLatin1Char('|')))
        add(QStringLiteral("app_name_") + part);
    add(QStringLiteral("app_name_korvinet"));
    return keys;
}

bool LocaleModel::hasTranslation(const QString &key, const QString &lang) const
{
    readAssetTranslationsOnce(lang);
    const auto it = m_translations.constFind(lang);
    return it != m_translations.constEnd() && it->contains(key);
}

QString LocaleModel::translate(const QString &key, const std::optional<QString> &fallback,
    const QVariantMap &extras, const std::optional<QString> &lang) const
{
    // An explicit lang serves this one lookup and leaves the current language alone.
    const QString language = lang.value_or(m_language);
    readAssetTranslationsOnce(language);
    const auto texts = m_translations.constFind(language);
    if (texts != m_translations.constEnd()) {
        const auto it = texts->constFind(key);
        if (it != texts->constEnd())
            return fillPlaceholders(*it, extras);
    }
    // The fallback is returned as given, with its placeholders unfilled, whereas a found text and
    // the key itself are filled.
    if (fallback)
        return *fallback;
    return fillPlaceholders(key, extras);
}

QString LocaleModel::translateFirst(
    const QStringList &keys, const std::optional<QString> &fallback, const QVariantMap &extras) const
{
    for (const QString &key : keys)
        if (hasTranslation(key, m_language))
            return translate(key, fallback, extras);
    if (fallback)
        return *fallback;
    // Without a fallback the last key stands in for the text, unfilled, unlike in translate.
    return keys.isEmpty() ? QString() : keys.last();
}

QString LocaleModel::text(const QString &key, const QVariantMap &extras) const
{
    return translate(key, std::nullopt, extras);
}

QString LocaleModel::appName() const
{
    // Used when none of the name keys has a text in the current language.
    const QString builtIn
        = m_language == QLatin1String("zh_hans") ? QStringLiteral("柯沃加速器") : QStringLiteral("KORVinet");
    return translateFirst(appNameKeys(), builtIn);
}

void LocaleModel::setLanguage(const QString &code)
{
    // The language alone is not enough to return: m_language starts as "en", so a first call with
    // "en" must still go on to set the analytics parameter and the log attribute. Checking the
    // code, storing it and emitting changed are left to the callers.
    if (code == m_language && m_analytics
        && m_analytics->defaultParameters().contains(QStringLiteral("lang_code")))
        return;
    m_language = code;
    readAssetTranslationsOnce(code);
    if (m_analytics)
        m_analytics->setDefaultParameters({ { QStringLiteral("lang_code"), code } });
    mergeLogAttributes({ { QStringLiteral("lang_code"), code } });
}

void LocaleModel::switchLanguage(const QString &code)
{
    switchLanguage(code, {});
}

void LocaleModel::switchLanguage(const QString &code, const std::function<void(const QString &)> &onChanged)
{
    if (code == m_language || !supportedLanguages().contains(code))
        return;
    // Looked up before anything changes: without the app's source a switch
    // fails whole.
    LocaleRemote &remote = ServiceRegistry::instance().get<LocaleRemote>();
    setLanguage(code);
    // localizedValue and "{{lang}}" read this copy and not m_language, so both must agree before a
    // callback or listener runs.
    AppValues::setCurrentLanguage(code);
    if (m_prefs)
        spawnGuarded(m_prefs->setString(kLangCodeKey, code));
    // Runs before the cached configuration is applied, so the callback sees the new language but
    // must not count on that language's constants.
    if (onChanged)
        onChanged(code);
    // Listeners read the new language's constants when they hear of it.
    remote.applyCachedConfig(code);
    Q_EMIT changed();
    remote.refreshAfterSwitch(*this, code);
    if (onLanguageSwitched)
        onLanguageSwitched(code);
}

namespace {
// A file that is missing or not a flat object of texts yields none.
std::optional<LocaleModel::Translations> readAssetFile(const QString &code)
{
    try {
        QFile file(QStringLiteral(":/lib/l10n/") + code + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        // Text that cannot be parsed gives a null document, which passes and yields an empty set;
        // a top-level array yields none.
        if (!doc.isObject() && !doc.isNull())
            return std::nullopt;
        LocaleModel::Translations loaded;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // One value that is not a text rejects the whole file, so no partial set is returned.
            if (!it.value().isString())
                return std::nullopt;
            loaded.insert(it.key(), it.value().toString());
        }
        return loaded;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

bool LocaleModel::readAssetTranslationsOnce(const QString &code) const
{
    if (m_assetsRead.contains(code))
        return false;
    // Marked before the read, so a missing file is not tried again at each lookup.
    m_assetsRead.insert(code);
    std::optional<Translations> loaded = readAssetFile(code);
    if (!loaded)
        return false;
    // What is already held (remote entries that came first) keeps winning.
    const Translations held = m_translations.value(code);
    // With a file of a=1, b=2 and a held b=9, the result is a=1, b=9.
    for (auto it = held.begin(); it != held.end(); ++it)
        loaded->insert(it.key(), it.value());
    m_translations.insert(code, *loaded);
    return true;
}

QCoro::Task<> LocaleModel::loadAssetTranslations(QString code)
{
    // Forgetting the mark forces a new read. Texts held from the earlier read win as well, so a
    // repeat adds missing keys but changes no existing one.
    m_assetsRead.remove(code);
    if (readAssetTranslationsOnce(code) && code == m_language)
        Q_EMIT changed();
    co_return;
}

void LocaleModel::mergeRemoteTranslations(const QString &lang, const Translations &entries)
{
    // Creates the entry if needed without marking the file as read, so the built-in texts can
    // still be laid beneath later.
    Translations &held = m_translations[lang];
    for (auto it = entries.begin(); it != entries.end(); ++it)
        held.insert(it.key(), it.value());
    Q_EMIT changed();
}

void LocaleModel::handleError(
    std::exception_ptr error, const std::function<void(std::exception_ptr)> &onError)
{
    QString message = TracedException::textOf(error);
    if (message.isEmpty()) {
        message = translate(QStringLiteral("unexpected_error"));
        error = std::make_exception_ptr(TracedException(message));
    }
    // A handler that returns false leaves the error to onError, as does a missing handler.
    if ((message == QLatin1String("invalid token") || message == QLatin1String("invalid user"))
        && sessionInvalidHandler && sessionInvalidHandler(error))
        return;
    if (onError)
        onError(error);
}

QString translated(const QString &key, const std::optional<QString> &fallback, const QVariantMap &extras)
{
    // Asks for the instance at each call, so a model set through setInstance takes effect at once.
    return LocaleModel::instance().translate(key, fallback, extras);
}

QString translated(const QString &key, const QVariantMap &extras)
{
    return LocaleModel::instance().translate(key, std::nullopt, extras);
}

QString translatedFirst(
    const QStringList &keys, const std::optional<QString> &fallback, const QVariantMap &extras)
{
    return LocaleModel::instance().translateFirst(keys, fallback, extras);
}
