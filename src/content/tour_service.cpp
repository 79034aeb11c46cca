/*
 * Fetches guided tours, keeps them by language and page, and lays the ones a user may still see
 * into a single sequence of steps. install() hooks loadTours() into the configuration apply; it
 * turns server items into tours with tourFromItem() and files them under their pages.
 * toursForPage() then filters by audience and seen ids, and mergePageTours() joins what is left
 * and warms its images. markTourSeen() writes the ids of a merged tour back to the settings, which
 * removes them from later results. All of this shares one State object, created on first use.
 */
#include "content/tour_service.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/html_text_content.h"
#include "api/remote_config.h"
#include "content/image_prefetch.h"
#include "content/root_user.h"
#include "content/version_compare.h"
#include "content/web_contents.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <stdexcept>

namespace {

const QString kTourKey = QStringLiteral("tour");
const QString kSeenKey = QStringLiteral("tours");

void endPendingWaits();

struct State
{
    // The routine runs when the application object is destroyed, which is earlier than the
    // destruction of this static.
    State() { qAddPostRoutine(endPendingWaits); }

    // language -> page -> tours in server order
    QHash<QString, QHash<QString, QVariantList>> tours;
    // toursLoaded() hands out a reference to this object and resetForTests() replaces it, so a
    // reference must not be kept across a reset.
    std::unique_ptr<SharedCompletion> loaded = std::make_unique<SharedCompletion>();
    bool showing = false;
};

State &state()
{
    static State s;
    return s;
}

// Asks still waiting for the first load when the application goes end then,
// while what they touch still exists; left waiting, they outlive the process
// in a cycle with the load they wait for.
void endPendingWaits()
{
    // A load that has already completed has nobody left to release.
    if (state().loaded && !state().loaded->isDone())
        state().loaded->abandon(std::make_exception_ptr(std::runtime_error("application closed")));
}

bool rootMounted()
{
    return rootNavigatorKey().currentNavigator() != nullptr;
}

QString textOf(const QJsonValue &value)
{
    return optionalJsonText(value).value_or(QString());
}

// Drops empty parts but does not trim: "a||b" gives "a" and "b", while "a | b" keeps its spaces.
QStringList partsOf(const QJsonValue &value)
{
    QStringList parts = textOf(value).split(QLatin1Char('|'));
    parts.removeAll(QString());
    return parts;
}

QStringList uniqueParts(QStringList parts)
{
    parts.removeDuplicates();
    return parts;
}

// The JSON object inside the text, which may be wrapped in HTML.
QVariantMap extraConfigOf(const QJsonValue &value)
{
    const QString text = htmlTextContent(textOf(value)).trimmed();
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that parses but is no object, such as "[1]", is treated like a syntax error: it is
    // logged and yields an empty map, and the tour itself is kept.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason
            = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
        debugLog(QStringLiteral("Tours field_extra_config: ") + reason);
        return {};
    }
    return document.object().toVariantMap();
}

} // namespace

void TourService::install()
{
    // The initializer of a static local runs once, so further calls to install() add no second
    // step.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(ConfigApplyStage::Loads, kTourKey, [](const ConfigApply &a) {
            if (!rootMounted() || !appContextReady())
                return;
            // Timeout and language are passed as parameters, not captured. Parameters are copied
            // into the coroutine's frame, while captures would live in the lambda object, which is
            // gone at the end of this statement even though the load is still waiting.
            spawnGuarded(
                [](std::optional<std::chrono::milliseconds> timeout, QString language) -> QCoro::Task<> {
                    QCoro::Task<bool> load = TourService::loadTours(timeout, language);
                    co_await std::move(load);
                }(a.timeout, a.language));
        });
        return true;
    }();
    Q_UNUSED(installed);
}

std::optional<QVariantMap> TourService::tourFromItem(const QJsonObject &item)
{
    const QString nid = textOf(item.value(QStringLiteral("nid")));
    if (nid.isEmpty())
        return std::nullopt;
    if (isVersionOutOfRange(
            item.value(QStringLiteral("field_max_version")), item.value(QStringLiteral("field_min_version"))))
        return std::nullopt;
    // Both sides are lowercased before comparing, and an item without apps is meant for all of
    // them.
    const QStringList apps = partsOf(textOf(item.value(QStringLiteral("field_apps"))).toLower());
    if (!apps.isEmpty() && !apps.contains(AppValues::appId().toLower()))
        return std::nullopt;
    for (const QString &entry :
        textOf(item.value(QStringLiteral("field_exclude_channels"))).toLower().split(QLatin1Char('|'))) {
        if (matchesInstallChannel(entry))
            return std::nullopt;
    }

    // Starts from all the server's fields, so those not normalized below survive as sent. The id
    // is put back as text, the form in which it is compared with the seen ids.
    QVariantMap tour = item.toVariantMap();
    tour.insert(QStringLiteral("nid"), nid);
    QStringList medias;
    WebContentUrlOptions media;
    media.preferOfficialSite = false;
    for (const QString &part : partsOf(item.value(QStringLiteral("field_medias"))))
        medias << resolveWebContentUrl(part, media);
    // Duplicates are removed after the addresses are resolved, so two entries that resolve to the
    // same address make one step.
    tour.insert(QStringLiteral("field_medias"), uniqueParts(medias));
    tour.insert(
        QStringLiteral("field_app_page"), uniqueParts(partsOf(item.value(QStringLiteral("field_app_page")))));
    tour.insert(
        QStringLiteral("field_target"), uniqueParts(partsOf(item.value(QStringLiteral("field_target")))));
    tour.insert(QStringLiteral("field_next_step_label"),
        htmlTextContent(textOf(item.value(QStringLiteral("field_next_step_label")))).trimmed());
    tour.insert(QStringLiteral("field_extra_config"),
        extraConfigOf(item.value(QStringLiteral("field_extra_config"))));
    return tour;
}

// The admin tags only narrow the audience; the user's kind must be listed as well. With "free" and
// "admin_exclude", a free user passes unless they are an admin. With "admin" alone, an admin of
// kind "free" is still refused, because "free" is not in the list.
bool TourService::targetsAllow(const QStringList &targets, const QString &kind, bool admin)
{
    if (targets.contains(QStringLiteral("admin")) && !admin)
        return false;
    if (targets.contains(QStringLiteral("admin_exclude")) && admin)
        return false;
    return targets.contains(kind);
}

SharedCompletion &TourService::toursLoaded()
{
    return *state().loaded;
}

QCoro::Task<bool> TourService::loadTours(std::optional<std::chrono::milliseconds> timeout, QString language)
{
    if (language.isEmpty())
        language = AppValues::currentLanguage();
    QCoro::Task<std::optional<QList<QJsonObject>>> load = loadThrottledWebContents(
        kTourKey, std::chrono::duration_cast<std::chrono::milliseconds>(kToursInterval), timeout, language);
    const std::optional<QList<QJsonObject>> items = co_await std::move(load);
    // Nothing was fetched, so the tours held so far stay as they are.
    if (!items)
        co_return false;
    QHash<QString, QVariantList> pages;
    for (const QJsonObject &item : *items) {
        const std::optional<QVariantMap> tour = tourFromItem(item);
        if (!tour)
            continue;
        // A tour that names two pages is filed under both; one that names none is not filed at
        // all.
        for (const QString &page : tour->value(QStringLiteral("field_app_page")).toStringList())
            pages[page].append(*tour);
    }
    // Replaces all pages of the language, so tours the server no longer sends disappear.
    state().tours.insert(language, pages);
    if (language == AppValues::currentLanguage()) {
        state().loaded->complete();
        // Called for its side effect: merging prefetches the media of each page, and the result is
        // dropped.
        for (const QString &page : state().tours.value(language).keys())
            mergePageTours(page);
        co_return true;
    }
    // The current language is not the one just loaded, for example because it changed during the
    // wait. The result stays stored for its own language, and a second load without a language
    // picks up the current one; the caller gets the outcome of that load.
    QCoro::Task<bool> again = loadTours(timeout);
    co_return co_await std::move(again);
}

QVariantList TourService::toursForPage(const QString &page)
{
    // These defaults hold while no root view is mounted or it has no user.
    QString kind = QStringLiteral("free");
    bool admin = false;
    if (rootMounted()) {
        if (const UserModel *user = ServiceRegistry::instance().get<RootUser>().user()) {
            kind = user->userKind();
            admin = user->hasRole(QStringLiteral("admin"));
        }
    }
    // Seen ids are kept per page, so a tour finished on one page can still appear on another.
    const QStringList seen = loadSeenTours().value(page).toStringList();
    QVariantList out;
    for (const QVariant &entry : state().tours.value(AppValues::currentLanguage()).value(page)) {
        const QVariantMap tour = entry.toMap();
        const QString nid = tour.value(QStringLiteral("nid")).toString();
        if (nid.isEmpty() || seen.contains(nid))
            continue;
        if (!targetsAllow(tour.value(QStringLiteral("field_target")).toStringList(), kind, admin))
            continue;
        out << tour;
    }
    return out;
}

// Joins the tours in order. If the first has two images and the second has one, "medias" has three
// entries, "configIndexList" is 0, 0, 1 and "configs" has two maps, so step 2 finds its settings
// at configs[1]. Each call also starts the prefetch of the images.
MergedTour TourService::mergePageTours(const QString &page)
{
    QVariantMap merged;
    QStringList nids;
    QVariantList configs;
    QVariantList configIndexList;
    QStringList medias;
    const QVariantList tours = toursForPage(page);
    for (qsizetype i = 0; i < tours.size(); ++i) {
        const QVariantMap tour = tours.at(i).toMap();
        for (auto it = tour.constBegin(); it != tour.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        nids << tour.value(QStringLiteral("nid")).toString();
        const QStringList tourMedias = tour.value(QStringLiteral("field_medias")).toStringList();
        for (const QString &url : tourMedias) {
            // The same address in two tours is kept twice, because this list and the index list
            // must stay equal in length.
            medias << url;
            configIndexList << int(i);
        }
        // Added even for a tour without images; skipping it would shift the indexes of the tours
        // that follow.
        configs << tour.value(QStringLiteral("field_extra_config")).toMap();
    }
    // The copied field holds the images of the last tour that was merged, not of all of them.
    merged.remove(QStringLiteral("field_medias"));
    nids.removeDuplicates();
    merged.insert(QStringLiteral("nids"), nids);
    merged.insert(QStringLiteral("medias"), medias);
    merged.insert(QStringLiteral("configIndexList"), configIndexList);
    merged.insert(QStringLiteral("configs"), configs);
    MergedTour result { page, merged };
    prefetchMedia(result);
    return result;
}

void TourService::prefetchMedia(const MergedTour &merged)
{
    if (!rootMounted())
        return;
    ImagePrefetch &prefetch = ServiceRegistry::instance().get<ImagePrefetch>();
    for (const QString &url : merged.data.value(QStringLiteral("medias")).toStringList()) {
        if (!url.isEmpty())
            prefetch.prefetch(url, ImagePrefetch::Kind::Media);
    }
}

// Tours without any image count as no tour. The check does a full merge, so it also starts the
// prefetch.
bool TourService::hasTourForPage(const QString &page)
{
    return !mergePageTours(page).data.value(QStringLiteral("medias")).toStringList().isEmpty();
}

QVariantMap TourService::loadSeenTours()
{
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return {};
    QString text;
    try {
        // A key that was never written reads as an empty object.
        text = prefs->getString(kSeenKey).value_or(QStringLiteral("{}"));
    } catch (...) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return {};
    QVariantMap seen;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries that are not lists are left out, so callers can read each value as a list of
        // ids.
        if (it.value().isArray())
            seen.insert(it.key(), it.value().toArray().toVariantList());
    }
    return seen;
}

void TourService::markTourSeen(const MergedTour &merged)
{
    const QStringList nids = merged.data.value(QStringLiteral("nids")).toStringList();
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (nids.isEmpty() || !prefs)
        return;
    // The whole map is read again and written back, which keeps the seen ids of the other pages.
    QVariantMap seen = loadSeenTours();
    QStringList ids = seen.value(merged.page).toStringList();
    for (const QString &nid : nids) {
        if (!ids.contains(nid))
            ids << nid;
    }
    seen.insert(merged.page, ids);
    const QString text
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(seen)).toJson(QJsonDocument::Compact));
    // The write is not awaited, so this returns before the settings are known to be stored.
    spawnGuarded(prefs->setString(kSeenKey, text));
}

bool TourService::tourShowing()
{
    return state().showing;
}

void TourService::setTourShowing(bool showing)
{
    state().showing = showing;
}

void TourService::setToursForTests(const QString &language, const QHash<QString, QVariantList> &tours)
{
    state().tours.insert(language, tours);
    // Releases whoever waits on toursLoaded(), as a load of the current language does, but without
    // merging or prefetching.
    state().loaded->complete();
}

void TourService::resetForTests()
{
    state().tours.clear();
    // No ask is left hanging on the old load: its waiters end at once.
    if (state().loaded)
        state().loaded->abandon(std::make_exception_ptr(std::runtime_error("tours reset")));
    state().loaded = std::make_unique<SharedCompletion>();
    state().showing = false;
}
