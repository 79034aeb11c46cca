#include "api/remote_config.h"
#include "content/ad_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/pages/home_footer_pick.h"
#include "shell/pages/home_page_state.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The ad in the home page's footer: chosen on each build, under the content
// or in the panel anchored at the bottom.
class HomeFooterAd : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        AdService::resetForTests();
        HomeFooterPick::repickDelay = 20ms;
        HomeFooterPick::failedRepickDelay = 30ms;
    }
    void TearDown() override
    {
        AdService::resetForTests();
        HomeFooterPick::repickDelay = 500ms;
        HomeFooterPick::failedRepickDelay = 30s;
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PageTest::TearDown();
    }
    static AdItemPtr addAd(const QString &title, const QString &behavior, const QString &body = "<p>Body</p>")
    {
        const QJsonObject item { { "title", title }, { "field_type", "text" },
            { "field_region", "home_footer" }, { "field_target", "free" }, { "field_behavior", behavior },
            { "body", body } };
        AdItemPtr ad = AdService::normaliseAdItem(item);
        EXPECT_TRUE(ad);
        AdService::adsByLanguage()[AppValues::currentLanguage()][QStringLiteral("home_footer")].append(ad);
        return ad;
    }
    static QString shownTitle(const HomePageState &home)
    {
        const QVariant pick = home.footerPick();
        return pick.canConvert<AdPick>() ? pick.value<AdPick>().item->title : QString();
    }

    TestAppGraph m_graph;
};

TEST_F(HomeFooterAd, ThePickFollowsTheSlot)
{
    addAd(QStringLiteral("A"), QString());
    HomePageState home;
    EXPECT_EQ(shownTitle(home), QStringLiteral("A"));
    EXPECT_FALSE(home.footerAnchored());

    // Its own banner holds the slot: the next build keeps what it shows.
    AdService::claimAdSlot(QStringLiteral("home_footer"));
    home.pickFooterAd();
    EXPECT_EQ(shownTitle(home), QStringLiteral("A"));
    AdService::releaseAdSlot(QStringLiteral("home_footer"));

    // Nothing for the placement any more and the slot free: no footer.
    AdService::adsByLanguage().clear();
    home.pickFooterAd();
    EXPECT_FALSE(home.hasFooterAd());
    EXPECT_FALSE(home.footerPick().isValid());
}

// A banner on its way out still holds the slot: the page looks again later,
// and its end (which notifies the locale's listeners) brings the new pick.
TEST_F(HomeFooterAd, AHeldSlotDefersThePick)
{
    addAd(QStringLiteral("A"), QStringLiteral("anchor"));
    AdService::claimAdSlot(QStringLiteral("home_footer"));
    HomePageState home;
    EXPECT_FALSE(home.hasFooterAd());
    settle(60);
    EXPECT_FALSE(home.hasFooterAd()) << "still held";
    AdService::releaseAdSlot(QStringLiteral("home_footer"));
    Q_EMIT LocaleModel::instance().changed();
    EXPECT_EQ(shownTitle(home), QStringLiteral("A"));
    EXPECT_TRUE(home.footerAnchored());
}

// While some ad units failed to load, a footer without an ad looks again on
// its own; with none failed it waits for the next build. The pick alone.
TEST_F(HomeFooterAd, FailedUnitsBringALaterPick)
{
    for (const bool failed : { false, true }) {
        SCOPED_TRACE(failed ? "failed units" : "none failed");
        AdService::resetForTests();
        if (failed)
            AdService::failedAdUnitIds().insert(QStringLiteral("unit-1"), QStringLiteral("no fill"));
        HomeFooterPick footer;
        QSignalSpy changed(&footer, &HomeFooterPick::changed);
        footer.repick();
        EXPECT_FALSE(footer.hasAd());
        // An ad arrives without a build of the page.
        addAd(QStringLiteral("Late"), QString());
        if (failed) {
            EXPECT_TRUE(waitUntil([&] { return footer.hasAd(); }, 2000));
            EXPECT_EQ(footer.pick().value<AdPick>().item->title, QStringLiteral("Late"));
            EXPECT_EQ(changed.size(), 1);
        } else {
            settle(120);
            EXPECT_FALSE(footer.hasAd());
            EXPECT_EQ(changed.size(), 0);
        }
    }
}

// The pick alone: a held slot leaves it empty (its looks while held find
// nothing), and the next build after the slot is free takes the ad.
TEST_F(HomeFooterAd, AHeldSlotLeavesThePickEmptyUntilTheNextBuild)
{
    addAd(QStringLiteral("A"), QStringLiteral("anchor"));
    AdService::claimAdSlot(QStringLiteral("home_footer"));
    HomeFooterPick footer;
    QSignalSpy changed(&footer, &HomeFooterPick::changed);
    footer.repick();
    settle(60);
    EXPECT_FALSE(footer.hasAd());
    EXPECT_FALSE(footer.pick().isValid());
    EXPECT_EQ(changed.size(), 0);
    AdService::releaseAdSlot(QStringLiteral("home_footer"));
    footer.repick();
    EXPECT_TRUE(footer.hasAd());
    EXPECT_TRUE(footer.anchored());
    EXPECT_EQ(changed.size(), 1);
}

// The next apply of the configuration forgets the failed units, and the hub
// report reads them until then.
TEST_F(HomeFooterAd, AnApplyForgetsFailedUnits)
{
    AdService::install();
    AdService::failedAdUnitIds().insert(QStringLiteral("unit-1"), QStringLiteral("no fill"));
    RemoteConfig::applyRemoteConfig({ { "config", QJsonObject {} } }, QStringLiteral("en"));
    EXPECT_TRUE(AdService::failedAdUnitIds().isEmpty());
}

// Inline under the content, or anchored at the bottom at most 90 high with a
// spacer of the same height; in both brands and languages, with no warning.
TEST_F(HomeFooterAd, InlineAndAnchoredInEveryBrandAndLanguage)
{
    QString longBody;
    for (int i = 0; i < 12; ++i)
        longBody += QStringLiteral("<p>A line of the banner's text.</p>");
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            for (const bool anchored : { false, true }) {
                SCOPED_TRACE((brand + '/' + lang + (anchored ? "/anchored" : "/inline")).toStdString());
                AdService::resetForTests();
                addAd(QStringLiteral("Banner"), anchored ? QStringLiteral("anchor") : QString(), longBody);
                auto *home = new HomePageState;
                QQuickItem *page = loadPage(QStringLiteral("HomePage"), home);
                ASSERT_NE(page, nullptr);
                home->setParent(page);
                QQuickItem *panel = findItem(page, QStringLiteral("homeFooterPanel"));
                QQuickItem *spacer = findItem(page, QStringLiteral("homeFooterSpacer"));
                QQuickItem *inlineAd = findItem(page, QStringLiteral("homeFooterInline"));
                ASSERT_TRUE(panel && spacer && inlineAd);
                if (anchored) {
                    ASSERT_TRUE(waitUntil([&] { return panel->height() > 0; }));
                    EXPECT_LE(panel->height(), 90.0);
                    EXPECT_EQ(spacer->height(), panel->height());
                    EXPECT_EQ(inlineAd->height(), 0.0);
                } else {
                    ASSERT_TRUE(waitUntil([&] { return inlineAd->height() > 20; }));
                    EXPECT_EQ(panel->height(), 0.0);
                    EXPECT_EQ(spacer->height(), 0.0);
                }
                EXPECT_TRUE(AdService::hasOpenAd(QStringLiteral("home_footer"))) << "the view holds the slot";
            }
        }
    }
}

} // namespace
