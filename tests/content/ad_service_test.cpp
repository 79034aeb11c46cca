// Loading, filtering and normalising ads, the audience test, the rotation
// and the load throttle.
#include "content/ad_service.h"

#include "tests/content/content_fixture.h"
#include "tests/content/content_root_view.h"

#include "core/locale_model.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

// Runs each test as app "korvinet" with a mounted root view that shows a "free" user; pickAd()
// takes its audience from that view. Loads go through the fake host, and the helpers below turn
// the results into plain titles and counts.
class AdServiceTest : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        AppValues::setAppId(QStringLiteral("korvinet"));
        root = std::make_unique<ContentRootView>();
        root->showUser(QStringLiteral("free"));
    }
    void TearDown() override
    {
        // Gives background work time to end while the root view still exists; only then does the
        // view go, ahead of the base fixture it was built on.
        settle(30);
        root.reset();
        ContentFixture::TearDown();
    }
    // An empty language stands for the current one, "en" in these tests. False can mean a
    // throttled load, one already in flight or a failed request, so tests also look at the request
    // count or the stored titles.
    bool load(const QString &language = {}) { return waitOrThrow(AdService::loadAds(3s, language)); }
    QStringList titles(const QString &placement, const QString &language = QStringLiteral("en"))
    {
        QStringList out;
        // value() gives an empty result for an unknown language or placement, so asking for one
        // adds nothing to the store.
        for (const AdItemPtr &ad : AdService::adsByLanguage().value(language).value(placement))
            out << ad->title;
        return out;
    }
    void serve(const QJsonArray &items, const QString &language = QStringLiteral("en"))
    {
        FakeWebContents::setItems(QStringLiteral("ads"), language, items);
    }
    QString pickedTitle(const QString &placement, bool force = false)
    {
        const std::optional<AdPick> pick = AdService::pickAd(placement, force);
        // The marker lets a test compare "no ad" as text; none of the served ads has this title.
        return pick ? pick->item->title : QStringLiteral("<none>");
    }
    // The graph's tour loader asks the same path for its own content type.
    qsizetype adRequests() const
    {
        qsizetype count = 0;
        for (const FakeRequest &request : host->requestsTo(QStringLiteral("/api/v3/web-contents")))
            count += request.params.value(QStringLiteral("content_type")).toString() == QLatin1String("ads");
        return count;
    }

    std::unique_ptr<ContentRootView> root;
};

// Builds an ad that passes the checks for a free user or a guest. Fields in the last argument
// replace the defaults of the same name, so a test names only what differs.
QJsonObject textAd(const QString &title, const QString &region, const QJsonObject &more = {})
{
    QJsonObject ad { { "title", title }, { "field_type", "text" }, { "field_region", region },
        { "field_target", "free|guest" } };
    for (auto it = more.begin(); it != more.end(); ++it)
        ad.insert(it.key(), it.value());
    return ad;
}

TEST_F(AdServiceTest, LoadKeepsOnlyItemsForThisAppBuildAndChannel)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(titles("connect"), (QStringList { "Go further with VIP", "Invite friends & earn" }));
    EXPECT_EQ(titles("launch"), (QStringList { "Go further with VIP", "Admins only" }));
    EXPECT_EQ(titles("home_footer"), (QStringList { "Home banner", "Tips for faster browsing" }));
    // One object in the lists of both placements.
    EXPECT_EQ(AdService::adsByLanguage()["en"]["launch"].first().get(),
        AdService::adsByLanguage()["en"]["connect"].first().get());
    // The default is true, so the check also fails if the load never wrote the flag.
    EXPECT_FALSE(api().inFlight().value("ads", true));
}

TEST_F(AdServiceTest, ItemChecksRunInOrder)
{
    struct Case
    {
        const char *name;
        QJsonObject fields;
        QString appId;
        QString channel;
        bool kept;
    };
    // A lone "|" names no app and so sets no limit. "Other|MyApp" drops the item for "korvinet"
    // but keeps it for "myapp", as case does not matter; the same goes for "WEB" against channel
    // "web". In channel patterns "*" matches any run of characters and "?" a single one. An empty
    // version bound is no bound, while a maximum of 0 lies below the running build and drops the
    // item. The last two cases differ in the channel only.
    const Case cases[] = {
        { "video", { { "field_type", "video" } }, "korvinet", "korvinet", false },
        { "admob", { { "field_type", "admob" } }, "korvinet", "korvinet", false },
        { "image", { { "field_type", "image" } }, "korvinet", "korvinet", true },
        { "apps a lone bar", { { "field_apps", "|" } }, "korvinet", "korvinet", true },
        { "apps other", { { "field_apps", "Other|MyApp" } }, "korvinet", "korvinet", false },
        { "apps mine", { { "field_apps", "Other|MyApp" } }, "myapp", "korvinet", true },
        { "channel pattern matches", { { "field_exclude_channels", "store*" } }, "korvinet", "store_cn",
            false },
        { "channel pattern misses", { { "field_exclude_channels", "store*" } }, "korvinet", "web", true },
        { "channel exact in a list", { { "field_exclude_channels", "a|WEB" } }, "korvinet", "web", false },
        { "minimum above", { { "field_min_version", "999.0.0" } }, "korvinet", "korvinet", false },
        { "maximum below", { { "field_max_version", 0 } }, "korvinet", "korvinet", false },
        { "empty bounds", { { "field_max_version", "" }, { "field_min_version", "" } }, "korvinet",
            "korvinet", true },
        // Two checks tripped at once, and a later check tripped after every earlier one passed.
        { "video above the minimum", { { "field_type", "video" }, { "field_min_version", "999.0.0" } },
            "korvinet", "korvinet", false },
        { "out of range for another app", { { "field_max_version", 0 }, { "field_apps", "Other" } },
            "korvinet", "korvinet", false },
        { "another app on an excluded channel",
            { { "field_apps", "Other" }, { "field_exclude_channels", "web" } }, "korvinet", "web", false },
        { "image, in range, mine, excluded channel",
            { { "field_type", "image" }, { "field_min_version", "0.0.1" }, { "field_apps", "MyApp" },
                { "field_exclude_channels", "st?re_cn" } },
            "myapp", "store_cn", false },
        { "image, in range, mine, other channel",
            { { "field_type", "image" }, { "field_min_version", "0.0.1" }, { "field_apps", "MyApp" },
                { "field_exclude_channels", "st?re_cn" } },
            "myapp", "web", true },
    };
    for (const Case &c : cases) {
        // App id and channel are process-wide, so every case sets both and none depends on what
        // the case before it left behind.
        AppValues::setAppId(c.appId);
        AppValues::setInstallChannel(c.channel);
        QJsonObject item = textAd("x", "p");
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            item.insert(it.key(), it.value());
        // A dropped item comes back as a null pointer, so the conversion to bool says whether it
        // was kept.
        EXPECT_EQ(bool(AdService::normaliseAdItem(item)), c.kept) << c.name;
    }
}

TEST_F(AdServiceTest, FieldsAreNormalised)
{
    // Gives the body and link cases below a known site to be made absolute against: "/store"
    // becomes the domain followed by "/store".
    RemoteConfig::setOfficialWebDomainForTests(QStringLiteral("https://www.korvinet.invalid"));
    struct Case
    {
        const char *name;
        QJsonObject fields;
        std::function<bool(const AdItem &)> check;
    };
    // Unusable numbers fall to a floor, not to an error: a frequency of "0", "-3" or "abc" becomes
    // 1, so each ad has at least one turn in the rotation, and a negative or unreadable display
    // time becomes 0. The extra configuration may be JSON text, also with HTML character
    // references, or a ready object. A JSON list or broken text gives an empty map.
    const Case cases[] = {
        { "frequency 0", { { "field_frequency", "0" } }, [](const AdItem &a) { return a.frequency == 1; } },
        { "frequency -3", { { "field_frequency", "-3" } }, [](const AdItem &a) { return a.frequency == 1; } },
        { "frequency abc", { { "field_frequency", "abc" } },
            [](const AdItem &a) { return a.frequency == 1; } },
        { "frequency absent", {}, [](const AdItem &a) { return a.frequency == 1; } },
        { "frequency number 7", { { "field_frequency", 7 } },
            [](const AdItem &a) { return a.frequency == 7; } },
        { "display -5", { { "field_display_time", "-5" } },
            [](const AdItem &a) { return a.displayTime == 0; } },
        { "display junk", { { "field_display_time", "soon" } },
            [](const AdItem &a) { return a.displayTime == 0; } },
        { "auto-close 12", { { "field_auto_dismiss_time", " 12 " } },
            [](const AdItem &a) { return a.autoDismissTime == 12; } },
        { "extra config bad", { { "field_extra_config", "{oops" } },
            [](const AdItem &a) { return a.extraConfig.isEmpty(); } },
        { "extra config a list", { { "field_extra_config", "[1]" } },
            [](const AdItem &a) { return a.extraConfig.isEmpty(); } },
        { "extra config with references", { { "field_extra_config", "{&quot;bg&quot;:&quot;#fff&quot;}" } },
            [](const AdItem &a) { return a.extraConfig.value("bg").toString() == "#fff"; } },
        { "extra config as a map", { { "field_extra_config", QJsonObject { { "k", 1 } } } },
            [](const AdItem &a) { return a.extraConfig.value("k").toInt() == 1; } },
        { "title", { { "title", "<b>Big</b> &amp; bold" } },
            [](const AdItem &a) { return a.title == "Big & bold"; } },
        { "region sets hold empty", { { "field_region", "launch||" } },
            [](const AdItem &a) {
                // Splitting "launch||" at the bars gives "launch" and two empty parts, which the
                // set folds into one.
                return a.regions == QSet<QString> { "launch", "" };
            } },
        { "target absent", { { "field_target", QJsonValue() } },
            [](const AdItem &a) { return a.targets == QSet<QString> { "" }; } },
        { "behaviour", { { "field_behavior", "anchor|cover" } },
            [](const AdItem &a) {
                return a.behavior == QSet<QString> { "anchor", "cover" };
            } },
        { "body rewritten as HTML", { { "body", "<a href=\"/x\">x</a>" } },
            [](const AdItem &a) { return a.body == "<a href=\"https://www.korvinet.invalid/x\">x</a>"; } },
        { "media from the proxy", { { "field_remote_media", "/ads/a.png" } },
            [this](const AdItem &a) {
                // A relative media path is fetched through the host's content proxy, unlike links,
                // which point to the official site.
                return a.remoteMedia == host->httpBase() + "/proxy/web-content/ads/a.png";
            } },
        { "media absent", {}, [](const AdItem &a) { return !a.remoteMedia; } },
        { "link to the official site", { { "field_link", "/store" } },
            [](const AdItem &a) { return a.link == "https://www.korvinet.invalid/store"; } },
    };
    for (const Case &c : cases) {
        QJsonObject item = textAd("x", "p");
        item.remove("field_target");
        item.insert("field_target", "free");
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            // An undefined value takes the field out of the item. QJsonValue() is null, not
            // undefined, so the "target absent" case leaves the key in place with a null value.
            if (it.value().isUndefined())
                item.remove(it.key());
            else
                item.insert(it.key(), it.value());
        }
        const AdItemPtr ad = AdService::normaliseAdItem(item);
        ASSERT_TRUE(ad) << c.name;
        EXPECT_TRUE(c.check(*ad)) << c.name;
    }
}

TEST_F(AdServiceTest, RotationFollowsFrequenciesAndMovesOnlyOnClaims)
{
    // A has frequency 2 and B the default of 1, so one round is three turns long: counters 0 and 1
    // give A, 2 gives B, and 3 starts again with A.
    serve({ textAd("A", "connect", { { "field_frequency", "2" } }), textAd("B", "connect") });
    ASSERT_TRUE(load());
    QStringList shown;
    for (int i = 0; i < 6; ++i) {
        shown << pickedTitle("connect");
        EXPECT_EQ(pickedTitle("connect"), shown.last()) << "a pick without a claim changes nothing";
        // The claim is what moves the counter. The release right after it closes the slot, since
        // an open ad would make the next pick return none.
        AdService::claimAdSlot("connect");
        AdService::releaseAdSlot("connect");
    }
    EXPECT_EQ(shown, (QStringList { "A", "A", "B", "A", "A", "B" }));
    // The counter keeps running past the end of a round: six claims leave 6, not 0.
    EXPECT_EQ(AdService::rotationCounters().value("connect"), 6);
}

TEST_F(AdServiceTest, OpenAdBlocksAPickUnlessForcedAndPlacementsCountApart)
{
    serve({ textAd("A", "launch|connect"), textAd("B", "launch|connect") });
    ASSERT_TRUE(load());
    // Opens an ad at "connect" and moves its counter from 0 to 1. With two ads of equal weight, 1
    // points to B, which the forced pick returns, while "launch" is still at 0 and gives A.
    AdService::claimAdSlot("connect");
    EXPECT_TRUE(AdService::hasOpenAd("connect"));
    EXPECT_EQ(pickedTitle("connect"), "<none>");
    EXPECT_EQ(pickedTitle("connect", true), "B");
    EXPECT_EQ(pickedTitle("launch"), "A") << "the other placement's counter did not move";
    AdService::releaseAdSlot("connect");
    // Releasing a placement that was never claimed must neither create an entry for it nor take
    // its count below zero.
    AdService::releaseAdSlot("never");
    EXPECT_FALSE(AdService::openAdCounts().contains("never"));
    // The release ends the block but does not turn the counter back, so B is still the next in
    // turn.
    EXPECT_EQ(pickedTitle("connect"), "B");
}

TEST_F(AdServiceTest, PickPrefetchesThePickAndTheNextImage)
{
    const QJsonObject a = textAd("A", "p", { { "field_type", "image" }, { "field_remote_media", "/a.png" } });
    const QJsonObject b = textAd("B", "p", { { "field_type", "image" }, { "field_remote_media", "/b.png" } });
    serve({ a, b });
    ASSERT_TRUE(load());
    // The returned pick is not needed here, only the image requests it sets off. A is picked and B
    // comes next, so both files should be asked for, some time after the call.
    AdService::pickAd("p");
    // The window's image cache fetches both from the host.
    EXPECT_TRUE(waitUntil(
        [&] { return !requestedEndingWith("/a.png").isEmpty() && !requestedEndingWith("/b.png").isEmpty(); },
        3000));
}

TEST_F(AdServiceTest, AudienceMarkersRestrictAndNeverAdmit)
{
    struct Case
    {
        const char *target;
        bool admin;
        const char *kind;
        bool shown;
    };
    // The two markers only take people away: "admin_exclude" removes admins and "admin" removes
    // everyone else. The user's kind must be listed as well, so "admin" alone shows the ad to
    // nobody, not even to an admin whose kind is "free". An empty target matches no kind.
    const Case cases[] = {
        { "free|admin_exclude", false, "free", true },
        { "free|admin_exclude", true, "free", false },
        { "admin|free", true, "free", true },
        { "admin|free", false, "free", false },
        { "admin", true, "free", false },
        { "guest", false, "free", false },
        { "", false, "free", false },
        { "vip|guest", false, "guest", true },
    };
    for (const Case &c : cases) {
        QJsonObject item = textAd("x", "p");
        item.insert("field_target", c.target);
        const AdItemPtr ad = AdService::normaliseAdItem(item);
        ASSERT_TRUE(ad);
        EXPECT_EQ(AdService::isAdForAudience(*ad, c.admin, c.kind), c.shown) << c.target << " " << c.kind;
    }
}

TEST_F(AdServiceTest, WithoutARootViewTheAudienceIsFree)
{
    serve({ textAd("Guests", "p", { { "field_target", "guest" } }),
        textAd("Free", "p", { { "field_target", "free" } }) });
    ASSERT_TRUE(load());
    // The guest is set before the view goes, so the "Free" result below shows that an unmounted
    // view's user is ignored. Mounting it again brings the guest back.
    root->showUser(QStringLiteral("guest"));
    root->unmount();
    EXPECT_EQ(pickedTitle("p"), "Free");
    root->mount();
    EXPECT_EQ(pickedTitle("p"), "Guests");
}

TEST_F(AdServiceTest, LoadOfAnotherLanguageEndsWithTheCurrentOne)
{
    ASSERT_TRUE(load(QStringLiteral("zh_hans")));
    // One load asks for the language under two spellings, with hyphen and with underscore, and
    // then goes on to load the current language.
    EXPECT_EQ(requestedLanguages(), (QStringList { "zh-hans", "zh_hans", "en" }));
    EXPECT_TRUE(titles("connect", "zh_hans").contains(QString::fromUtf8("升级 VIP，畅享更快线路")));
    EXPECT_TRUE(titles("connect", "en").contains("Go further with VIP"));

    // With "en" throttled the chained load answers for it: false.
    AdService::resetForTests();
    // Clearing the ads alone would leave the earlier fetch times in force, and the next load would
    // be refused by the throttle.
    api().clearFetchTimes();
    ASSERT_TRUE(load());
    // The result is that of the chained "en" load, which was fetched a moment ago and is
    // throttled. False therefore does not mean that nothing was stored, as the next line shows.
    EXPECT_FALSE(load(QStringLiteral("zh_hans")));
    EXPECT_FALSE(titles("connect", "zh_hans").isEmpty());
}

TEST_F(AdServiceTest, ThrottleWaitsSixHoursWithoutAServerTime)
{
    // The clock moves only by the steps below, so the six hours can be tested to the millisecond.
    Clock::setNowForTests(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate));
    ASSERT_TRUE(load());
    EXPECT_FALSE(load());
    EXPECT_EQ(adRequests(), 1);
    Clock::advanceForTests(5 * 3600 * 1000);
    EXPECT_FALSE(load());
    // Brings the total to six hours and one millisecond since the first load. The refused load at
    // five hours must not have restarted the wait, or this one would be refused as well.
    Clock::advanceForTests(3600 * 1000 + 1);
    EXPECT_TRUE(load());
    EXPECT_EQ(adRequests(), 2);
}

TEST_F(AdServiceTest, ServerUpdateTimeDecidesAlone)
{
    const QDateTime start = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    Clock::setNowForTests(start);
    // The server's change lies 60 seconds before the first load, so the copy fetched then is
    // already up to date. The 48 hours that follow would satisfy the six-hour wait, but with a
    // server time known that wait is not used.
    api().setServerUpdateTimes(QJsonObject { { "ads", start.addSecs(-60).toMSecsSinceEpoch() } });
    ASSERT_TRUE(load());
    Clock::advanceForTests(48 * 3600 * 1000);
    EXPECT_FALSE(load()) << "the server time is before the last load, however long ago";
    // One hour after the start is later than the last successful load, which took place at the
    // start itself, so the content counts as changed.
    api().setServerUpdateTimes(QJsonObject { { "ads", start.addSecs(3600).toMSecsSinceEpoch() } });
    EXPECT_TRUE(load());
    EXPECT_EQ(adRequests(), 2);
}

TEST_F(AdServiceTest, AFailedLoadKeepsWhatTheLanguageHeld)
{
    ASSERT_TRUE(load());
    const QStringList before = titles("connect");
    // Without this the throttle would refuse the load before it reached the fault, and the test
    // would pass for the wrong reason.
    api().clearFetchTimes();
    host->addFault(FakeFault::httpStatus(500).onPath(QStringLiteral("/api/v3/web-contents")));
    EXPECT_FALSE(load());
    EXPECT_EQ(titles("connect"), before);
    // The flag has to be cleared on failure too; left set, it would block each later load of ads.
    EXPECT_FALSE(api().inFlight().value("ads", true));
}

TEST_F(AdServiceTest, TheConfigurationApplyLoadsAdsOnlyWithAMountedRootAndReadyContext)
{
    // Hooks the ad loading into the configuration apply. The test then calls only
    // applyRemoteConfig() and never loads ads itself.
    AdService::install();
    root->unmount();
    int told = 0;
    QObject::connect(&LocaleModel::instance(), &LocaleModel::changed, [&told] { ++told; });
    const QJsonObject reply { { "status", "ok" }, { "config", QJsonObject {} } };

    RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"), 3s);
    // There is no event to wait for when nothing should happen, so a fixed pause gives an unwanted
    // request time to show up.
    QTest::qWait(100);
    EXPECT_EQ(adRequests(), 0) << "no root view";

    root->mount();
    // The view is back, so the app context is now the only condition that is not met.
    setAppContextReady(false);
    RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"), 3s);
    QTest::qWait(100);
    EXPECT_EQ(adRequests(), 0) << "no ready app context";

    setAppContextReady(true);
    RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"), 3s);
    // The locale model's change signal tells that the load has finished. The count of 1 below also
    // shows that the two earlier applies were not saved up and run late.
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 3000));
    EXPECT_EQ(adRequests(), 1);
    EXPECT_FALSE(titles("connect").isEmpty());
    RemoteConfig::resetForTests();
}

TEST_F(AdServiceTest, OneInFlightFlagServesEveryLanguage)
{
    // Set by hand to look like a running load. The flag is kept per content type, not per
    // language, so both loads below return false without sending a request.
    api().inFlight()["ads"] = true;
    EXPECT_FALSE(load(QStringLiteral("zh_hans")));
    EXPECT_FALSE(load());
    EXPECT_EQ(adRequests(), 0);
}

} // namespace
