#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ApiService;

// Where a step of the apply chain runs. A subsystem that derives its own values
// from the configuration adds a step at the slot that fits (e.g. routing modes
// at RoutingModes, menus at Services); steps of one slot run in the order they
// were added. Every step sees the new configConsts.
enum class ConfigApplyStage : int {
    Consts = 100,
    UpdateInfo = 200,
    ApiVersion = 300,
    ReviewMode = 400,
    RoutingModes = 500,
    ChannelRules = 600,
    Values = 800,
    PopularSites = 1100,
    Services = 1200,
    ServerTimes = 1300,
    // Loads that only make sense with a mounted view and a ready host.
    Loads = 1400,
    // Work started without waiting: hub merge, session time-out, next refresh, notifications.
    Background = 1500,
    Cleanup = 1600,
};

// What one apply hands to each step.
struct ConfigApply
{
    QJsonObject reply;
    QString language;
    std::optional<std::chrono::milliseconds> timeout;
};

// The remote configuration: fetch with its throttle, stored copy and cache per
// language, the apply chain with the values derived from it, the refresh timer,
// and the readers for numbers and feature switches.
class RemoteConfig
{
public:
    using Step = std::function<void(const ConfigApply &)>;

    static constexpr std::chrono::milliseconds kRefreshTick { 60'000 };
    static constexpr int kDefaultUpdateMinutes = 15;
    // "nextConfig" is due this many minutes before the refresh interval ends.
    static constexpr int kNextConfigLeadMinutes = 3;

    // Lets replies whose "last_modified" announces a newer configuration
    // start a refresh (once, at start-up).
    static void install();

    // Adds a step to the apply chain; the id removes it again.
    static int addApplyStep(ConfigApplyStage stage, const QString &name, Step step);
    static void removeApplyStep(int id);

    // Fetches (when the throttle lets it) and applies. Never raises: the
    // result holds no error on success or when nothing was fetched.
    struct FetchResult
    {
        std::exception_ptr error;
        bool failed() const { return bool(error); }
    };
    struct FetchOptions
    {
        bool respectServerTime = false;
        std::optional<std::chrono::milliseconds> interval;
        bool reapplyCached = false;
        std::optional<std::chrono::milliseconds> timeout;
    };
    static QCoro::Task<FetchResult> fetchRemoteConfig(FetchOptions options);
    static QCoro::Task<FetchResult> fetchRemoteConfig() { return fetchRemoteConfig(FetchOptions {}); }
    // The reply data of the configuration request; raises on failure.
    static QCoro::Task<QJsonObject> requestRemoteConfig(
        ApiService &api, std::optional<std::chrono::milliseconds> timeout, const QString &token);

    // Fills configConsts from a reply; raises when "config" is not a map.
    static void applyConfigConsts(const QJsonObject &reply, const QString &language = {});
    // Runs the whole apply chain; raises when a step fails (configConsts may
    // already have been replaced then).
    static void applyRemoteConfig(const QJsonObject &reply, const QString &language = {},
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    static bool isConfigSwitchOn(const QString &key);
    static bool versionRuleMatches(const QString &target, const QJsonObject &switchMap);
    static int compareDottedVersions(const QString &a, const QString &b);
    static double configNumber(const QString &key, double fallback);

    static void scheduleNextConfig();
    static void startConfigRefreshTimer();

    // Values derived at every apply.
    static QVariantMap updateInfo();
    static void setUpdating(bool updating);
    static bool appReviewMode();
    static bool regionMasking();
    static QString anonymousStartPage();
    static bool couponsEnabled();
    static QString officialWebDomain();
    static int popupDisplayLimit();
    static int configUpdateInterval();
    // The moment stored under "nextConfig" at the last apply (UTC text).
    static QString nextConfig();
    static std::optional<QJsonObject> configCache(const QString &language);
    static bool configRefreshTimerActive();

    // Tests: a shorter refresh tick; everything back to its start values.
    static void setRefreshTickForTests(std::chrono::milliseconds tick);
    static void setOfficialWebDomainForTests(const QString &domain);
    static void resetForTests();
};
