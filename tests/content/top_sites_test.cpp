/*
 * Runs the shared TopSites directory against a fake host and checks its grouping, its filters, its
 * reload throttle and how a failed or orphaned load ends. The loading tests start loadTopSites,
 * wait for the task and then read current() with the same locale model. group() and
 * precacheCount() are called directly, with no request. The directory is one instance for the
 * whole program, so the fixture resets it on both sides of a test.
 */
#include "content/top_sites.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/service_registry.h"
#include "tests/content/content_fixture.h"
#include "tests/support/task_wait.h"

class TopSitesLoad : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // Without this reset, a list loaded by an earlier test would still count as current, and
        // the throttle could skip this test's load.
        TopSites::instance().resetForTests();
        // field_apps lists are matched against the app id, and exclusion patterns against the
        // install channel, so both need known values before a load.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
    }
    void TearDown() override
    {
        TopSites::instance().resetForTests();
        // One test switches the channel, which is global, so it is put back for whatever runs
        // next.
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        ContentFixture::TearDown();
    }
    static QStringList ids(const TopSiteCategories &categories)
    {
        QStringList out;
        for (const TopSiteCategory &c : categories)
            out << c.id;
        return out;
    }
    // An id that is absent and a category without sites both give an empty list. Order is kept, so
    // comparisons check it too.
    static QStringList titles(const TopSiteCategories &categories, const QString &id)
    {
        QStringList out;
        for (const TopSiteCategory &c : categories)
            if (c.id == id)
                for (const QJsonObject &site : c.sites)
                    out << site.value("title").toString();
        return out;
    }
    // Counts every request to this path, whichever list it asked for.
    int requests() const { return int(host->requestsTo(QStringLiteral("/api/v3/web-contents")).size()); }
};

TEST_F(TopSitesLoad, GroupsFiltersAndRewritesTheDirectory)
{
    // One load must announce itself once, however many categories it fills.
    int notified = 0;
    // Ends with the test: the directory outlives it and notifies later tests.
    QObject context;
    QObject::connect(&TopSites::instance(), &TopSites::changed, &context, [&notified] { ++notified; });
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance()));
    EXPECT_EQ(notified, 1);
    const TopSiteCategories categories = TopSites::instance().current(LocaleModel::instance());
    EXPECT_EQ(ids(categories), QStringList({ "featured", "news&media", "reading", "video", "tools" }));
    // A promoted site that also names "featured", and its twin, stand there once.
    EXPECT_EQ(titles(categories, "featured"), QStringList({ "Daily & News", "Video Hub" }));
    EXPECT_EQ(titles(categories, "news&media"), QStringList({ "Daily & News", "Video Hub" }));
    // A site may stand in several categories: "Daily & News" is in three of them, and "Maps" is
    // both here and under tools.
    EXPECT_EQ(titles(categories, "reading"), QStringList({ "Daily & News", "Maps" }));
    EXPECT_EQ(
        titles(categories, "tools"), QStringList({ "Mail", "Maps", "No link", "Not for store channels" }));
    const QJsonObject daily = categories.first().sites.first();
    EXPECT_EQ(daily.value("field_links").toString(), QStringLiteral("http://127.0.0.1:9451/news"));
    // The logo is served through the host's proxy path, while the link above keeps its own target.
    EXPECT_EQ(
        daily.value("field_logo").toString(), host->httpBase() + "/proxy/web-content/top-sites/news.png");
    EXPECT_EQ(daily.value("nid").toString(), QStringLiteral("201"));
    // Index 2 is "No link". The site is kept, and its field_links must be present as a JSON null,
    // since isNull() is false for a missing key.
    const QJsonObject noLink = categories.last().sites.at(2);
    EXPECT_TRUE(noLink.value("field_links").isNull());
}

TEST_F(TopSitesLoad, AnExcludedChannelPatternDropsTheSite)
{
    // Set before the load and the read. The expected list is the one from the test above without
    // "Not for store channels".
    AppValues::setInstallChannel(QStringLiteral("store_x"));
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance()));
    EXPECT_EQ(titles(TopSites::instance().current(LocaleModel::instance()), "tools"),
        QStringList({ "Mail", "Maps", "No link" }));
}

TEST_F(TopSitesLoad, AppListsAndEmptyParts)
{
    // An empty app list, or one with only a bar, admits every app, so "a" and "b" stay. "c"
    // matches korvinet despite the capitals, and "d" names only another app and goes. The blank
    // part in "x| |y" must not create a category.
    const QList<QJsonObject> items {
        QJsonObject { { "title", "a" }, { "field_apps", "" }, { "field_category", "x" } },
        QJsonObject { { "title", "b" }, { "field_apps", "|" }, { "field_category", "x" } },
        QJsonObject { { "title", "c" }, { "field_apps", "Other|KORVINET" }, { "field_category", "x| |y" } },
        QJsonObject { { "title", "d" }, { "field_apps", "other" }, { "field_category", "x" } },
    };
    const TopSiteCategories categories
        = TopSites::group(items, QStringLiteral("korvinet"), QStringLiteral("ch"));
    EXPECT_EQ(ids(categories), QStringList({ "x", "y" }));
    EXPECT_EQ(titles(categories, "x"), QStringList({ "a", "b", "c" }));
}

TEST_F(TopSitesLoad, TheThrottleSkipsACurrentLanguageUnlessForced)
{
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance()));
    EXPECT_EQ(requests(), 1);
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance()));
    EXPECT_EQ(requests(), 1);
    // The last argument forces a request even though this language was just loaded.
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance(), true));
    EXPECT_EQ(requests(), 2);
}

TEST_F(TopSitesLoad, AFailedLoadKeepsNothingAndClearsTheFlag)
{
    host->addFault(FakeFault::httpStatus(500).onPath(QStringLiteral("/api/v3/web-contents")));
    // The server error stays inside the load: the task still finishes normally and leaves an empty
    // list.
    waitOrThrow(TopSites::instance().loadTopSites(LocaleModel::instance()));
    EXPECT_TRUE(TopSites::instance().current(LocaleModel::instance()).isEmpty());
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("top_sites")));
}

// The directory outlives the app's graph (a test program builds one per
// test): a load still waiting when its graph goes ends without touching the
// service it asked, and leaves the next graph's alone.
TEST_F(TopSitesLoad, ALoadThatOutlivesItsGraphLeavesTheNextOneAlone)
{
    // The graph's own service, as start-up registers it; it goes with the
    // graph. Over the TCP host the exchange is not the service's own, so the
    // reply comes after the service has gone.
    ServiceRegistry::instance().registerInstance<ApiService>(new ApiService());
    activeHosts() = { host->tcpBase() };
    setCurrentHost(host->tcpBase());
    fake.holdReplies(QStringLiteral("/api/v3/web-contents"));
    QCoro::Task<> load = TopSites::instance().loadTopSites(LocaleModel::instance());
    // The request has to be held before the graph goes, otherwise the load would not be waiting
    // across the swap.
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 5000));
    ServiceRegistry::instance().resetForTests();
    graph.build();
    // Emptied after the new graph is built and before the reply is let go, so an entry found at
    // the end can only come from the old load.
    api().inFlight().clear();
    fake.releaseHeld();
    EXPECT_NO_THROW(waitOrThrow(std::move(load)));
    settle(20);
    EXPECT_TRUE(TopSites::instance().current(LocaleModel::instance()).isEmpty());
    // Checks for the key itself, since even an entry set to false would mean the old load had
    // written to the new service.
    EXPECT_FALSE(api().inFlight().contains(QStringLiteral("top_sites")));
}

TEST_F(TopSitesLoad, PrecacheCounts)
{
    // Text that is not a number and negative numbers give 0, and surrounding spaces are ignored,
    // so " 4 " gives 4.
    const struct
    {
        const char *text;
        int count;
    } rows[] = { { "abc", 0 }, { "0", 0 }, { "2", 2 }, { "-3", 0 }, { "", 0 }, { " 4 ", 4 } };
    for (const auto &row : rows)
        EXPECT_EQ(TopSites::precacheCount(QString::fromLatin1(row.text)), row.count) << row.text;
}
