// A language switch against a fake host: the new language's cached
// constants before anyone is told, then its remote texts and a fresh
// configuration.
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/config_endpoints.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "core/locale_model.h"
#include "platform/service_registry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
class LanguageSwitch : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        RemoteConfig::resetForTests();
        FakeRemoteConfig::reset();
        // Start-up registers the API client; the rest is the graph's.
        ServiceRegistry::instance().registerInstance(new ApiService());
        ApiService::instance().clearFetchTimes();
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
        LocaleModel::setSwitchConfigTimeout(2s);
    }
    void TearDown() override
    {
        LocaleModel::setSwitchConfigTimeout(60s);
        RemoteConfig::resetForTests();
        FakeRemoteConfig::reset();
        DiscoveryFixture::TearDown();
    }
    static bool fetchConfig()
    {
        RemoteConfig::FetchOptions options;
        options.timeout = 2s;
        return !QCoro::waitFor(RemoteConfig::fetchRemoteConfig(options)).failed();
    }
    qsizetype configRequests() const
    {
        return host->requestsTo(QStringLiteral("/api/v3/configurations")).size();
    }

    FakeHost *host = nullptr;
};
} // namespace

TEST_F(LanguageSwitch, BringsTheCachedConstantsThenTheNewTextsAndConfiguration)
{
    // Chinese was in use earlier in this run; English now.
    AppValues::setCurrentLanguage(QStringLiteral("zh_hans"));
    ASSERT_TRUE(fetchConfig());
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    ASSERT_TRUE(fetchConfig());
    ASSERT_EQ(configValue(QStringLiteral("welcome_title")), QStringLiteral("Welcome"));

    LocaleModel model(nullptr, nullptr, QStringLiteral("en_US"));
    ASSERT_EQ(model.language(), QStringLiteral("en"));
    int changes = 0;
    QString titleWhenFirstTold;
    QObject::connect(&model, &LocaleModel::changed, [&] {
        if (++changes == 1)
            titleWhenFirstTold = configValue(QStringLiteral("welcome_title"));
    });
    const qsizetype configsBefore = configRequests();

    model.switchLanguage(QStringLiteral("zh_hans"));
    EXPECT_EQ(titleWhenFirstTold, QStringLiteral("欢迎使用"))
        << "listeners were told before the constants changed";

    // Remote texts merged and the refreshed configuration applied: each tells
    // the listeners again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return changes >= 3 && configRequests() == configsBefore + 1
                && model.hasTranslation(QStringLiteral("home_connect"), QStringLiteral("zh_hans"));
        },
        3000))
        << "changes " << changes << ", configuration requests " << configRequests() - configsBefore;
    EXPECT_EQ(model.translate(QStringLiteral("home_connect")), QStringLiteral("一键连接"));
    const auto texts = host->requestsTo(QStringLiteral("/api/v3/translations"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first().params.value(QStringLiteral("lang")).toString(), QStringLiteral("zh_hans"));
    EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/configurations"))
                  .last()
                  .params.value(QStringLiteral("lang"))
                  .toString(),
        QStringLiteral("zh_hans"));
    EXPECT_EQ(configValue(QStringLiteral("welcome_title")), QStringLiteral("欢迎使用"));
}

// Texts that name the official web site show the domain the configuration
// last applied gave.
TEST_F(LanguageSwitch, TheOfficialWebPlaceholderIsTheConfiguredDomain)
{
    EXPECT_EQ(fillPlaceholders(QStringLiteral("see {{officialWeb}}")), QStringLiteral("see "));
    ASSERT_TRUE(fetchConfig());
    const QString domain = configValue(QStringLiteral("official_web_domain"));
    ASSERT_FALSE(domain.isEmpty());
    EXPECT_EQ(fillPlaceholders(QStringLiteral("see {{officialWeb}}")), QStringLiteral("see ") + domain);
}
