/*
 * Checks local notifications from the JSON list to the times at which they are due. The filter
 * path turns a list text into the items that apply and notes their ids in the storedNotifications
 * setting; the scheduling path reads notification_list from the configuration, cancels recorded
 * delayed ids and hands what is kept to the notifier. Both share that record, so the result of one
 * call depends on the calls before it. The fixture supplies a settings file, a pinned clock, a
 * signed-in user and a fake server on a private bus, all in place before a list is handled.
 */
#include "api/config_consts.h"
#include "content/local_notifications.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/analytics_memory_sink.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/service_registry.h"
#include "tests/content/content_root_view.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Due times are compared as whole seconds from this moment, which works because the clock is
// pinned to it.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The service over a settings file of its own and a notifier on a private
// bus with a fake notification server, at a pinned time.
class LocalNotifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ServiceRegistry::instance().resetForTests();
        ServiceRegistry::instance().setAllowReassignment(true);
        // The owning pointer is released to the registry; prefs remains as a plain pointer for the
        // tests to read and write settings through.
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        ServiceRegistry::instance().registerInstance<PrefsStore>(prefs);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        ConfigConsts::resetForTests();
        // Audience entries are matched against this channel name, so the expected ids in the
        // pattern tests depend on it.
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        Clock::setNowForTests(kNow);
        NotificationService::resetForTests();
        bus = PrivateSessionBus::start();
        // Where no private bus can be started the tests are skipped, not failed. TearDown still
        // runs after a skip, with server, notifier and root empty, which their reset() calls
        // accept.
        if (!bus)
            GTEST_SKIP() << PrivateSessionBus::lastError().toStdString();
        server = std::make_unique<FakeNotificationServer>();
        // Server and client get a connection each, so notifications cross the bus as they would
        // between two programs.
        ASSERT_TRUE(server->attach(bus->connect(QStringLiteral("server"))));
        notifier = std::make_unique<DesktopNotifier>(bus->connect(QStringLiteral("client")));
        NotificationService::useNotifier(notifier.get());
        root = std::make_unique<ContentRootView>();
        // A "free" user counts as logged in and is no guest; the audience rules in the tests start
        // from that.
        root->showUser(QStringLiteral("free"));
    }
    void TearDown() override
    {
        // The service was given a plain pointer to the notifier, so it is reset first. The
        // notifier and the server go before the bus that their connections belong to.
        NotificationService::resetForTests();
        root.reset();
        notifier.reset();
        server.reset();
        bus.reset();
        ConfigConsts::resetForTests();
        Clock::resetForTests();
        ServiceRegistry::instance().resetForTests();
    }
    // Passes the list as text, the form the service takes, and returns the ids kept in their
    // order. The call also updates the stored record, so repeating it with the same list can give
    // fewer ids.
    QList<qint64> filter(const QJsonArray &list)
    {
        const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        QList<qint64> ids;
        for (const QVariantMap &item : waitOrThrow(NotificationService::filterNotificationList(text)))
            ids << item.value("notificationId").toLongLong();
        return ids;
    }
    QString stored() const { return prefs->getString("storedNotifications").value_or(QString()); }
    // The launch time is the base for the delayed items and for the grace given to the immediate
    // ones.
    void launchedAt(const QDateTime &when)
    {
        waitOrThrow(prefs->setString("appLaunchTime", isoUtcText(when)));
    }
    // Without this consent initLocalNotifications does nothing unless it is forced.
    void agree() { waitOrThrow(prefs->setBool("privacyPolicyAgreed", true)); }

    QTemporaryDir dir;
    PrefsStore *prefs = nullptr;
    AnalyticsMemorySink *events = nullptr;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<ContentRootView> root;
};
} // namespace

TEST(StableTextHash, GivesTheSameIdsOnEveryStart)
{
    // The modulus is 2^31, so results fit a signed 32-bit integer. The values are pinned because
    // ids on record must still match the same texts after a restart; a changed hash would show
    // handled messages again.
    const qint64 m = 2147483648LL;
    EXPECT_EQ(stableTextHash("abc", m), 979899);
    EXPECT_EQ(stableTextHash("promo-2024", m), 451433153);
    EXPECT_EQ(stableTextHash("hello world", m), 585880986);
    EXPECT_EQ(stableTextHash("", m), 0);
    // A negative modulus gives 0 instead of a negative or meaningless id.
    EXPECT_EQ(stableTextHash("abc", -1), 0);
}

// Ids a 64-bit integer cannot hold go by their text, like any other id that
// is no integer: two of them never share one id.
TEST_F(LocalNotifications, IdsBeyondTheIntegerRangeStayApart)
{
    // The largest 64-bit integer is about 9.22e18, so 9.3e18 is just beyond it and the other two
    // are far beyond. 12.0 is a whole number within range and stays 12.
    const QJsonArray list {
        QJsonObject { { "id", 1e300 } },
        QJsonObject { { "id", -1e300 } },
        QJsonObject { { "id", 9.3e18 } },
        QJsonObject { { "id", 12.0 } },
    };
    const QList<qint64> ids = filter(list);
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(QSet<qint64>(ids.cbegin(), ids.cend()).size(), 4) << "two ids fell together";
    EXPECT_TRUE(ids.contains(12));
}

TEST_F(LocalNotifications, NothingStartsBeforeConsentUnlessForced)
{
    // Consent has not been given in this test, so the unforced call leaves the service
    // uninitialised, while the forced one goes ahead.
    waitOrThrow(NotificationService::initLocalNotifications(false));
    EXPECT_FALSE(NotificationService::initialised());
    waitOrThrow(NotificationService::initLocalNotifications(true));
    EXPECT_TRUE(NotificationService::initialised());
    EXPECT_TRUE(waitOrThrow(NotificationService::notificationsAllowed()));
}

TEST_F(LocalNotifications, TheFilterKeepsWhatAppliesAndRecordsIt)
{
    // Each item tries one rule. Dropped are 2 (disabled, in whatever letter case), 8 (ended in
    // 2020), 9 (unreadable start time), 10 (maximum version too low) and 11 (an audience that the
    // free user is not in). Item 7 stays because its start, in milliseconds, lies in 2023, before
    // the pinned time.
    const QJsonArray list {
        QJsonObject { { "id", "promo-2024" }, { "title", "T" }, { "payload", "P" }, { "url", "#store" } },
        QJsonObject { { "id", 2 }, { "disabled", "ON" } },
        QJsonObject { { "id", 3 }, { "delay_time", "3" }, { "delay_unit", "h" } },
        QJsonObject { { "id", 4 }, { "include", "loggedin" } },
        QJsonObject { { "id", 5 }, { "exclude", QJsonArray { "guest", "anonymous" } } },
        QJsonObject { { "id", 6 }, { "include", "macos" } },
        QJsonObject { { "id", 7 }, { "start_time", double(1700000000000) } },
        QJsonObject { { "id", 8 }, { "end_time", "2020-01-01T00:00:00" } },
        QJsonObject { { "id", 9 }, { "start_time", "not a time" } },
        QJsonObject { { "id", 10 }, { "max_version", "0.0.1" } },
        QJsonObject { { "id", 11 }, { "include", "Free_Purchased" } },
    };
    // The text id "promo-2024" appears as its hash, the same number the hash test pins.
    EXPECT_EQ(filter(list), (QList<qint64> { 451433153, 3, 4, 5, 6, 7 }));
    const QJsonObject record = QJsonDocument::fromJson(stored().toUtf8()).object();
    // In the record false marks an immediate item and true a delayed one. Items that were dropped
    // leave no entry, so they can still appear once their conditions change.
    EXPECT_EQ(record.value("451433153"), QJsonValue(false));
    EXPECT_EQ(record.value("3"), QJsonValue(true));
    EXPECT_FALSE(record.contains("2"));
    // Immediate ones are handled once; the delayed one comes back each time.
    EXPECT_EQ(filter(list), (QList<qint64> { 3 }));

    // A guest is logged out: "loggedin" no longer matches, the exclusion does.
    root->showUser(QStringLiteral("guest"));
    // Without clearing the record the immediate items would be missing because they were handled,
    // and the effect of the guest could not be told apart.
    waitOrThrow(prefs->remove("storedNotifications"));
    EXPECT_EQ(filter(list), (QList<qint64> { 451433153, 3, 6, 7 }));

    // "remove" forgets the id, so the item without it is shown again.
    EXPECT_EQ(filter({ QJsonObject { { "id", "promo-2024" }, { "disabled", "remove" } } }), QList<qint64> {});
    EXPECT_EQ(filter({ QJsonObject { { "id", "promo-2024" } } }), QList<qint64> { 451433153 });
}

TEST_F(LocalNotifications, ABadItemSchedulesNothingAndLeavesTheRecord)
{
    waitOrThrow(prefs->setString("storedNotifications", R"({"1":false})"));
    // One kept item with a number as its title rejects the whole list: the valid id 5 is not
    // returned either, and the record stays as it was.
    EXPECT_EQ(filter({ QJsonObject { { "id", 5 } }, QJsonObject { { "id", 6 }, { "title", 12 } } }),
        QList<qint64> {});
    EXPECT_EQ(stored(), QStringLiteral(R"({"1":false})"));
    EXPECT_EQ(waitOrThrow(NotificationService::filterNotificationList("not json")).size(), 0);
    // This is valid JSON, but its element is no object, so it is treated like unreadable text.
    EXPECT_EQ(waitOrThrow(NotificationService::filterNotificationList("[1]")).size(), 0);
    EXPECT_EQ(stored(), QStringLiteral(R"({"1":false})"));
}

TEST_F(LocalNotifications, AudienceEntriesAreMatchedAsPatternsAgainstTheChannel)
{
    // The channel is "korvinet"; each entry is the pattern.
    struct Case
    {
        const char *name;
        QJsonArray list;
        QList<qint64> kept;
    };
    // A pattern has to cover the whole channel name. "korv" without a star therefore fails where
    // "korv*" and "*net" match, and "korvinet?*" fails because it asks for at least one more
    // character. An exclusion that matches drops the item; "other*" does not match and leaves 5
    // in.
    const Case cases[] = {
        { "patterns and plain names",
            { QJsonObject { { "id", 1 }, { "include", "korv*" } },
                QJsonObject { { "id", 2 }, { "exclude", "korv*" } },
                QJsonObject { { "id", 3 }, { "include", "korvinet" } } },
            { 1, 3 } },
        { "a pattern that does not cover the channel",
            { QJsonObject { { "id", 4 }, { "include", "korvinet?*" } },
                QJsonObject { { "id", 5 }, { "exclude", "other*" } } },
            { 5 } },
        { "the channel is no pattern for the entry",
            { QJsonObject { { "id", 6 }, { "include", "korv" } },
                QJsonObject { { "id", 7 }, { "include", "*net" } } },
            { 7 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case may lose an id because an earlier one has already recorded it.
        waitOrThrow(prefs->remove("storedNotifications"));
        EXPECT_EQ(filter(c.list), c.kept);
    }
}

TEST_F(LocalNotifications, OnlyTheItemsKeptHaveTheirFieldTypesChecked)
{
    // Items 2, 3 and 4 are sorted out by their own conditions before their wrongly typed fields
    // matter, so item 1 survives. In the bad-item test the faulty entry would have been kept, and
    // there it spoils the list.
    const QJsonArray list {
        QJsonObject { { "id", 1 }, { "title", "one" } },
        QJsonObject { { "id", 2 }, { "disabled", "on" }, { "title", 12 } },
        QJsonObject { { "id", 3 }, { "exclude", "korv*" }, { "payload", true } },
        QJsonObject { { "id", 4 }, { "max_version", "0.0.1" }, { "delay_unit", 3 } },
    };
    EXPECT_EQ(filter(list), QList<qint64> { 1 });
}

TEST_F(LocalNotifications, ARecordedIdBeyond32BitsCancelsNothingElse)
{
    agree();
    waitOrThrow(NotificationService::initLocalNotifications());
    notifier->schedule(9, "kept", {}, {}, kNow.addSecs(60));
    // 2^32 + 9 narrowed to 32 bits would be 9.
    waitOrThrow(prefs->setString("storedNotifications", R"({"4294967305":true})"));
    // An empty list is still a list and starts the cancelling of recorded ids; with none
    // configured this test would prove nothing.
    ConfigConsts::set("notification_list", "[]");
    waitOrThrow(NotificationService::scheduleLocalNotifications());
    EXPECT_EQ(notifier->pendingCount(), 1);
}

TEST_F(LocalNotifications, ImmediateOnesCome5SecondsApartAfterTheLaunchGraceAndDelayedOnesAfterTheLaunch)
{
    agree();
    waitOrThrow(NotificationService::initLocalNotifications());
    struct Case
    {
        int launchedAgo;
        QList<qint64> immediateOffsets;
    };
    // Launched 10 seconds ago, the first immediate item waits for the rest of a 30-second grace
    // plus 5: 20 + 5 = 25, and the next comes at 30. After 120 seconds the grace is over, leaving
    // 5 and 10. The disabled item 2 takes up no place in the row, so item 3 directly follows item
    // 1.
    for (const Case &c : { Case { 10, { 25, 30 } }, Case { 120, { 5, 10 } } }) {
        SCOPED_TRACE(c.launchedAgo);
        waitOrThrow(prefs->remove("storedNotifications"));
        // What the first case left pending is cancelled, or it would mix with the offsets of the
        // second.
        for (const auto &[id, due] : notifier->scheduled())
            notifier->cancel(id);
        launchedAt(kNow.addSecs(-c.launchedAgo));
        ConfigConsts::set("notification_list",
            QString::fromUtf8(QJsonDocument(
                QJsonArray {
                    QJsonObject { { "id", 1 }, { "title", "one" } },
                    QJsonObject { { "id", 2 }, { "disabled", "1" } },
                    QJsonObject { { "id", 3 }, { "title", "three" } },
                    QJsonObject { { "id", 4 }, { "delay_time", "3" }, { "delay_unit", "h" } },
                    QJsonObject { { "id", 5 }, { "delay_time", "1" }, { "delay_unit", "s" } },
                    QJsonObject { { "id", 6 }, { "delay_time", "x" }, { "delay_unit", "weeks" } },
                })
                                  .toJson(QJsonDocument::Compact)));
        waitOrThrow(NotificationService::scheduleLocalNotifications());
        QHash<int, qint64> offsets;
        for (const auto &[id, due] : notifier->scheduled())
            offsets.insert(id, kNow.secsTo(due));
        EXPECT_EQ(offsets.value(1), c.immediateOffsets.at(0));
        EXPECT_EQ(offsets.value(3), c.immediateOffsets.at(1));
        // Delays count from the launch, not from now: three hours are 10800 seconds, so 10790
        // remain 10 seconds after the launch.
        EXPECT_EQ(offsets.value(4), 3 * 3600 - c.launchedAgo);
        // One second after the launch is already 9 seconds past in the first case, and such an
        // item is left out, not shown late.
        EXPECT_FALSE(offsets.contains(5)) << "due before now";
        // An unreadable amount with an unknown unit ends up as seven days from the launch.
        EXPECT_EQ(offsets.value(6), 7 * 86400 - c.launchedAgo);
        EXPECT_FALSE(offsets.contains(2));
    }
    int shows = 0;
    for (const auto &event : events->events)
        shows += event.name == QLatin1String("notification_show");
    // Two passes with two immediate items each make 4. Counting the scheduled delayed items as
    // well would give 8.
    EXPECT_EQ(shows, 4);
}

TEST_F(LocalNotifications, WithoutAListNothingIsScheduledOrCancelled)
{
    agree();
    waitOrThrow(NotificationService::initLocalNotifications());
    notifier->schedule(9, "kept", {}, {}, kNow.addSecs(60));
    // The record names the pending id as a delayed one, so it is a candidate for cancelling. That
    // it survives shows that a missing list differs from an empty one.
    waitOrThrow(prefs->setString("storedNotifications", R"({"9":true})"));
    waitOrThrow(NotificationService::scheduleLocalNotifications());
    EXPECT_EQ(notifier->pendingCount(), 1);
    // With a list, every delayed id on record is cancelled first.
    ConfigConsts::set("notification_list", "[]");
    waitOrThrow(NotificationService::scheduleLocalNotifications());
    EXPECT_EQ(notifier->pendingCount(), 0);
}

TEST_F(LocalNotifications, AClickWithoutALinkOpensAndLogsNothing)
{
    NotificationService::onNotificationTap(3, QString());
    EXPECT_TRUE(events->events.isEmpty());
    // A pushed message is recorded under the same id the filter derives from its text, which is
    // why the list item is dropped afterwards.
    waitOrThrow(NotificationService::rememberUnreadNotification("promo-2024"));
    EXPECT_EQ(filter({ QJsonObject { { "id", "promo-2024" } } }), QList<qint64> {})
        << "a pushed message is never shown again";
}

TEST_F(LocalNotifications, WithoutAServerTheListIsStillScheduledForTheFallback)
{
    // A second bus to which no fake server is attached. It is declared before the notifier and so
    // outlives it.
    std::unique_ptr<PrivateSessionBus> empty = PrivateSessionBus::start();
    ASSERT_TRUE(empty);
    DesktopNotifier quiet(empty->connect(QStringLiteral("client-without-server")));
    QStringList shown;
    // The fallback stands in for the program's own window: the first function answers false, the
    // second would collect the titles shown.
    quiet.setFallback({ [] { return false; },
        [&](const QString &title, const QString &, std::function<void()>) { shown << title; } });
    NotificationService::useNotifier(&quiet);
    agree();
    launchedAt(kNow.addSecs(-10));
    waitOrThrow(NotificationService::initLocalNotifications());
    // Nobody on this bus can show notifications, so they count as not allowed; the scheduling
    // below must go ahead all the same.
    EXPECT_FALSE(waitOrThrow(NotificationService::notificationsAllowed()));
    ConfigConsts::set("notification_list",
        QString::fromUtf8(QJsonDocument(
            QJsonArray { QJsonObject { { "id", 4 }, { "delay_time", "3" }, { "delay_unit", "h" } } })
                              .toJson(QJsonDocument::Compact)));
    waitOrThrow(NotificationService::scheduleLocalNotifications());
    EXPECT_EQ(quiet.pendingCount(), 1) << "the window shows it when it comes";
    // The service holds a plain pointer to quiet, a local that dies at the end of this test,
    // before TearDown runs. It has to be dropped here.
    NotificationService::resetForTests();
}
