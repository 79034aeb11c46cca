#pragma once

#include "platform/shared_completion.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A page's eligible tours laid into one: every field of the tours (a later
// one wins) without "field_medias", plus "nids", "medias" (one per step),
// "configIndexList" (the tour each step comes from) and "configs".
struct MergedTour
{
    QString page;
    QVariantMap data;
};

// The guided tours the server defines per language and page: loaded at each
// configuration apply (at most once a day per language), filtered for the
// current user, their images warmed, and the ids a user has seen kept in the
// settings store under "tours". Process-wide, event loop only.
class TourService
{
public:
    static constexpr std::chrono::hours kToursInterval { 24 };

    // The audience is the root view's user (RootUser) and media prefetches
    // go to ImagePrefetch, both from the service registry; neither is asked
    // while no root view is mounted (then the audience is "free", no admin).

    // Joins the configuration apply chain (once).
    static void install();

    // One server item as kept, or none when it is dropped (no id, out of the
    // version range, another app, an excluded channel).
    static std::optional<QVariantMap> tourFromItem(const QJsonObject &item);
    // Whether the audience tags let this user see a tour; no tags: nobody.
    static bool targetsAllow(const QStringList &targets, const QString &kind, bool admin);

    // True when the tours of the language (default: the current one) were
    // loaded by this call.
    static QCoro::Task<bool> loadTours(
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, QString language = {});
    // Completes when the current language's tours were loaded the first time.
    static SharedCompletion &toursLoaded();

    // The page's unseen tours for the current language and user.
    static QVariantList toursForPage(const QString &page);
    static MergedTour mergePageTours(const QString &page);
    static void prefetchMedia(const MergedTour &merged);
    static bool hasTourForPage(const QString &page);

    // page -> seen ids; empty on any error.
    static QVariantMap loadSeenTours();
    static void markTourSeen(const MergedTour &merged);

    static bool tourShowing();
    static void setTourShowing(bool showing);

    // The tours held for a language, page by page (tests, galleries).
    static void setToursForTests(const QString &language, const QHash<QString, QVariantList> &tours);
    static void resetForTests();
};
