#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One ad: a web-content item of the type "ads" after the load's checks, with
// the fields the surfaces read normalised. The same object stands in the list
// of every placement it names, so a change to it (an image item without an
// address turning into a text item) holds everywhere.
struct AdItem
{
    QJsonObject fields; // the item as the server sent it, for everything else
    QString type; // "image_media", "image" or "text"
    QString title; // plain text
    QString body; // HTML, addresses resolved
    std::optional<QString> remoteMedia;
    std::optional<QString> link;
    QSet<QString> regions; // placements; "" can be a member
    QSet<QString> targets; // audiences and the markers "admin", "admin_exclude"
    QSet<QString> behavior; // "anchor", "cover", "dialog_fullscreen", "dialog_float"
    int frequency = 1;
    int displayTime = 0;
    int autoDismissTime = 0;
    QJsonObject extraConfig;

    QString mediaAddress() const { return remoteMedia.value_or(QString()); }
    bool isImage() const { return type == QLatin1String("image_media") || type == QLatin1String("image"); }
};
using AdItemPtr = std::shared_ptr<AdItem>;

// The ad to show now at a placement.
struct AdPick
{
    QString placement;
    AdItemPtr item;
};
Q_DECLARE_METATYPE(AdPick)

// Who the ads are for: the user kind ("anonymous", "guest", "new", "free",
// "free_purchased" or the user's type) and the admin role.
struct AdAudience
{
    QString kind;
    bool admin = false;
};

// The loaded ads per language and placement, the open and shown counts per
// placement, and which ad a placement shows now. Process-wide, event loop
// only, never persisted.
class AdService
{
public:
    static constexpr std::chrono::hours kAdsInterval { 6 };

    // The audience is the root view's user (RootUser) and media prefetches
    // go to ImagePrefetch, both from the service registry; neither is asked
    // while no root view is mounted.

    // Joins the configuration apply chain (once).
    static void install();

    // True when the current language's ads were loaded by this call or the
    // one it chained. An empty language is the current one.
    static QCoro::Task<bool> loadAds(std::optional<std::chrono::milliseconds> timeout, QString language = {});

    static std::optional<AdPick> pickAd(const QString &placement, bool force = false);
    static QList<AdItemPtr> adsForPlacement(const QString &placement);
    static bool isAdForAudience(const AdItem &ad, bool isAdmin, const QString &audience);
    static bool hasOpenAd(const QString &placement);
    static void claimAdSlot(const QString &placement);
    static void releaseAdSlot(const QString &placement);
    static void prefetchAdMedia();
    static void prefetchAdItemMedia(const AdItem &ad);

    // The item after the load's checks, normalised; none when a check drops it.
    static AdItemPtr normaliseAdItem(const QJsonObject &item);

    // language -> placement -> ads, in load order.
    static QHash<QString, QHash<QString, QList<AdItemPtr>>> &adsByLanguage();
    static QHash<QString, int> &openAdCounts();
    static QHash<QString, qint64> &rotationCounters();
    // Ad unit ids that failed to load (id -> detail); the hub report sends
    // them and every configuration apply forgets them.
    static QJsonObject &failedAdUnitIds();

    static void resetForTests();
};

// The number of ad popups open now (guided tours wait while it is 1 or more).
int &openAdPopupCount();
