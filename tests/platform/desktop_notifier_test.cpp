/*
 * Runs DesktopNotifier against a private session bus, with a fake notification server on it or a
 * recording fallback in its place. The fixture starts the bus, and each test adds the server and
 * the notifier in the order it needs. A notice then travels from schedule() to the server or the
 * fallback once it is due, and a click comes back as tapped with the configured id and link. Calls
 * over the bus are answered later, from the event loop, so the tests wait for a condition or let
 * the loop settle before they look.
 */
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// The notifier on a bus of the test's own, with or without a server on it.
class DesktopNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = PrivateSessionBus::start();
        if (!bus)
            GTEST_SKIP() << PrivateSessionBus::lastError().toStdString();
        DesktopNotifier::answerTimeout = std::chrono::milliseconds(300);
    }
    void TearDown() override
    {
        // The notifier and the server were given connections to the bus, so they go while it still
        // runs; the bus is the first member and therefore destroyed last.
        notifier.reset();
        server.reset();
        DesktopNotifier::answerTimeout = std::chrono::milliseconds(1500);
        // 24 days are 2,073,600,000 ms, just under the 2,147,483,647 ms that a 32-bit timer
        // interval can hold.
        DesktopNotifier::longestWait = std::chrono::hours(24 * 24);
        Clock::resetForTests();
    }
    void withServer()
    {
        server = std::make_unique<FakeNotificationServer>();
        ASSERT_TRUE(server->attach(bus->connect(QStringLiteral("server"))));
    }
    void makeNotifier()
    {
        notifier = std::make_unique<DesktopNotifier>(bus->connect(QStringLiteral("client")));
    }

    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifier> notifier;
};
} // namespace

TEST_F(DesktopNotifierTest, AServerOnTheBusMeansNotificationsAreOn)
{
    // Made before the server joins the bus: the second answer must be true although the first was
    // false, so isEnabled() may not hold on to an earlier no.
    makeNotifier();
    EXPECT_FALSE(waitOrThrow(notifier->isEnabled())) << "no server yet";
    withServer();
    EXPECT_TRUE(waitOrThrow(notifier->isEnabled()));
}

TEST_F(DesktopNotifierTest, ADueNotificationGoesOutWithADefaultActionAndAClickReportsItsLink)
{
    withServer();
    makeNotifier();
    QSignalSpy taps(notifier.get(), &DesktopNotifier::tapped);
    notifier->schedule(42, QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("#store"),
        Clock::now().addMSecs(20));
    ASSERT_TRUE(waitUntil([&] { return server->shown.size() == 1; }, 3000));
    EXPECT_EQ(server->shown.first().summary, QStringLiteral("Title"));
    EXPECT_EQ(server->shown.first().body, QStringLiteral("Body"));
    EXPECT_TRUE(server->shown.first().actions.contains(QStringLiteral("default")));
    // The server lists the notice before its reply is back at the client. The click carries the
    // server's id, which the notifier can match to 42 only once that reply has arrived.
    settle(30);
    // The server's own id leads back to the configured one.
    server->click(server->shown.first().id);
    ASSERT_TRUE(waitUntil([&] { return taps.size() == 1; }, 3000));
    EXPECT_EQ(taps.first().at(0).toInt(), 42);
    EXPECT_EQ(taps.first().at(1).toString(), QStringLiteral("#store"));
}

TEST_F(DesktopNotifierTest, ACancelDropsAWaitingOneAndClosesAShownOneByTheServersId)
{
    withServer();
    makeNotifier();
    QSignalSpy shown(notifier.get(), &DesktopNotifier::shown);
    notifier->schedule(1, QStringLiteral("now"), {}, {}, Clock::now());
    notifier->schedule(2, QStringLiteral("later"), {}, {}, Clock::now().addSecs(3600));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }, 3000));
    EXPECT_EQ(notifier->pendingCount(), 1);
    notifier->cancel(2);
    EXPECT_EQ(notifier->pendingCount(), 0);
    // Notice 1 is no longer pending but already shown, so this cancel has to go to the server,
    // with the id the server gave out. Cancelling 2 above sends no close, which is why closed ends
    // up with one entry.
    notifier->cancel(1);
    ASSERT_TRUE(waitUntil([&] { return server->closed.size() == 1; }, 3000));
    EXPECT_EQ(server->closed.first(), server->shown.first().id);
    EXPECT_EQ(server->shown.size(), 1);
}

TEST_F(DesktopNotifierTest, AWaitLongerThanATimerHoldsIsReArmedOnTheWay)
{
    withServer();
    makeNotifier();
    // Lowered before schedule(), so that it applies to this wait from the start. 40 days are
    // 3,456,000,000 ms, too long for one 32-bit timer; with a 20 ms limit, the 60 ms below cover a
    // few rounds while the test clock stays at the start.
    DesktopNotifier::longestWait = std::chrono::milliseconds(20);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    Clock::setNowForTests(start);
    notifier->schedule(5, QStringLiteral("far"), {}, {}, start.addDays(40));
    settle(60);
    EXPECT_TRUE(server->shown.isEmpty()) << "not due yet";
    EXPECT_EQ(notifier->pendingCount(), 1);
    Clock::setNowForTests(start.addDays(40));
    ASSERT_TRUE(waitUntil([&] { return server->shown.size() == 1; }, 3000));
}

namespace {
// Records what the fallback is asked to show and keeps its taps.
struct RecordingFallback
{
    struct Notice
    {
        QString title;
        QString body;
        std::function<void()> tap;
    };
    bool tray = false;
    QList<Notice> notices;

    DesktopNotifier::Fallback fallback()
    {
        // Both closures work on this object, so a test can change tray after setFallback() and the
        // next isEnabled() sees it.
        return { [this] { return tray; },
            [this](const QString &title, const QString &body, std::function<void()> tap) {
                notices.append({ title, body, std::move(tap) });
            } };
    }
};
} // namespace

TEST_F(DesktopNotifierTest, WithoutAServerTheFallbackShowsTheNoticeAndItsClickReportsTheLink)
{
    makeNotifier();
    RecordingFallback fallback;
    notifier->setFallback(fallback.fallback());
    EXPECT_FALSE(waitOrThrow(notifier->isEnabled())) << "no server and no status-bar icon";
    fallback.tray = true;
    EXPECT_TRUE(waitOrThrow(notifier->isEnabled())) << "a status-bar icon can show the balloon";

    QSignalSpy taps(notifier.get(), &DesktopNotifier::tapped);
    notifier->schedule(7, QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("#store"),
        Clock::now().addMSecs(20));
    ASSERT_TRUE(waitUntil([&] { return fallback.notices.size() == 1; }, 3000));
    EXPECT_EQ(fallback.notices.first().title, QStringLiteral("Title"));
    EXPECT_EQ(fallback.notices.first().body, QStringLiteral("Body"));
    // The signal is expected from within the tap itself, with no bus in between, so the count is
    // checked without waiting.
    fallback.notices.first().tap();
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().at(0).toInt(), 7);
    EXPECT_EQ(taps.first().at(1).toString(), QStringLiteral("#store"));
}

TEST_F(DesktopNotifierTest, WithAServerTheFallbackStaysUnused)
{
    withServer();
    makeNotifier();
    RecordingFallback fallback;
    notifier->setFallback(fallback.fallback());
    notifier->schedule(3, QStringLiteral("Title"), {}, {}, Clock::now());
    ASSERT_TRUE(waitUntil([&] { return server->shown.size() == 1; }, 3000));
    // Leaves time for a wrongly used fallback to show up; an empty list right after the server's
    // entry would prove little.
    settle(50);
    EXPECT_TRUE(fallback.notices.isEmpty());
}

TEST_F(DesktopNotifierTest, MarkupInTheBodyReachesTheServiceAsTextAndTheFallbackUnchanged)
{
    const QString body
        = QStringLiteral("<b>50%</b> off & <img src=\"http://127.0.0.1:1/a.png\"/> <a href='x'>go</a>");
    withServer();
    makeNotifier();
    notifier->schedule(5, QStringLiteral("<i>Title</i>"), body, {}, Clock::now());
    ASSERT_TRUE(waitUntil([&] { return server->shown.size() == 1; }, 3000));
    // Angle brackets, ampersands and double quotes become entities, while the single quotes around
    // x stay as they are.
    EXPECT_EQ(server->shown.first().body,
        QStringLiteral(
            "&lt;b&gt;50%&lt;/b&gt; off &amp; &lt;img src=&quot;http://127.0.0.1:1/a.png&quot;/&gt; "
            "&lt;a href='x'&gt;go&lt;/a&gt;"));
    EXPECT_EQ(server->shown.first().summary, QStringLiteral("<i>Title</i>")) << "the summary is plain text";

    server.reset();
    RecordingFallback fallback;
    fallback.tray = true;
    makeNotifier();
    notifier->setFallback(fallback.fallback());
    notifier->schedule(6, QStringLiteral("Title"), body, {}, Clock::now());
    ASSERT_TRUE(waitUntil([&] { return fallback.notices.size() == 1; }, 3000));
    EXPECT_EQ(fallback.notices.first().body, body) << "the balloon shows plain text already";
}
