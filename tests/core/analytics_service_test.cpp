/*
 * Checks what the analytics service passes on to its sink and what it keeps for itself. Event
 * parameters are cleaned and reserved or malformed names are dropped before a sink sees them,
 * while user properties are also kept in the service's own map. Most tests give the service a
 * memory sink and read it back; one writes to a file and parses the lines. The last test checks
 * when a backend is started at all, which depends on the bundle id and on what has already run in
 * the process.
 */
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "platform/analytics_file_sink.h"
#include "platform/analytics_memory_sink.h"
#include "platform/package_info.h"
#include "platform/service_registry.h"
#include "tests/support/task_wait.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The service owns the sink and the raw pointer only looks into it, so the pointer is valid just
// as long as the service lives.
struct Recorded
{
    AnalyticsMemorySink *sink;
    std::unique_ptr<AnalyticsService> service;
};

Recorded recorded()
{
    auto sink = std::make_unique<AnalyticsMemorySink>();
    // Has to be taken before the move in the return statement, which leaves the unique_ptr empty.
    AnalyticsMemorySink *raw = sink.get();
    return { raw, std::make_unique<AnalyticsService>(std::move(sink)) };
}
} // namespace

// The sink gets only numbers and strings: booleans become 1 or 0, a list becomes compact JSON
// text, and a missing value becomes the word "null". A text of 150 characters is cut to 100, and
// the value under "token" is masked.
TEST(AnalyticsService, CleansEventParameters)
{
    auto [sink, service] = recorded();
    const QString longText(150, 'x');
    service->logEvent(QStringLiteral("connect"),
        { { "flag", true }, { "off", false }, { "n", 3 }, { "ratio", 0.5 },
            { "obj", QVariantList { 1, "a" } }, { "none", QVariant() }, { "long", longText },
            { "token", "tok-secret" } });
    ASSERT_EQ(sink->events.size(), 1);
    const QVariantMap sent = sink->events.front().parameters;
    struct Case
    {
        const char *key;
        QVariant value;
    };
    const Case cases[] = {
        { "flag", 1 },
        { "off", 0 },
        { "n", 3 },
        { "ratio", 0.5 },
        { "obj", QStringLiteral("[1,\"a\"]") },
        { "none", QStringLiteral("null") },
        { "long", QString(100, 'x') },
        { "token", QStringLiteral("***") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(sent.value(QString::fromLatin1(c.key)), c.value) << c.key;
}

TEST(AnalyticsService, RawCleaningKeepsOtherKinds)
{
    QVariantMap parameters { { "lang_code", "en" }, { "none", QVariant() }, { "flag", true },
        { "long", QString(120, 'y') } };
    // Cleans the map in place, so the results are read from the argument. With true as the second
    // argument a missing value stays invalid instead of turning into the text "null", but booleans
    // are still converted and long texts cut.
    EXPECT_EQ(AnalyticsService::sanitizeParams(parameters, true), std::nullopt);
    EXPECT_FALSE(parameters.value("none").isValid());
    EXPECT_EQ(parameters.value("flag"), QVariant(1));
    EXPECT_EQ(parameters.value("long").toString().size(), 100);

    auto [sink, service] = recorded();
    // Default parameters keep missing values too: "host" stays in the map as a key with an invalid
    // value, so its presence has to be tested apart from its value.
    service->setDefaultParameters({ { "lang_code", "zh_hans" }, { "host", QVariant() } });
    EXPECT_TRUE(service->defaultParameters().contains("host"));
    EXPECT_FALSE(service->defaultParameters().value("host").isValid());
    EXPECT_EQ(sink->defaults.value("lang_code").toString(), QStringLiteral("zh_hans"));
}

// Reserved names, names with a space and the empty name are dropped silently, so the caller gets
// no sign that an event was refused. The "login" event afterwards shows that the sink still works.
TEST(AnalyticsService, RefusedNamesAndMissingBackendNeverRaise)
{
    auto [sink, service] = recorded();
    for (const char *name : { "first_open", "firebase_custom", "session_start", "has space", "" })
        EXPECT_NO_THROW(service->logEvent(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(sink->events.isEmpty());
    service->logEvent(QStringLiteral("login"));
    EXPECT_EQ(sink->events.size(), 1);

    EXPECT_NO_THROW(service->setUserProperty(QStringLiteral("firebase_x"), 1));
    EXPECT_TRUE(service->userProperties().contains("firebase_x")) << "the map keeps it anyway";

    // Without a sink, events go nowhere, but properties are still remembered. The user id is kept
    // in the same map under "uid".
    AnalyticsService none;
    EXPECT_FALSE(none.hasBackend());
    none.logEvent(QStringLiteral("login"), { { "a", 1 } });
    none.setUserProperty(QStringLiteral("type"), QStringLiteral("vip"));
    none.setUserId(QStringLiteral("u1"));
    EXPECT_EQ(none.userProperties().value("type").toString(), QStringLiteral("vip"));
    EXPECT_EQ(none.userProperties().value("uid").toString(), QStringLiteral("u1"));
}

TEST(AnalyticsService, FileSinkWritesOneLinePerEvent)
{
    QTemporaryDir dir;
    // The "support" folder does not exist yet in the fresh directory, so the sink has to create
    // it.
    const QString path = dir.filePath(QStringLiteral("support/analytics.jsonl"));
    auto sink = std::make_unique<AnalyticsFileSink>(path);
    AnalyticsFileSink *file = sink.get();
    AnalyticsService service(std::move(sink));
    // Set before the first event, because the values are expected in the params of the events
    // logged after it, next to the event's own.
    service.setDefaultParameters({ { "lang_code", "en" } });
    service.setUserId(QStringLiteral("1001"));
    service.logEvent(QStringLiteral("login"), { { "method", "password" } });
    service.logEvent(QStringLiteral("error"), {});
    // The call gives neither a currency nor a coupon. The written line gets CNY for the first and
    // no key at all for the second.
    service.logBeginCheckout(std::nullopt, { QVariantMap { { "item_id", "p1" } } }, 19.9);
    // Makes sure the lines are in the file before it is opened through a second handle.
    file->flush();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // Three events were logged but two lines are expected: "error" is refused by name, so the
    // second line is the checkout.
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject login = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(login.value("event").toString(), QStringLiteral("login"));
    EXPECT_EQ(login.value("params").toObject().value("lang_code").toString(), QStringLiteral("en"));
    EXPECT_EQ(login.value("params").toObject().value("method").toString(), QStringLiteral("password"));
    EXPECT_EQ(login.value("user_id").toString(), QStringLiteral("1001"));
    const QJsonObject checkout = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(checkout.value("event").toString(), QStringLiteral("begin_checkout"));
    EXPECT_EQ(checkout.value("params").toObject().value("currency").toString(), QStringLiteral("CNY"));
    EXPECT_FALSE(checkout.value("params").toObject().contains("coupon"));
}

namespace {
// Starts a service as if the program had the given bundle id. Registry and app values are reset
// first so that the new package information replaces that of an earlier call. The caller takes
// ownership of the returned service.
AnalyticsService *createFor(const char *bundleId)
{
    ServiceRegistry::instance().resetForTests();
    AppValues::resetForTests();
    PackageInfo info = PackageInfo::fromBuild();
    info.packageName = QString::fromLatin1(bundleId);
    ServiceRegistry::instance().registerInstance(new PackageInfo(info));
    return waitOrThrow(AnalyticsService::create());
}
} // namespace

// The backend starts only for a listed bundle id, and stays once started.
TEST(AnalyticsService, BackendOnlyForBundleIdsWithOptions)
{
    // The unlisted id has to come first: once a listed one has started the backend, this check
    // could no longer hold.
    std::unique_ptr<AnalyticsService> unlisted(createFor("com.korvinet.unlisted"));
    EXPECT_FALSE(unlisted->hasBackend());
    std::unique_ptr<AnalyticsService> listed(createFor("com.korvinet.mac"));
    EXPECT_TRUE(listed->hasBackend());
    // createFor has reset the registry and the app values by now, so the started state must live
    // outside both of them.
    std::unique_ptr<AnalyticsService> later(createFor("com.korvinet.unlisted"));
    EXPECT_TRUE(later->hasBackend());
    ServiceRegistry::instance().resetForTests();
    AppValues::resetForTests();
}
