/*
 * Fetches the remote configuration, derives app-wide values from it and keeps it fresh. A reply
 * goes from requestRemoteConfig into secure storage and the per-language cache, then through
 * applyRemoteConfig, which runs a list of steps sorted by stage. The first built-in step replaces
 * the key/value set; later ones derive typed values that the static readers return. Those values,
 * the steps and the refresh timer live in one process-wide state object. The last built-in step
 * starts a timer whose ticks call fetchRemoteConfig again, which closes the loop.
 */
#include "api/remote_config.h"

#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/api_user_token.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

struct StepEntry
{
    int id;
    int stage;
    QString name;
    RemoteConfig::Step step;
};

// The initial values here are what the readers return before the first apply. resetForTests
// assigns a fresh instance, so a field added here is reset with the rest.
struct DerivedValues
{
    QVariantMap updateInfo;
    bool appReviewMode = false;
    bool regionMasking = false;
    QString anonymousStartPage = QStringLiteral("login");
    bool couponsEnabled = false;
    QString officialWebDomain;
    int popupDisplayLimit = 3;
    int configUpdateInterval = 0;
    QString nextConfig;
    QHash<QString, QJsonObject> configCache;
};

struct ConfigState
{
    DerivedValues values;
    QList<StepEntry> steps;
    int nextId = 1;
    std::chrono::milliseconds refreshTick = RemoteConfig::kRefreshTick;
    // The timer is a child of the application object and can be destroyed with it; the QPointer
    // then reads null instead of dangling.
    QPointer<QTimer> configRefreshTimer;
};

void addBuiltInSteps(ConfigState &s);

// Built on first use and never deleted, so it stays valid while other statics are destroyed. The
// built-in steps are added through the fresh pointer because calling state() during its own
// initialisation would re-enter it; the step bodies may call it, as they run later.
ConfigState &state()
{
    static ConfigState *s = [] {
        auto *fresh = new ConfigState;
        addBuiltInSteps(*fresh);
        return fresh;
    }();
    return *s;
}

std::optional<int> integerOf(const QString &text)
{
    return narrowedInteger<int>(integerOfText(text));
}

// The value of the first key (in the text's own order) of a JSON object of
// channel patterns that matches the install channel. None when nothing
// matches or the text is not an object.
std::optional<nlohmann::ordered_json> firstChannelMatch(const QString &key)
{
    // ordered_json keeps the keys as written, which "first match" depends on; QJsonObject would
    // sort them. The false argument turns a syntax error into a discarded value instead of an
    // exception, and the object check below rejects it.
    const auto parsed
        = nlohmann::ordered_json::parse(configValue(key, QStringLiteral("{}")).toStdString(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    const QString channel = AppValues::installChannel();
    for (const auto &[pattern, value] : parsed.items()) {
        if (wildcardMatch(QString::fromStdString(pattern), channel))
            return value;
    }
    return std::nullopt;
}

// A string is taken as it is, because dump() would keep its JSON quotes: "login" must give login.
// Other kinds use their JSON text, so the boolean true gives the text true.
QString textOf(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

void addStep(ConfigState &s, ConfigApplyStage stage, const QString &name, RemoteConfig::Step step)
{
    const int id = s.nextId++;
    StepEntry entry { id, int(stage), name, std::move(step) };
    // upper_bound finds the place behind all entries of an equal stage, which keeps steps of one
    // stage in the order they were added. With stages 100, 600, 600, 800, a new 600 goes in just
    // before the 800.
    auto at = std::upper_bound(
        s.steps.begin(), s.steps.end(), entry.stage, [](int st, const StepEntry &e) { return st < e.stage; });
    s.steps.insert(at, std::move(entry));
}

void addBuiltInSteps(ConfigState &s)
{
    addStep(s, ConfigApplyStage::Consts, QStringLiteral("consts"),
        [](const ConfigApply &a) { RemoteConfig::applyConfigConsts(a.reply, a.language); });

    addStep(s, ConfigApplyStage::UpdateInfo, QStringLiteral("update info"), [](const ConfigApply &a) {
        QJsonValue block = a.reply.value(QStringLiteral("app_update"));
        // Only a missing "app_update" falls back to "const.update". An explicit null does not: it
        // passes the check below and yields no entries.
        if (block.isUndefined())
            block = a.reply.value(QStringLiteral("const")).toObject().value(QStringLiteral("update"));
        if (!block.isUndefined() && !block.isNull() && !block.isObject())
            throw TracedException(QStringLiteral("The update block of the configuration is not a map"));
        auto &values = state().values;
        // The map is rebuilt, so entries the new reply lacks disappear. The flag set by
        // setUpdating is local and is carried over first; a reply with its own "isUpdating" would
        // overwrite it in the loop.
        QVariantMap info { { QStringLiteral("isUpdating"),
            values.updateInfo.value(QStringLiteral("isUpdating"), false) } };
        const QVariantMap entries = block.toObject().toVariantMap();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            info.insert(it.key(), it.value());
        values.updateInfo = info;
    });

    addStep(s, ConfigApplyStage::ApiVersion, QStringLiteral("api version"), [](const ConfigApply &) {
        ConfigConsts::setApiVersion(configValue(QStringLiteral("api_version"), QStringLiteral("3")));
        recomputeApiFlavour();
    });

    addStep(s, ConfigApplyStage::ReviewMode, QStringLiteral("review mode"), [](const ConfigApply &) {
        state().values.appReviewMode = RemoteConfig::isConfigSwitchOn(QStringLiteral("app_review_switch"));
    });

    addStep(s, ConfigApplyStage::ChannelRules, QStringLiteral("region masking"), [](const ConfigApply &) {
        // Without a matching pattern the value from the previous apply, or the default, stays in
        // place.
        if (const auto match = firstChannelMatch(QStringLiteral("node_region_masking")))
            state().values.regionMasking = isTruthy(QVariant(match->is_null() ? QString() : textOf(*match)));
    });
    addStep(
        s, ConfigApplyStage::ChannelRules, QStringLiteral("anonymous start page"), [](const ConfigApply &) {
            // No match keeps the earlier page, while a matching pattern whose value is null sets
            // it back to "login".
            if (const auto match = firstChannelMatch(QStringLiteral("anonymous_start_page")))
                state().values.anonymousStartPage
                    = match->is_null() ? QStringLiteral("login") : textOf(*match);
        });

    addStep(s, ConfigApplyStage::Values, QStringLiteral("plain values"), [](const ConfigApply &) {
        auto &values = state().values;
        values.couponsEnabled = isTruthy(QVariant(configValue(QStringLiteral("enable_coupon"))));
        values.officialWebDomain = configValue(QStringLiteral("official_web_domain"));
        values.popupDisplayLimit = integerOf(configValue(QStringLiteral("popup_display_limit"))).value_or(3);
    });

    addStep(s, ConfigApplyStage::Services, QStringLiteral("remote log"), [](const ConfigApply &) {
        // The log service is optional: when none is registered the step does nothing. Its work is
        // started without waiting, so the chain goes on at once.
        if (RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>())
            spawnGuarded(remoteLog->applyConfig());
    });

    addStep(
        s, ConfigApplyStage::ServerTimes, QStringLiteral("server update times"), [](const ConfigApply &a) {
            ApiService::instance().setServerUpdateTimes(a.reply.value(QStringLiteral("last_modified")), true);
        });

    addStep(s, ConfigApplyStage::Background, QStringLiteral("hub lists"),
        [](const ConfigApply &) { spawnGuarded(mergeConfigHubs()); });
    addStep(s, ConfigApplyStage::Background, QStringLiteral("next refresh"),
        [](const ConfigApply &) { RemoteConfig::scheduleNextConfig(); });
}

} // namespace

int RemoteConfig::addApplyStep(ConfigApplyStage stage, const QString &name, Step step)
{
    auto &s = state();
    // addStep uses nextId and then advances it, so the value read beforehand is the id the new
    // entry gets.
    const int id = s.nextId;
    addStep(s, stage, name, std::move(step));
    return id;
}

void RemoteConfig::removeApplyStep(int id)
{
    // An apply already under way walks its own copy of the list, so a step removed during it can
    // still run once more. An unknown id changes nothing.
    state().steps.removeIf([id](const StepEntry &e) { return e.id == id; });
}

// Accepts two reply shapes: a top-level "config" or, when that is missing, "const.kv". A missing
// or null map is no error; it leaves a set that holds only "currentLang".
void RemoteConfig::applyConfigConsts(const QJsonObject &reply, const QString &language)
{
    QJsonValue config = reply.value(QStringLiteral("config"));
    if (config.isUndefined())
        config = reply.value(QStringLiteral("const")).toObject().value(QStringLiteral("kv"));
    if (!config.isUndefined() && !config.isNull() && !config.isObject())
        throw TracedException(QStringLiteral("The configuration is not a map"));

    // The new set is built completely and swapped in by a single replaceAll, so a malformed reply
    // raises above while the old values are still in place.
    QVariantMap values;
    const QJsonObject map = config.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().isNull() || it.value().isUndefined()) {
            // A null stays in the set as a key with an invalid QVariant, so it differs from a key
            // the reply never had.
            values.insert(it.key(), QVariant());
            continue;
        }
        QString text = jsonText(it.value());
        // Replaces the two characters backslash and n, left over when the text was escaped twice,
        // with a real line break.
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        values.insert(it.key(), text);
    }
    // Inserted after the loop so that it wins over a "currentLang" entry in the reply itself.
    values.insert(
        QStringLiteral("currentLang"), language.isEmpty() ? AppValues::currentLanguage() : language);
    ConfigConsts::replaceAll(values);
}

void RemoteConfig::applyRemoteConfig(
    const QJsonObject &reply, const QString &language, std::optional<std::chrono::milliseconds> timeout)
{
    const ConfigApply apply { reply, language.isEmpty() ? AppValues::currentLanguage() : language, timeout };
    // A copy: a step may add or remove steps.
    const QList<StepEntry> steps = state().steps;
    // Nothing is caught here: a step that raises ends the chain, later steps do not run, and what
    // earlier steps changed stays changed. Only the Loads stage depends on a ready context; the
    // others run regardless.
    for (const StepEntry &entry : steps) {
        if (entry.stage == int(ConfigApplyStage::Loads) && !appContextReady())
            continue;
        entry.step(apply);
    }
}

// Compares part by part as numbers, so "1.10" is above "1.9" (10 against 9). A missing part counts
// as 0, which makes "1.2" equal to "1.2.0"; a part that is not a number also reads as 0.
int RemoteConfig::compareDottedVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qlonglong l = i < left.size() ? left[i].trimmed().toLongLong() : 0;
        const qlonglong r = i < right.size() ? right[i].trimmed().toLongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// A rule is "all" or a list of versions split by "|", of which one match is enough. ">" and "<"
// are strict and a bare version means equal. For app version 2.3.0, "<1.5|>2.2" matches through
// its second part, and "2.3" matches because the missing part counts as 0.
bool RemoteConfig::versionRuleMatches(const QString &target, const QJsonObject &switchMap)
{
    if (!switchMap.contains(target))
        return false;
    const QString rule = jsonText(switchMap.value(target)).trimmed();
    if (rule.isEmpty())
        return false;
    if (rule.toLower() == QStringLiteral("all"))
        return true;

    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    const QString version = AppValues::appVersion();
    for (QString part : rule.split(QLatin1Char('|'))) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        QChar sign;
        if (part.startsWith(QLatin1Char('>')) || part.startsWith(QLatin1Char('<'))) {
            sign = part.front();
            part.remove(0, 1);
        }
        // Checked after the sign is cut off, so only plain dotted numbers reach the comparison.
        // ">=2.0" leaves "=2.0" here and is skipped, without spoiling the other parts of the rule.
        if (!dotted.match(part).hasMatch())
            continue;
        const int c = compareDottedVersions(version, part);
        if ((sign == QLatin1Char('>') && c > 0) || (sign == QLatin1Char('<') && c < 0)
            || (sign.isNull() && c == 0))
            return true;
    }
    return false;
}

// The key holds a JSON object with a "status" and version rules keyed by target. The switch is on
// when the status is truthy and the rule of at least one target matches this app version. With app
// version 2.1, a truthy status and "macos" set to ">2.0" turn it on. A missing key, a broken text
// or an exception reads as off.
bool RemoteConfig::isConfigSwitchOn(const QString &key)
{
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(configValue(key, QStringLiteral("{}")).toUtf8());
        if (!doc.isObject())
            return false;
        const QJsonObject map = doc.object();
        if (!isTruthy(map.value(QStringLiteral("status"))))
            return false;
        const QString channel = AppValues::installChannel();
        const QString bundle = AppValues::bundleId();
        const QString separator = QStringLiteral("::");
        const QStringList targets { channel, bundle, channel + separator + bundle, QStringLiteral("macos"),
            QStringLiteral("macos") + separator + bundle };
        for (const QString &target : targets) {
            if (versionRuleMatches(target, map))
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

double RemoteConfig::configNumber(const QString &key, double fallback)
{
    const double value = realOfText(configValue(key)).value_or(fallback);
    // The floor of 0 also applies to the fallback, so a caller that passes -1 to mean "not set"
    // gets 0.
    return value < 0 ? 0 : value;
}

QVariantMap RemoteConfig::updateInfo()
{
    return state().values.updateInfo;
}

void RemoteConfig::setUpdating(bool updating)
{
    state().values.updateInfo.insert(QStringLiteral("isUpdating"), updating);
}

bool RemoteConfig::appReviewMode()
{
    return state().values.appReviewMode;
}

bool RemoteConfig::regionMasking()
{
    return state().values.regionMasking;
}

QString RemoteConfig::anonymousStartPage()
{
    return state().values.anonymousStartPage;
}

bool RemoteConfig::couponsEnabled()
{
    return state().values.couponsEnabled;
}

QString RemoteConfig::officialWebDomain()
{
    return state().values.officialWebDomain;
}

void RemoteConfig::setOfficialWebDomainForTests(const QString &domain)
{
    state().values.officialWebDomain = domain;
}

int RemoteConfig::popupDisplayLimit()
{
    return state().values.popupDisplayLimit;
}

QString RemoteConfig::nextConfig()
{
    return state().values.nextConfig;
}

void RemoteConfig::install()
{
    // The refresher still goes through the throttle in fetchRemoteConfig; respectServerTime is
    // handed on to that check.
    ApiService::instance().setConfigRefresher([] {
        FetchOptions options;
        options.respectServerTime = true;
        spawnGuarded(fetchRemoteConfig(options));
    });
}

int RemoteConfig::configUpdateInterval()
{
    return state().values.configUpdateInterval;
}

std::optional<QJsonObject> RemoteConfig::configCache(const QString &language)
{
    const auto &cache = state().values.configCache;
    if (!cache.contains(language))
        return std::nullopt;
    return cache.value(language);
}

bool RemoteConfig::configRefreshTimerActive()
{
    const auto &timer = state().configRefreshTimer;
    return timer && timer->isActive();
}

void RemoteConfig::setRefreshTickForTests(std::chrono::milliseconds tick)
{
    state().refreshTick = tick;
}

void RemoteConfig::resetForTests()
{
    auto &s = state();
    // Deleting the timer also clears the QPointer, so no old tick can fire into the reset state.
    // The apply steps and their ids are kept. The update interval returns to 0, which makes the
    // next scheduleNextConfig start a new timer.
    if (s.configRefreshTimer)
        delete s.configRefreshTimer.data();
    s.values = DerivedValues {};
    s.refreshTick = kRefreshTick;
}

QCoro::Task<QJsonObject> RemoteConfig::requestRemoteConfig(
    ApiService &api, std::optional<std::chrono::milliseconds> timeout, const QString &token)
{
    const bool active = AppLifecycle::instance().isForeground();
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("active"), active }, { QStringLiteral("token"), token } };
    options.timeout = timeout;
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=const"), QStringLiteral("/api/v3/configurations"));
    QCoro::Task<QJsonObject> request = api.request(path, options);
    const QJsonObject reply = co_await std::move(request);

    if (!reply.contains(QStringLiteral("error")))
        co_return okDataOf(reply);
    if (!appContextReady()) {
        // No host yet: the stored copy stands in for the server's answer.
        QCoro::Task<std::optional<QJsonValue>> read = secureReadJson(QStringLiteral("serverConfig"));
        const auto stored = co_await std::move(read);
        // When there is no usable stored copy, control falls through and the server's error is
        // raised, just as with a ready host.
        if (stored && stored->isObject())
            co_return stored->toObject();
    }
    // Puts the version back to "3", the same default the api version step uses, before the error
    // leaves.
    ConfigConsts::setApiVersion(QStringLiteral("3"));
    recomputeApiFlavour();
    throw ApiException(reply.value(QStringLiteral("error")).toObject());
}

QCoro::Task<RemoteConfig::FetchResult> RemoteConfig::fetchRemoteConfig(FetchOptions options)
{
    ApiService &api = ApiService::instance();
    // Fixed for the whole fetch: throttle check, fetch mark, cache entry and apply all use this
    // language, even when the user switches while the request waits.
    const QString lang = AppValues::currentLanguage();
    ShouldFetchOptions check;
    check.respectServerTime = options.respectServerTime;
    check.interval = options.interval;
    check.lang = lang;
    const QString key = QStringLiteral("config");

    if (api.shouldFetch(key, check)) {
        // Read before the catch below: a graph without the token's source is
        // a wiring fault, not a failed fetch.
        const QString token = apiUserToken();
        // The service belongs to the app's graph, which may go while the
        // request waits; its answer is then nobody's to apply.
        QPointer<ApiService> service(&api);
        // Set only after the token has been read, because an exception there would skip the catch
        // and leave the flag on. From here each path clears it, unless the service itself is gone.
        api.inFlight()[key] = true;
        try {
            QCoro::Task<QJsonObject> request = requestRemoteConfig(api, options.timeout, token);
            const QJsonObject reply = co_await std::move(request);
            if (!service)
                co_return FetchResult {};
            spawnGuarded(secureWrite(QStringLiteral("serverConfig"),
                QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))));
            MarkFetchedOptions mark;
            mark.lang = lang;
            // Marked and cached before the apply. scheduleNextConfig, which runs inside the apply,
            // reads this fetch time to compute the next one. A step that raises therefore leaves
            // the reply counted as fetched and available to reapplyCached.
            api.markFetched(key, mark);
            state().values.configCache.insert(lang, reply);
            applyRemoteConfig(reply, lang, options.timeout);
            api.inFlight()[key] = false;
        } catch (...) {
            // api is a plain reference into the service, so it may be used after the wait only
            // while the QPointer is still set.
            if (service)
                api.inFlight()[key] = false;
            co_return FetchResult { std::current_exception() };
        }
        // The language changed during the wait, so the values just applied belong to the old one.
        // A second fetch follows for the new language and its result becomes the caller's. Only
        // the timeout is passed on; the other options return to their defaults.
        if (AppValues::currentLanguage() != lang) {
            FetchOptions again;
            again.timeout = options.timeout;
            QCoro::Task<FetchResult> refetch = fetchRemoteConfig(again);
            co_return co_await std::move(refetch);
        }
        co_return FetchResult {};
    }

    // Reached only when the throttle refuses a fetch. The cached reply is applied again on
    // request; with nothing cached for the language the result is still a success.
    if (options.reapplyCached) {
        if (const auto cached = configCache(lang)) {
            try {
                applyRemoteConfig(*cached, lang, options.timeout);
            } catch (...) {
                co_return FetchResult { std::current_exception() };
            }
        }
    }
    co_return FetchResult {};
}

void RemoteConfig::scheduleNextConfig()
{
    auto &s = state();
    int minutes
        = integerOf(configValue(QStringLiteral("config_update_interval"))).value_or(kDefaultUpdateMinutes);
    // Zero and negative numbers are treated like a missing or unreadable text and give the default
    // of 15 minutes.
    if (minutes < 1)
        minutes = kDefaultUpdateMinutes;
    // Every apply comes through here, so the timer is restarted only when the interval changes.
    // The stored interval starts at 0 and minutes is at least 1, so the first call always starts
    // it.
    if (minutes != s.values.configUpdateInterval) {
        s.values.configUpdateInterval = minutes;
        startConfigRefreshTimer();
    }
    const QString lang = AppValues::currentLanguage();
    const auto &lastFetch = ApiService::instance().throttle().lastFetch();
    // Stands in when no fetch is recorded for this language, for instance when a reply is applied
    // without fetchRemoteConfig.
    QDateTime last = Clock::now();
    if (lastFetch.contains(lang) && lastFetch.value(lang).contains(QStringLiteral("config")))
        last = lastFetch.value(lang).value(QStringLiteral("config"));
    // With 15 minutes and a last fetch at 10:00 the lead of 3 gives 12 * 60 = 720 seconds, so
    // 10:12. The cast comes before the multiplication to keep a very large interval from
    // overflowing int.
    const QDateTime next = last.addSecs(qint64(minutes - kNextConfigLeadMinutes) * 60);
    s.values.nextConfig = spacedUtcText(next);
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        spawnGuarded(prefs->setString(QStringLiteral("nextConfig"), s.values.nextConfig));
}

void RemoteConfig::startConfigRefreshTimer()
{
    auto &s = state();
    if (s.configRefreshTimer)
        delete s.configRefreshTimer.data();
    auto *timer = new QTimer(QCoreApplication::instance());
    // The timer ticks at the fixed refreshTick, not at the update interval. Each tick passes the
    // current interval to fetchRemoteConfig, whose throttle decides whether a request goes out.
    timer->setInterval(s.refreshTick);
    QObject::connect(timer, &QTimer::timeout, [] {
        FetchOptions options;
        options.interval = std::chrono::minutes(state().values.configUpdateInterval);
        spawnGuarded(fetchRemoteConfig(options));
    });
    timer->start();
    s.configRefreshTimer = timer;
}
