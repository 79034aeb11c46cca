#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class ApiService;
class LocaleModel;

// One category of the top-sites directory, its sites in the server's order.
struct TopSiteCategory
{
    QString id;
    QList<QJsonObject> sites;
};
// In the order the load first met them.
using TopSiteCategories = QList<TopSiteCategory>;

// The curated web-site directory the server publishes per language as web
// contents "top-sites", grouped into categories; promoted sites also stand
// in "featured". Notifies after each successful load.
class TopSites : public QObject
{
    Q_OBJECT

public:
    static TopSites &instance();

    TopSiteCategories categories(const QString &language) const { return m_byLanguage.value(language); }
    // The model's language; empty when none was loaded.
    TopSiteCategories current(const LocaleModel &model) const;

    // Filters by app and install channel, rewrites the addresses, titles and
    // bodies, and groups the items.
    static TopSiteCategories group(
        const QList<QJsonObject> &items, const QString &appId, const QString &channel);
    // "top_sites_precache_images" as a count; 0 for anything but a number above 0.
    static int precacheCount(const QString &text);

    // Loads the model's language unless the throttle says it is current
    // (forced: whenever no load runs). Never fails outward.
    QCoro::Task<> loadTopSites(LocaleModel &model, bool force = false);

    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    TopSites() = default;
    QHash<QString, TopSiteCategories> m_byLanguage;
};
