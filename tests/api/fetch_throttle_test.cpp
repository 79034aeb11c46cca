/*
 * Checks when a fetch is due, by asking a throttle before and after fetches are recorded while the
 * clock stands where the test puts it. Host state, app context and clock are shared by the whole
 * process, so the fixture sets them before a test and puts them back after it. Fetch times are
 * held by language and then by key, and the server's own update times can make a recorded fetch
 * stale. Stamps are checked twice, as parsed values and by what they do to a stored time.
 */
#include "api/api_host_state.h"
#include "api/fetch_throttle.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class FetchThrottleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetApiHostStateForTests();
        // markFetched records nothing while the context is not ready, so without this call later
        // checks would see keys that were never fetched.
        setAppContextReady(true);
        Clock::setNowForTests(start);
    }
    void TearDown() override
    {
        Clock::resetForTests();
        resetApiHostStateForTests();
    }
    static MarkFetchedOptions in(const char *lang)
    {
        MarkFetchedOptions o;
        o.lang = QString::fromLatin1(lang);
        return o;
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    FetchThrottle throttle;
};

TEST_F(FetchThrottleTest, IntervalWindow)
{
    ShouldFetchOptions o;
    // With server times left out, the age of the last fetch against the interval decides.
    o.respectServerTime = false;
    o.interval = 6h;
    o.lang = "en";
    EXPECT_TRUE(throttle.shouldFetch("ads", o)) << "never fetched";
    throttle.markFetched("ads", in("en"));
    struct Step
    {
        qint64 afterMs;
        bool fetch;
    };
    // The interval is 21,600,000 ms. A fetch of exactly that age still counts as fresh, and one
    // more millisecond makes it due.
    for (const Step s :
        { Step { 0, false }, Step { 6 * 3600 * 1000, false }, Step { 6 * 3600 * 1000 + 1, true } }) {
        Clock::setNowForTests(start.addMSecs(s.afterMs));
        EXPECT_EQ(throttle.shouldFetch("ads", o), s.fetch) << s.afterMs;
    }
    o.lang = "zh_hans";
    // Back at the start the English entry is 0 ms old and would be refused, so a true result can
    // come only from the other language.
    Clock::setNowForTests(start);
    EXPECT_TRUE(throttle.shouldFetch("ads", o)) << "another language was never fetched";
}

TEST_F(FetchThrottleTest, ServerTimeRules)
{
    ShouldFetchOptions o;
    o.lang = "en";
    throttle.markFetched("config", in("en"));
    Clock::setNowForTests(start.addDays(400));
    EXPECT_FALSE(throttle.shouldFetch("config", o)) << "no server time: refused however old";
    o.refuseWithoutServerTime = false;
    EXPECT_TRUE(throttle.shouldFetch("config", o));
    o.refuseWithoutServerTime = true;

    // Integer stamps are milliseconds: one ms after the fetch makes it stale.
    throttle.setServerUpdateTimes(QJsonObject { { "config", 1700000000001.0 } });
    EXPECT_TRUE(throttle.shouldFetch("config", o));
    throttle.setServerUpdateTimes(QJsonObject { { "config", "2020-01-01 00:00:00" } });
    EXPECT_TRUE(throttle.shouldFetch("config", o)) << "an earlier stamp never moves the time back";
    // The clock stands 400 days after the start, so this fetch is newer than the stored stamp and
    // the key is fresh again.
    throttle.markFetched("config", in("en"));
    EXPECT_FALSE(throttle.shouldFetch("config", o));
    throttle.setServerUpdateTimes(QJsonObject { { "config", "2100-01-01T00:00:00" } });
    EXPECT_TRUE(throttle.shouldFetch("config", o));
    throttle.setServerUpdateTimes(QJsonObject { { "config", "not a time" } });
    // The unreadable stamp leaves the one for 2100 in force, so the key stays stale.
    EXPECT_TRUE(throttle.shouldFetch("config", o));
    throttle.setServerUpdateTimes(QJsonObject { { "config", "2000-01-01T00:00:00Z" } }, true);
    EXPECT_FALSE(throttle.shouldFetch("config", o)) << "cleared first, then the older stamp";
}

TEST_F(FetchThrottleTest, InFlightClearAllAndContextGate)
{
    ShouldFetchOptions o;
    o.respectServerTime = false;
    o.lang = "en";
    throttle.inFlight().insert("node_list", true);
    EXPECT_FALSE(throttle.shouldFetch("node_list", o));
    throttle.inFlight().insert("node_list", false);

    throttle.markFetched("node_list", in("en"));
    throttle.markFetched("node_list", in("zh_hans"));
    // The gate stops clearing as well as recording, which is why both languages are filled in
    // before it closes.
    setAppContextReady(false);
    MarkFetchedOptions clear;
    clear.clearAll = true;
    throttle.markFetched("node_list", clear);
    throttle.markFetched("other", in("en"));
    EXPECT_TRUE(throttle.lastFetch().value("en").contains("node_list")) << "nothing cleared while not ready";
    EXPECT_FALSE(throttle.lastFetch().value("en").contains("other")) << "nothing recorded while not ready";
    setAppContextReady(true);
    // The options name no language, and the key goes from both languages at once.
    throttle.markFetched("node_list", clear);
    EXPECT_FALSE(throttle.lastFetch().value("en").contains("node_list"));
    EXPECT_FALSE(throttle.lastFetch().value("zh_hans").contains("node_list"));

    MarkFetchedOptions device = in("en");
    device.suffix = "_device";
    throttle.markFetched("user_status", device);
    EXPECT_TRUE(throttle.lastFetch().value("en").contains("user_status_device"));
}

TEST_F(FetchThrottleTest, StampsThatAreNoTimeAreIgnored)
{
    struct Case
    {
        // JSON text: a bare value is a number or literal, and one with inner quotes is a string.
        const char *stamp;
        std::optional<qint64> ms;
    };
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so it survives only if integers
    // never pass through one. 9223372036854775808 is one past the largest qint64.
    const Case cases[] = {
        { "1700000000000", 1700000000000 },
        { R"("1700000000000")", 1700000000000 },
        { R"(" 1700000000000 ")", 1700000000000 },
        { "9007199254740993", 9007199254740993 },
        { R"("9007199254740993")", 9007199254740993 },
        { "1e19", std::nullopt },
        { "-1e19", std::nullopt },
        { "1e300", std::nullopt },
        { "9223372036854775808", std::nullopt },
        { R"("9223372036854775808")", std::nullopt },
        { R"("1e19")", std::nullopt },
        { R"("inf")", std::nullopt },
        { R"("nan")", std::nullopt },
        { "1700000000000.5", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
        { R"("abc")", std::nullopt },
    };
    for (const Case &c : cases) {
        // A JSON document needs an array or object at its top, so the stamp is wrapped in an array
        // and taken out again.
        const QJsonValue stamp = QJsonDocument::fromJson(QByteArray("[") + c.stamp + "]").array().at(0);
        const std::optional<QDateTime> parsed = FetchThrottle::parseStamp(stamp);
        EXPECT_EQ(parsed.has_value(), c.ms.has_value()) << c.stamp;
        if (parsed && c.ms)
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.ms) << c.stamp;

        // A stamp that is no time leaves the stored one as it was.
        FetchThrottle fresh;
        // Lower than the valid stamps in the table, so a valid one replaces it and can be told
        // from one that was ignored.
        fresh.setServerUpdateTimes(QJsonObject { { "config", 1600000000000.0 } });
        fresh.setServerUpdateTimes(QJsonObject { { "config", stamp } });
        const qint64 kept = fresh.serverUpdateTimes().value("config").toMSecsSinceEpoch();
        EXPECT_EQ(kept, c.ms.value_or(1600000000000)) << c.stamp;
    }
}
} // namespace
