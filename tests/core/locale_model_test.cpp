/*
 * Runs a real locale model over a preferences file in a temporary folder and checks how it picks a
 * language, turns keys into shown text, merges remote entries with the built-in ones and routes
 * errors. The fixture resets the process-wide values before each test, and its helper hands out a
 * model only once it is ready and its writes are flushed. Several tests then change that shared
 * state, such as the install source, the current user or the process instance, and read the result
 * through the same model.
 */
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/analytics_memory_sink.h"
#include "platform/service_registry.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"
#include "tests/core/keychain_doubles.h"
#include "tests/support/test_app_graph.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class LocaleModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration and the API client reach the model through the
        // graph the app builds.
        graph.build();
        // These values belong to the process, not to the fixture, so what an earlier test left in
        // them would otherwise decide the language or fill placeholders here.
        AppValues::resetForTests();
        RemoteConfig::resetForTests();
        setCurrentUser(std::nullopt);
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        prefs = PrefsStore::open(dir->filePath(QStringLiteral("prefs.json")));
        analytics = std::make_unique<AnalyticsService>(std::make_unique<AnalyticsMemorySink>());
        resetLogAttributesForTests();
    }
    void TearDown() override
    {
        // The pending writes finish while the temporary folder still exists.
        QCoro::waitFor(prefs->flush());
        AppValues::resetForTests();
        setCurrentUser(std::nullopt);
    }

    std::unique_ptr<LocaleModel> model(const QString &platformLocale = QStringLiteral("en_US"))
    {
        auto m = std::make_unique<LocaleModel>(prefs.get(), analytics.get(), platformLocale);
        // The lambda captures nothing: the pointer is a parameter, so it is copied into the
        // coroutine's frame and stays valid across the suspension.
        QCoro::waitFor([](LocaleModel *m) -> QCoro::Task<> { co_await m->ready(); }(m.get()));
        // A language chosen during start-up may have been written to the preferences; tests read
        // them only after that write is through.
        QCoro::waitFor(prefs->flush());
        return m;
    }

    // Members are destroyed in reverse order: analytics, then the store, then the folder that
    // holds its file, and the graph last.
    TestAppGraph graph;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<AnalyticsService> analytics;
};
} // namespace

TEST_F(LocaleModelTest, ChoosesTheLanguage)
{
    struct Case
    {
        const char *name;
        std::optional<QString> override;
        std::optional<QString> stored;
        QString platform;
        QString chosen;
        // Empty means the key must still be absent: a language taken from the platform alone is
        // not stored. An unsupported stored one is overwritten, so "fr" on zh_Hans_CN ends as
        // "zh_hans".
        std::optional<QString> storedAfter;
    };
    const Case cases[] = {
        { "platform zh_Hans_CN, nothing stored", {}, {}, "zh_Hans_CN", "zh_hans", {} },
        { "platform zh_TW still gives Simplified", {}, {}, "zh_TW", "zh_hans", {} },
        { "platform de_DE", {}, {}, "de_DE", "en", {} },
        { "stored language wins over platform", {}, "zh_hans", "en_US", "zh_hans", "zh_hans" },
        { "unsupported stored language is replaced", {}, "fr", "zh_Hans_CN", "zh_hans", "zh_hans" },
        { "override wins and is stored", "zh_hans", "en", "en_US", "zh_hans", "zh_hans" },
        { "override stored when nothing was", "en", {}, "zh_CN", "en", "en" },
    };
    for (const Case &c : cases) {
        // Each row needs a fresh folder and store, or the language stored by one row would win in
        // the next. The framework has already called this once, so the first row simply replaces
        // that set-up.
        SetUp();
        // The override and the stored language must be in place before the model is built, because
        // it chooses while it starts.
        if (c.override)
            AppValues::setLanguageOverride(*c.override);
        if (c.stored)
            QCoro::waitFor(prefs->setString(QStringLiteral("langCode"), *c.stored));
        auto m = model(c.platform);
        EXPECT_EQ(m->language(), c.chosen) << c.name;
        EXPECT_EQ(AppValues::currentLanguage(), c.chosen) << c.name;
        EXPECT_EQ(prefs->getString(QStringLiteral("langCode")), c.storedAfter) << c.name;
        EXPECT_EQ(analytics->defaultParameters().value("lang_code").toString(), c.chosen) << c.name;
        EXPECT_EQ(commonLogAttributes().value("lang_code").toString(), c.chosen) << c.name;
        // The row's model is still alive here. The store and analytics it points at are replaced
        // only by the next SetUp, after the model has gone.
        TearDown();
    }
    EXPECT_EQ(LocaleModel::localeOf(QStringLiteral("zh_hans")).script(), QLocale::SimplifiedHanScript);
    // A code that cannot be read as a language falls back to English.
    EXPECT_EQ(LocaleModel::localeOf(QStringLiteral("??")).language(), QLocale::English);
}

TEST_F(LocaleModelTest, TranslatesWithPlaceholders)
{
    auto m = model();
    EXPECT_EQ(m->translate(QStringLiteral("tray_quit")), QStringLiteral("Quit"));
    EXPECT_EQ(
        m->translate(QStringLiteral("tray_quit"), {}, {}, QStringLiteral("zh_hans")), QStringLiteral("退出"));
    m->mergeRemoteTranslations(QStringLiteral("en"),
        { { "web", "Visit {{officialWeb}} or {{nobody}} for {{app}} on {{platform}} ({{{app}}}) {{x}}" } });
    // Four outcomes in one text: officialWeb becomes empty, the unknown nobody keeps its braces, a
    // name in triple braces is left alone, and x comes from the caller's values.
    EXPECT_EQ(m->translate(QStringLiteral("web"), {}, { { "x", "X" } }),
        QStringLiteral("Visit  or {{nobody}} for korvinet on macos ({{{app}}}) X"));

    EXPECT_EQ(m->translate(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    // A fallback text is returned as it is, with its placeholders unfilled, while a key that
    // stands in for its own missing text does get them filled, as the next check shows.
    EXPECT_EQ(m->translate(QStringLiteral("no_such_key"), QStringLiteral("Hi {{app}}")),
        QStringLiteral("Hi {{app}}"));
    EXPECT_EQ(m->translate(QStringLiteral("{{platform}}_key")), QStringLiteral("macos_key"));

    // With no translation for any key, the last key is the result; a given fallback text takes
    // precedence over it, and an empty list gives an empty string.
    EXPECT_EQ(m->translateFirst({ QStringLiteral("missing_a"), QStringLiteral("missing_b") }),
        QStringLiteral("missing_b"));
    EXPECT_EQ(m->translateFirst({ QStringLiteral("missing_a"), QStringLiteral("tray_show") }),
        QStringLiteral("Show"));
    EXPECT_EQ(m->translateFirst({}), QString());
    EXPECT_EQ(
        m->translateFirst({ QStringLiteral("missing") }, QStringLiteral("dflt")), QStringLiteral("dflt"));
    // The display name, which differs from the value that the app placeholder gives above.
    EXPECT_EQ(m->appName(), QStringLiteral("KORVinet"));
}

TEST_F(LocaleModelTest, FreeTranslateFunctionsReadTheProcessInstance)
{
    auto m = model();
    // The model made here dies with this test, so the earlier instance is kept and put back at the
    // end.
    LocaleModel *before = &LocaleModel::instance();
    LocaleModel::setInstance(m.get());
    m->mergeRemoteTranslations(QStringLiteral("en"), { { "greet", "Hi {{x}}" } });
    EXPECT_EQ(translated(QStringLiteral("tray_quit")), QStringLiteral("Quit"));
    EXPECT_EQ(translated(QStringLiteral("no_such_key"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(translated(QStringLiteral("greet"), QVariantMap { { "x", "X" } }), QStringLiteral("Hi X"));
    // Values can be passed directly as the second argument or after an empty fallback; both forms
    // must reach the same placeholders.
    EXPECT_EQ(translated(QStringLiteral("greet"), std::nullopt, { { "x", "Y" } }), QStringLiteral("Hi Y"));
    EXPECT_EQ(
        translatedFirst({ QStringLiteral("missing"), QStringLiteral("tray_show") }), QStringLiteral("Show"));
    EXPECT_EQ(translatedFirst({ QStringLiteral("missing") }, QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(
        translatedFirst({ QStringLiteral("greet") }, std::nullopt, { { "x", "Z" } }), QStringLiteral("Hi Z"));
    LocaleModel::setInstance(before);
}

TEST_F(LocaleModelTest, ShownTextsNeverCarryTheToken)
{
    User user;
    user.token = QStringLiteral("tok-secret");
    user.uid = QStringLiteral("1001");
    user.name = QStringLiteral("alice");
    setCurrentUser(user);
    auto m = model();
    m->mergeRemoteTranslations(
        QStringLiteral("en"), { { "link", "https://h/?t={{token}}&u={{uid}}&n={{name}}" } });
    EXPECT_EQ(m->translate(QStringLiteral("link")), QStringLiteral("https://h/?t=&u=1001&n=alice"));
    // A caller's value named token does not get through either: the name is blanked for shown
    // text, whoever supplies it.
    EXPECT_EQ(m->translate(QStringLiteral("link"), {}, { { "token", "extra" } }),
        QStringLiteral("https://h/?t=&u=1001&n=alice"));
    // Only the link use fills in the real token, so the choice of use decides whether it can
    // appear.
    EXPECT_EQ(fillPlaceholders(QStringLiteral("t={{token}}"), {}, PlaceholderUse::Link),
        QStringLiteral("t=tok-secret"));
    // No text stays no text, rather than turning into an empty string.
    EXPECT_EQ(fillPlaceholders(std::optional<QString>()), std::nullopt);
}

TEST_F(LocaleModelTest, RemoteEntriesWinWhicheverArrivesFirst)
{
    auto m = model();
    // Remote after the built-in file...
    m->mergeRemoteTranslations(QStringLiteral("en"), { { "tray_quit", "Exit" } });
    EXPECT_EQ(m->translate(QStringLiteral("tray_quit")), QStringLiteral("Exit"));
    // ...and before it: a later load of the file keeps the remote entry.
    m->mergeRemoteTranslations(QStringLiteral("zh_hans"), { { "tray_quit", "关闭" } });
    QCoro::waitFor(m->loadAssetTranslations(QStringLiteral("zh_hans")));
    QCoro::waitFor(m->loadAssetTranslations(QStringLiteral("en")));
    EXPECT_EQ(
        m->translate(QStringLiteral("tray_quit"), {}, {}, QStringLiteral("zh_hans")), QStringLiteral("关闭"));
    EXPECT_EQ(m->translate(QStringLiteral("tray_quit")), QStringLiteral("Exit"));
    // The file's other keys remain: a remote entry replaces its own key, not the whole language.
    EXPECT_EQ(m->translate(QStringLiteral("tray_show"), {}, {}, QStringLiteral("zh_hans")),
        QStringLiteral("显示窗口"));
}

TEST_F(LocaleModelTest, SwitchingActsOncePerChange)
{
    auto m = model();
    int changes = 0;
    int callbacks = 0;
    QObject::connect(m.get(), &LocaleModel::changed, [&] { ++changes; });
    // Only the first of the three acts: the second names the current language and the third an
    // unsupported one, so neither signals, calls back nor changes the language.
    for (const char *code : { "zh_hans", "zh_hans", "fr" })
        m->switchLanguage(QString::fromLatin1(code), [&](const QString &) { ++callbacks; });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(m->language(), QStringLiteral("zh_hans"));
    EXPECT_EQ(AppValues::currentLanguage(), QStringLiteral("zh_hans"));
    QCoro::waitFor(prefs->flush());
    EXPECT_EQ(prefs->getString(QStringLiteral("langCode")), QStringLiteral("zh_hans"));
    EXPECT_EQ(m->translate(QStringLiteral("tray_quit")), QStringLiteral("退出"));
    EXPECT_EQ(m->appName(), QStringLiteral("柯沃加速器"));

    // The language is now zh_hans. The older key "cn" serves it only when there is no "zh_hans"
    // entry, as the next check shows.
    EXPECT_EQ(localizedValue(QJsonObject { { "cn", "只有中文" } }), QStringLiteral("只有中文"));
    EXPECT_EQ(
        localizedValue(QJsonObject { { "zh_hans", "简体" }, { "cn", "中文" } }), QStringLiteral("简体"));
    EXPECT_EQ(localizedValue(QJsonObject()), QString());
    EXPECT_EQ(localizedValue(QJsonValue(QJsonValue::Null)), QString());
    // A plain value that is not an object is turned into text, while null gives an empty string.
    EXPECT_EQ(localizedValue(QJsonValue(7)), QStringLiteral("7"));
}

TEST_F(LocaleModelTest, RemoteTextErrorsGoToTheirHandlers)
{
    auto m = model();
    QStringList seen;
    auto onError
        = [&](std::exception_ptr e) { seen << QStringLiteral("error: ") + TracedException::textOf(e); };

    // An error without text is shown as the translated unexpected_error message.
    m->handleError(std::make_exception_ptr(TracedException(QString())), onError);
    // No session handler is set yet, so even a session error reaches the caller's own handler.
    m->handleError(std::make_exception_ptr(TracedException(QStringLiteral("invalid token"))), onError);
    m->sessionInvalidHandler = [&](std::exception_ptr e) {
        seen << QStringLiteral("session: ") + TracedException::textOf(e);
        // Returning true takes the error over: "invalid user" must not reach onError as well,
        // while "timeout" still goes there.
        return true;
    };
    m->handleError(std::make_exception_ptr(TracedException(QStringLiteral("invalid user"))), onError);
    m->handleError(std::make_exception_ptr(TracedException(QStringLiteral("timeout"))), onError);
    EXPECT_EQ(seen,
        (QStringList { QStringLiteral("error: ") + m->translate(QStringLiteral("unexpected_error")),
            "error: invalid token", "session: invalid user", "error: timeout" }));
}

// One name per brand and language, from the translations: the sibling
// brand's install source names the sibling, never the main brand.
TEST_F(LocaleModelTest, AppNameIsTheBrandsOwnInEachLanguage)
{
    const struct
    {
        // Where the source has two parts the first decides: "tesmo|korvinet" gives Tesmo. An
        // unknown source gets the main brand's name.
        const char *source;
        const char *en;
        const char *zh;
    } rows[] = {
        { "korvinet", "KORVinet", "柯沃加速器" },
        { "tesmo", "Tesmo", "泰思墨" },
        { "tesmo|korvinet", "Tesmo", "泰思墨" },
        { "unknown", "KORVinet", "柯沃加速器" },
    };
    auto m = model();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.source);
        // The model is built once and is already in English here, so the switch below changes
        // nothing; the English name has to follow the new source by itself.
        AppValues::setInstallSource(QString::fromUtf8(row.source));
        m->switchLanguage(QStringLiteral("en"));
        EXPECT_EQ(m->appName(), QString::fromUtf8(row.en));
        m->switchLanguage(QStringLiteral("zh_hans"));
        EXPECT_EQ(m->appName(), QString::fromUtf8(row.zh));
        m->switchLanguage(QStringLiteral("en"));
    }
}
