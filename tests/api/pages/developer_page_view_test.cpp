/*
 * Loads the developer page into the test harness under two app ids and two languages, and checks
 * which rows and buttons it shows. The fixture fills the process-wide host lists, probe records
 * and channel overrides first, because the page state built in the test body takes its data from
 * them. Brand, language and theme are switched before that state is created, and the teardown sets
 * the shared values back.
 */
#include "api/api_host_state.h"
#include "api/pages/developer_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/page_test.h"

#include <QJsonArray>
#include <QJsonObject>

class DeveloperPageView : public PageTest
{
protected:
    // Addresses differ by port, so an item found by address tells its source: 1 is the channel's
    // default hub, 2 the active host, 3 the needle page, while 4 and 5 are known from probe
    // records alone.
    void SetUp() override
    {
        resetApiHostStateForTests();
        BuiltinConfig::setOverrides({ { QStringLiteral("channel_default_hubs"),
            QJsonObject {
                { QStringLiteral("korvinet"), QJsonArray { QStringLiteral("http://127.0.0.1:1") } } } } });
        activeHosts() = QStringList { QStringLiteral("http://127.0.0.1:2") };
        activeNeedleUrls() = QStringList { QStringLiteral("http://127.0.0.1:3/page.html") };
        const QDateTime start = QDateTime::currentDateTime();
        probeResults().set(
            QStringLiteral("http://127.0.0.1:2"), ProbeRecord { start, 0, 0, QStringLiteral("http") });
        probeResults().set(
            QStringLiteral("tcp://127.0.0.1:4"), ProbeRecord { start, 35, 1, QStringLiteral("korv") });
        probeResults().set(
            QStringLiteral("http://127.0.0.1:5"), ProbeRecord { start, 12, -1, QStringLiteral("http") });
        AppValues::setInstallLinkParams({ { QStringLiteral("sc"), QStringLiteral("spring") } });
    }
    void TearDown() override
    {
        PageTest::TearDown();
        resetApiHostStateForTests();
        BuiltinConfig::resetOverrides();
        AppValues::setInstallLinkParams({});
        // The loops leave tesmo and zh_hans behind, so app id and language are set back before the
        // theme is reset, in the same order as in the test.
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
    }
};

TEST_F(DeveloperPageView, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            auto *state = new DeveloperPageState;
            QQuickItem *page = loadPage("DeveloperPage", state);
            ASSERT_TRUE(page);
            // The state is created without a parent; as a child of the page it is deleted together
            // with it.
            state->setParent(page);
            QmlHarness::settle(30);
            EXPECT_TRUE(findItem(page, "brain_change"));
            EXPECT_TRUE(findItem(page, "get_needle_domain"));
            EXPECT_TRUE(findItem(page, "probeRow_tcp://127.0.0.1:4"));
            // A pending probe's row shows a spinner in place of its test button.
            QQuickItem *pendingTest = findItem(page, "hostTest_http://127.0.0.1:2");
            ASSERT_TRUE(pendingTest);
            EXPECT_FALSE(pendingTest->isVisible());
            QQuickItem *channelTest = findItem(page, "hostTest_http://127.0.0.1:1");
            ASSERT_TRUE(channelTest);
            EXPECT_TRUE(channelTest->isVisible());
            // The overrides name one channel, so one section is expected under either app id.
            EXPECT_EQ(state->channelSections().size(), 1);
        }
    }
}
