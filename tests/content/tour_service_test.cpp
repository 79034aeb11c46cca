// Loading, filtering, merging and remembering the guided tours.
#include "content/tour_service.h"

#include "tests/content/content_fixture.h"
#include "tests/content/content_root_view.h"
#include <QUrl>

#include "core/app_values.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/service_registry.h"
#include "shell/page/tour_steps.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Default target of the test items. It names both kinds the tests show, free and vip, and no admin
// marker, so targeting hides nothing unless a test overrides it.
const QString kAll = QStringLiteral("anonymous|guest|new|free|free_purchased|vip|regular");

// The extra fields go in last, and insert() replaces an existing key, so a test can override
// field_target as well as add fields.
QJsonObject tourItem(
    const QString &nid, const QString &page, const QString &medias, const QJsonObject &more = {})
{
    QJsonObject item { { "nid", nid }, { "field_app_page", page }, { "field_target", kAll },
        { "field_medias", medias } };
    for (auto it = more.begin(); it != more.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

class TourServiceTest : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Has to come before registerInstance, so that a PrefsStore already registered can be
        // replaced.
        ServiceRegistry::instance().setAllowReassignment(true);
        // release() gives up ownership and the pointer goes to the registry. The fixture keeps it
        // only to reach the store and does not delete it.
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        ServiceRegistry::instance().registerInstance<PrefsStore>(prefs);
        AppValues::setAppId(QStringLiteral("korvinet"));
        // The service is used through static functions, so what it loaded would otherwise carry
        // over from one test to the next.
        TourService::resetForTests();
        root = std::make_unique<ContentRootView>();
        // Tours are filtered by the user the root view shows. Tests that say nothing about the
        // user run as a free one.
        root->showUser(QStringLiteral("free"));
    }
    // The order matters: the service is reset first, work still queued gets a moment to run while
    // the view exists, and the view goes before the base fixture takes down what lies under it.
    void TearDown() override
    {
        TourService::resetForTests();
        settle(30);
        root.reset();
        ContentFixture::TearDown();
    }
    // The result tells whether a load took place: it is false when the daily limit skips it. An
    // empty language stands for the current one.
    bool load(const QString &language = {}) { return waitOrThrow(TourService::loadTours(3s, language)); }
    void serve(const QJsonArray &items, const QString &language = QStringLiteral("en"))
    {
        FakeWebContents::setItems(QStringLiteral("tour"), language, items);
    }
    // Reads through toursForPage, so the result leaves out tours already seen and tours not meant
    // for the current user.
    QStringList nids(const QString &page) const
    {
        QStringList out;
        for (const QVariant &tour : TourService::toursForPage(page))
            out << tour.toMap().value(QStringLiteral("nid")).toString();
        return out;
    }
    qsizetype tourRequests() const { return host->requestsTo(QStringLiteral("/api/v3/web-contents")).size(); }

    QTemporaryDir dir;
    PrefsStore *prefs = nullptr;
    std::unique_ptr<ContentRootView> root;
};

TEST_F(TourServiceTest, ItemsAreDroppedByIdVersionAppAndChannel)
{
    struct Case
    {
        const char *name;
        QJsonObject fields;
        QString appId;
        QString channel;
        bool kept;
    };
    // Each row changes one thing about an otherwise valid item. App names and channel patterns
    // ignore case: "MyApp" admits myapp, and "WEB" excludes web. A lone bar names no app and so
    // restricts nothing. "store*" matches store_cn but not web.
    const Case cases[] = {
        { "plain", {}, "korvinet", "korvinet", true },
        { "no id", { { "nid", "" } }, "korvinet", "korvinet", false },
        { "minimum above", { { "field_min_version", "999.0.0" } }, "korvinet", "korvinet", false },
        { "maximum below", { { "field_max_version", "0.1" } }, "korvinet", "korvinet", false },
        { "apps other", { { "field_apps", "Other|MyApp" } }, "korvinet", "korvinet", false },
        { "apps mine in other case", { { "field_apps", "Other|MyApp" } }, "myapp", "korvinet", true },
        { "apps a lone bar", { { "field_apps", "|" } }, "korvinet", "korvinet", true },
        { "channel pattern", { { "field_exclude_channels", "store*" } }, "korvinet", "store_cn", false },
        { "channel exact", { { "field_exclude_channels", "a|WEB" } }, "korvinet", "web", false },
        { "channel elsewhere", { { "field_exclude_channels", "store*" } }, "korvinet", "web", true },
    };
    for (const Case &c : cases) {
        // tourFromItem receives only the item and takes the app id and channel from AppValues, so
        // both are set before the call.
        AppValues::setAppId(c.appId);
        AppValues::setInstallChannel(c.channel);
        QJsonObject item = tourItem(QStringLiteral("1"), QStringLiteral("home"), QStringLiteral("/a.png"));
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            item.insert(it.key(), it.value());
        EXPECT_EQ(TourService::tourFromItem(item).has_value(), c.kept) << c.name;
    }
}

TEST_F(TourServiceTest, TargetsNameTheUserKindAndTheAdminMarkers)
{
    struct Case
    {
        QStringList targets;
        QString kind;
        bool admin;
        bool shown;
    };
    // Two conditions must both hold. The kind must be listed, and a marker, if there is one, must
    // fit: "admin" needs an admin, "admin_exclude" needs a user who is not one. So free plus admin
    // still hides the tour from a vip admin. An empty list shows the tour to nobody, admins
    // included.
    const Case cases[] = {
        { { "free" }, "free", false, true },
        { { "free" }, "free", true, true },
        { { "free" }, "vip", false, false },
        { { "free", "admin" }, "free", true, true },
        { { "free", "admin" }, "free", false, false },
        { { "free", "admin" }, "vip", true, false },
        { { "free", "admin_exclude" }, "free", false, true },
        { { "free", "admin_exclude" }, "free", true, false },
        { {}, "free", false, false },
        { {}, "free", true, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TourService::targetsAllow(c.targets, c.kind, c.admin), c.shown)
            << c.targets.join('|').toStdString() << " " << c.kind.toStdString() << " admin " << c.admin;
}

TEST_F(TourServiceTest, LoadKeepsToursPerPageWithFieldsNormalised)
{
    // Stray bars must not add empty entries: "home|setting|" is two pages, and the doubled bar
    // still leaves two pictures. The label loses its tags and has its entity decoded. The config
    // is JSON wrapped in a paragraph, parsed once the tags are gone. The third item has no id and
    // is dropped.
    serve({ tourItem("1", "home|setting|", "/tours/a.png||/tours/b.png",
                { { "field_next_step_label", "<b>Go &amp; see</b>" },
                    { "field_extra_config", "<p>{\"fit\":\"contain\"}</p>" } }),
        tourItem("2", "home", "/tours/c.png", { { "field_extra_config", "<p>{broken</p>" } }),
        tourItem("", "home", "/tours/d.png") });
    ASSERT_TRUE(load());
    EXPECT_EQ(nids("home"), (QStringList { "1", "2" }));
    EXPECT_EQ(nids("setting"), (QStringList { "1" }));
    const QVariantMap first = TourService::toursForPage(QStringLiteral("home")).first().toMap();
    const QStringList medias = first.value("field_medias").toStringList();
    // Stops the test here if the count is wrong, because first() below needs a filled list.
    ASSERT_EQ(medias.size(), 2);
    // Pictures come from the API host's web-content proxy.
    EXPECT_TRUE(medias.first().startsWith(host->httpBase())) << medias.first().toStdString();
    EXPECT_TRUE(medias.first().endsWith(QStringLiteral("/tours/a.png")));
    EXPECT_EQ(first.value("field_next_step_label").toString(), QStringLiteral("Go & see"));
    EXPECT_EQ(first.value("field_extra_config").toMap().value("fit").toString(), QStringLiteral("contain"));
    const QVariantMap second = TourService::toursForPage(QStringLiteral("home")).at(1).toMap();
    // Broken JSON costs the tour only its config, which reads as an empty map. The tour itself
    // stays.
    EXPECT_TRUE(second.value("field_extra_config").toMap().isEmpty());
    EXPECT_TRUE(TourService::toursLoaded().isDone());
    // The default is true, so a missing key fails too: the load must have written false.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("tour"), true));
    // Merging every page warmed its pictures.
    const QString firstPath = QUrl(medias.first()).path();
    EXPECT_TRUE(waitUntil([&] { return !requestedEndingWith(firstPath).isEmpty(); }, 3000))
        << "the window's image cache fetched " << firstPath.toStdString();
}

TEST_F(TourServiceTest, ABrokenListIsEmpty)
{
    // Neither entry is an object. The load still counts as done and leaves no tours.
    FakeWebContents::setItems(QStringLiteral("tour"), QStringLiteral("en"), QJsonArray { 1, "x" });
    ASSERT_TRUE(load());
    EXPECT_TRUE(nids("home").isEmpty());
}

TEST_F(TourServiceTest, LoadedAtMostOnceADayPerLanguage)
{
    // A fixed clock lets the test step across the limit exactly.
    Clock::setNowForTests(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate));
    serve({ tourItem("1", "home", "/tours/a.png") });
    ASSERT_TRUE(load());
    EXPECT_FALSE(load());
    Clock::advanceForTests(23 * 3600 * 1000);
    EXPECT_FALSE(load());
    EXPECT_EQ(tourRequests(), 1);
    // Now 24 hours and one millisecond after the first load. The refused attempts must not restart
    // the period: had the one at 23 hours done so, this load would be refused as well.
    Clock::advanceForTests(3600 * 1000 + 1);
    EXPECT_TRUE(load());
    EXPECT_EQ(tourRequests(), 2);
}

TEST_F(TourServiceTest, ALoadOfAnotherLanguageEndsWithTheCurrentOne)
{
    serve({ tourItem("1", "home", "/tours/a.png") });
    serve({ tourItem("9", "home", "/tours/z.png") }, QStringLiteral("zh_hans"));
    ASSERT_TRUE(load(QStringLiteral("zh_hans")));
    // The dashed form of the language is asked for first, then the underscored one, and then the
    // current language, whose tours are the ones left in place.
    EXPECT_EQ(requestedLanguages(), (QStringList { "zh-hans", "zh_hans", "en" }));
    EXPECT_EQ(nids("home"), (QStringList { "1" }));
}

TEST_F(TourServiceTest, TheToursOfAPageMergeIntoOneStepPerPicture)
{
    // The colours come as strings in two notations, hexadecimal and decimal: 4278190335 is
    // 0xFF0000FF.
    serve({ tourItem("1", "home", "/tours/a.png|/tours/b.png",
                { { "field_extra_config", R"({"backgroundColor":"0xFF112233"})" } }),
        tourItem("2", "home", "/tours/c.png|/tours/d.png|/tours/e.png",
            { { "field_extra_config", R"({"backgroundColor":"4278190335"})" },
                { "field_next_step_page", "setting" } }) });
    ASSERT_TRUE(load());
    const MergedTour merged = TourService::mergePageTours(QStringLiteral("home"));
    EXPECT_EQ(merged.page, QStringLiteral("home"));
    EXPECT_EQ(merged.data.value("nids").toStringList(), (QStringList { "1", "2" }));
    const QStringList medias = merged.data.value("medias").toStringList();
    ASSERT_EQ(medias.size(), 5);
    // One entry per picture, giving the position of its tour's config: two pictures from the first
    // tour, three from the second.
    EXPECT_EQ(merged.data.value("configIndexList").toList(), (QVariantList { 0, 0, 1, 1, 1 }));
    EXPECT_FALSE(merged.data.contains("field_medias"));
    // Only the second tour has this field, and it survives the merge.
    EXPECT_EQ(merged.data.value("field_next_step_page").toString(), QStringLiteral("setting"));
    const QList<TourStep> steps = buildTourTargets(
        medias, merged.data.value("configs").toList(), merged.data.value("configIndexList").toList());
    ASSERT_EQ(steps.size(), 5);
    // Steps 0 and 1 use config 0 and the others config 1, which shows that the index list ties
    // each picture to its own tour's colour.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(steps.at(i).shadow, QColor::fromRgba(i < 2 ? 0xFF112233 : 0xFF0000FF)) << "step " << i + 1;
    EXPECT_TRUE(TourService::hasTourForPage(QStringLiteral("home")));
    // Being named as the next step's page does not give that page a tour of its own.
    EXPECT_FALSE(TourService::hasTourForPage(QStringLiteral("setting")));
}

TEST_F(TourServiceTest, SeenToursStayAwayUntilTheSettingGoes)
{
    serve({ tourItem("1", "home", "/tours/a.png"), tourItem("2", "home", "/tours/b.png"),
        tourItem("3", "setting", "/tours/c.png") });
    ASSERT_TRUE(load());
    // Marking the merged tour marks each tour in it, so ids 1 and 2 are both remembered under
    // home. The tour on setting is untouched.
    TourService::markTourSeen(TourService::mergePageTours(QStringLiteral("home")));
    EXPECT_TRUE(nids("home").isEmpty());
    EXPECT_EQ(nids("setting"), (QStringList { "3" }));
    EXPECT_EQ(TourService::loadSeenTours().value("home").toStringList(), (QStringList { "1", "2" }));
    // Seen ids are looked up when a page is read, so removing the setting brings the tours back
    // without another load.
    waitOrThrow(prefs->remove(QStringLiteral("tours")));
    EXPECT_EQ(nids("home"), (QStringList { "1", "2" }));
    // A broken setting reads as nothing seen.
    waitOrThrow(prefs->setString(QStringLiteral("tours"), QStringLiteral("[1,")));
    EXPECT_TRUE(TourService::loadSeenTours().isEmpty());
    EXPECT_EQ(nids("home"), (QStringList { "1", "2" }));
}

TEST_F(TourServiceTest, WithoutARootViewTheUserIsAFreeNonAdmin)
{
    serve({ tourItem("1", "home", "/tours/a.png", { { "field_target", "vip" } }),
        tourItem("2", "home", "/tours/b.png", { { "field_target", "free|admin_exclude" } }) });
    ASSERT_TRUE(load());
    // The second argument makes the user an admin. Only the first tour names vip.
    root->showUser(QStringLiteral("vip"), true);
    EXPECT_EQ(nids("home"), (QStringList { "1" }));
    // Nothing is loaded again: the same tours are filtered anew for the fallback user, whose kind
    // is in the second tour's list and who passes its admin_exclude marker.
    root->unmount();
    EXPECT_EQ(nids("home"), (QStringList { "2" }));
}

} // namespace
