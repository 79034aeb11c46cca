/*
 * Keeps the loaded ads by language and placement and decides which one a placement shows now. Once
 * installed, a configuration apply runs loadAds, which turns server items into AdItem objects
 * through normaliseAdItem, files them in one process-wide State and warms their images. pickAd
 * narrows a placement's ads to the current audience and chooses by weight from the rotation
 * counter, without moving it. claimAdSlot moves the counter and marks the placement open, so picks
 * repeat until a slot is claimed; releaseAdSlot takes the open mark back.
 */
#include "content/ad_service.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/html_text_content.h"
#include "api/remote_config.h"
#include "api/server_discovery.h"
#include "content/image_prefetch.h"
#include "content/root_user.h"
#include "content/version_compare.h"
#include "content/web_contents.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

const QString kAdsKey = QStringLiteral("ads");

struct State
{
    // Language, then placement, then the ads in load order.
    QHash<QString, QHash<QString, QList<AdItemPtr>>> ads;
    // Claims not yet released, per placement.
    QHash<QString, int> open;
    // Claims so far, per placement; a release does not lower it. pickAd takes it modulo the summed
    // weights.
    QHash<QString, qint64> rotation;
};

State &state()
{
    static State s;
    return s;
}

QString textOf(const QJsonValue &value)
{
    return optionalJsonText(value).value_or(QString());
}

// Empty parts are kept, so "a|b" gives two members while an empty field gives a set holding the
// empty string.
QSet<QString> setOf(const QJsonValue &value)
{
    const QStringList parts = textOf(value).split(QLatin1Char('|'));
    return QSet<QString>(parts.begin(), parts.end());
}

// A decimal integer in the text form, clamped to at least `floor`.
int countOf(const QJsonValue &value, int fallback, int floor)
{
    const std::optional<qint64> n = integerOfText(textOf(value));
    if (!n)
        return fallback;
    // With a floor of 1, "0" becomes 1, and a number beyond the int range becomes the largest int
    // instead of wrapping in the cast.
    return int(std::clamp<qint64>(*n, floor, std::numeric_limits<int>::max()));
}

// Tested before the registry is asked for the root user or the image prefetch.
bool rootMounted()
{
    return rootNavigatorKey().currentNavigator() != nullptr;
}

} // namespace

void AdService::install()
{
    // The static's initialiser runs once per process, so repeated calls do not add the apply steps
    // again.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(ConfigApplyStage::Loads, QStringLiteral("ads"), [](const ConfigApply &a) {
            if (!rootMounted() || !appContextReady())
                return;
            // Timeout and language go in as parameters, not captures: the coroutine frame keeps
            // its parameters, while captures would die with the temporary lambda before the
            // coroutine resumes.
            spawnGuarded(
                [](std::optional<std::chrono::milliseconds> timeout, QString language) -> QCoro::Task<> {
                    // Listeners of the locale model hear of new ads only when the load ended with
                    // the current language's list.
                    if (co_await AdService::loadAds(timeout, language))
                        Q_EMIT LocaleModel::instance().changed();
                }(a.timeout, a.language));
        });
        RemoteConfig::addApplyStep(ConfigApplyStage::Cleanup, QStringLiteral("failed_ad_units"),
            [](const ConfigApply &) { ServerDiscovery::failedAdUnitIds() = QJsonObject(); });
        return true;
    }();
    Q_UNUSED(installed);
}

// The checks on type, version, app and install channel come first and drop the item with a null
// pointer; later fields that can't be read fall back to defaults and keep the ad.
AdItemPtr AdService::normaliseAdItem(const QJsonObject &item)
{
    const QString type = textOf(item.value(QStringLiteral("field_type")));
    if (type != QLatin1String("image_media") && type != QLatin1String("image")
        && type != QLatin1String("text"))
        return nullptr;
    if (isVersionOutOfRange(
            item.value(QStringLiteral("field_max_version")), item.value(QStringLiteral("field_min_version"))))
        return nullptr;
    QStringList apps = textOf(item.value(QStringLiteral("field_apps"))).toLower().split(QLatin1Char('|'));
    // Without its empty parts, a blank field leaves no names, which lets every app show the ad.
    apps.removeAll(QString());
    if (!apps.isEmpty() && !apps.contains(AppValues::appId().toLower()))
        return nullptr;
    const QStringList excluded
        = textOf(item.value(QStringLiteral("field_exclude_channels"))).toLower().split(QLatin1Char('|'));
    for (const QString &entry : excluded) {
        if (matchesInstallChannel(entry))
            return nullptr;
    }

    auto ad = std::make_shared<AdItem>();
    ad->fields = item;
    const QJsonValue extra = item.value(QStringLiteral("field_extra_config"));
    // The configuration is JSON inside HTML text, so the HTML is undone before parsing. Broken
    // JSON or a value that is not an object gives an empty configuration.
    const std::optional<QJsonValue> decoded
        = tryParseJson(htmlTextContent(optionalJsonText(extra).value_or(QStringLiteral("{}"))));
    ad->extraConfig = decoded && decoded->isObject() ? decoded->toObject() : QJsonObject();
    ad->type = type;
    ad->title = htmlTextContent(textOf(item.value(QStringLiteral("title"))));
    WebContentUrlOptions html;
    html.asHtml = true;
    ad->body = resolveWebContentUrl(item.value(QStringLiteral("body")), html).value_or(QString());
    WebContentUrlOptions media;
    media.preferOfficialSite = false;
    ad->remoteMedia = resolveWebContentUrl(item.value(QStringLiteral("field_remote_media")), media);
    ad->link = resolveWebContentUrl(item.value(QStringLiteral("field_link")));
    ad->regions = setOf(item.value(QStringLiteral("field_region")));
    ad->targets = setOf(item.value(QStringLiteral("field_target")));
    ad->behavior = setOf(item.value(QStringLiteral("field_behavior")));
    // At least 1, so the total that pickAd divides by can't be zero for loaded ads.
    ad->frequency = countOf(item.value(QStringLiteral("field_frequency")), 1, 1);
    ad->displayTime = countOf(item.value(QStringLiteral("field_display_time")), 0, 0);
    ad->autoDismissTime = countOf(item.value(QStringLiteral("field_auto_dismiss_time")), 0, 0);
    return ad;
}

QCoro::Task<bool> AdService::loadAds(std::optional<std::chrono::milliseconds> timeout, QString language)
{
    if (language.isEmpty())
        language = AppValues::currentLanguage();
    QCoro::Task<std::optional<QList<QJsonObject>>> load = loadThrottledWebContents(
        kAdsKey, std::chrono::duration_cast<std::chrono::milliseconds>(kAdsInterval), timeout, language);
    const std::optional<QList<QJsonObject>> items = co_await std::move(load);
    // Without a list the ads already held for the language stay as they are.
    if (!items)
        co_return false;
    // The reference is taken after the wait and used without another one, so no other load can
    // insert into the map and invalidate it. Clearing first means that an empty reply removes the
    // language's old ads.
    auto &placements = state().ads[language];
    placements.clear();
    for (const QJsonObject &item : *items) {
        const AdItemPtr ad = normaliseAdItem(item);
        if (!ad)
            continue;
        // An ad naming two placements is appended to both lists as the same shared object.
        for (const QString &region : std::as_const(ad->regions))
            placements[region].append(ad);
    }
    // The language may have changed during the wait. The list stays filed under the language it
    // was asked for, and a further load fetches the current one and gives the result.
    if (language == AppValues::currentLanguage()) {
        prefetchAdMedia();
        co_return true;
    }
    co_return co_await loadAds(timeout);
}

QList<AdItemPtr> AdService::adsForPlacement(const QString &placement)
{
    // Without a mounted root view or a user, ads are chosen as for a "free" user who is not an
    // admin.
    AdAudience audience { QStringLiteral("free"), false };
    if (rootMounted()) {
        if (const UserModel *user = ServiceRegistry::instance().get<RootUser>().user())
            audience = AdAudience { user->userKind(), user->hasRole(QStringLiteral("admin")) };
    }
    QList<AdItemPtr> out;
    const auto language = state().ads.constFind(AppValues::currentLanguage());
    if (language == state().ads.constEnd())
        return out;
    for (const AdItemPtr &ad : language->value(placement)) {
        if (isAdForAudience(*ad, audience.admin, audience.kind))
            out.append(ad);
    }
    return out;
}

// The two admin markers only narrow the choice; the audience itself must be listed too. Targets
// "admin|free" reach an admin of kind "free" but not an ordinary "free" user.
bool AdService::isAdForAudience(const AdItem &ad, bool isAdmin, const QString &audience)
{
    if (ad.targets.contains(QStringLiteral("admin")) && !isAdmin)
        return false;
    if (ad.targets.contains(QStringLiteral("admin_exclude")) && isAdmin)
        return false;
    return ad.targets.contains(audience);
}

std::optional<AdPick> AdService::pickAd(const QString &placement, bool force)
{
    // An open ad blocks another pick unless force is set, as prefetchAdMedia does to warm
    // placements that are in use.
    if (hasOpenAd(placement) && !force)
        return std::nullopt;
    const QList<AdItemPtr> candidates = adsForPlacement(placement);
    if (candidates.isEmpty())
        return std::nullopt;
    qint64 total = 0;
    for (const AdItemPtr &ad : candidates)
        total += ad->frequency;
    // Each ad holds as many turns in a row as its frequency. With frequencies 2 and 1 the total is
    // 3: counters 0 and 1 pick the first ad, 2 the second, and 3 wraps to 0 and the first again.
    // At counter 1 the running sum is 2, so r + 1 equals it and the second ad is warmed as next.
    const qint64 counter = state().rotation.value(placement, 0);
    const qint64 r = counter < total ? counter : counter % total;
    qsizetype picked = 0;
    qint64 sum = 0;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        sum += candidates.at(i)->frequency;
        if (r < sum) {
            picked = i;
            break;
        }
    }
    // On the pick's last turn the next show is the following candidate.
    const qsizetype next = (r + 1 == sum) ? (picked + 1) % candidates.size() : picked;
    prefetchAdItemMedia(*candidates.at(picked));
    if (next != picked)
        prefetchAdItemMedia(*candidates.at(next));
    return AdPick { placement, candidates.at(picked) };
}

bool AdService::hasOpenAd(const QString &placement)
{
    return state().open.value(placement, 0) > 0;
}

// Call this when the picked ad is shown, and releaseAdSlot once when it closes; the claim is what
// moves the rotation on.
void AdService::claimAdSlot(const QString &placement)
{
    ++state().open[placement];
    ++state().rotation[placement];
}

void AdService::releaseAdSlot(const QString &placement)
{
    // Looks the entry up instead of using the index operator, so releasing an unknown placement
    // adds no entry.
    auto it = state().open.find(placement);
    if (it != state().open.end())
        --*it;
}

// Runs pickAd for its warming alone and drops the result. No counter moves, so a later pick finds
// the same ad as long as the ads, audience and rotation stay the same.
void AdService::prefetchAdMedia()
{
    const auto language = state().ads.constFind(AppValues::currentLanguage());
    if (language == state().ads.constEnd())
        return;
    const QStringList placements = language->keys();
    for (const QString &placement : placements)
        pickAd(placement, true);
}

void AdService::prefetchAdItemMedia(const AdItem &ad)
{
    if (!ad.isImage())
        return;
    const QString address = ad.mediaAddress();
    if (address.isEmpty() || !rootMounted())
        return;
    ServiceRegistry::instance().get<ImagePrefetch>().prefetch(address, ImagePrefetch::Kind::Media);
}

// This and the two accessors below hand out the live maps, so a caller's change affects the next
// pick at once.
QHash<QString, QHash<QString, QList<AdItemPtr>>> &AdService::adsByLanguage()
{
    return state().ads;
}

QHash<QString, int> &AdService::openAdCounts()
{
    return state().open;
}

QHash<QString, qint64> &AdService::rotationCounters()
{
    return state().rotation;
}

// The failed ad unit ids live in ServerDiscovery, not in State, and are cleared separately.
void AdService::resetForTests()
{
    State &s = state();
    s.ads.clear();
    s.open.clear();
    s.rotation.clear();
    ServerDiscovery::failedAdUnitIds() = QJsonObject();
}

QJsonObject &AdService::failedAdUnitIds()
{
    return ServerDiscovery::failedAdUnitIds();
}

// Returned by reference so that callers can raise and lower it; it is separate from the
// per-placement counts.
int &openAdPopupCount()
{
    static int count = 0;
    return count;
}
