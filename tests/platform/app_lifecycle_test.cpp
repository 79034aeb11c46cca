/*
 * Feeds window, focus and sleep events to the one AppLifecycle instance and checks how many
 * resumed signals come out and when it reports the foreground. The table test turns each event
 * into a small closure, replays a row of them and counts the signals; time comes from the test
 * clock, so an inactive minute passes without waiting. The second test hands a real QWindow to
 * watch() and lets its visibility drive the state. Both tests share that instance, so they reset
 * it before and after use.
 */
#include "platform/app_lifecycle.h"
#include "platform/clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
using Step = std::function<void(AppLifecycle &)>;

Step hide()
{
    return [](AppLifecycle &l) { l.windowVisibilityChanged(false); };
}
Step show()
{
    return [](AppLifecycle &l) { l.windowVisibilityChanged(true); };
}
Step minimise()
{
    return [](AppLifecycle &l) { l.windowMinimisedChanged(true); };
}
Step restore()
{
    return [](AppLifecycle &l) { l.windowMinimisedChanged(false); };
}
Step deactivate()
{
    return [](AppLifecycle &l) { l.windowActiveChanged(false); };
}
Step activate()
{
    return [](AppLifecycle &l) { l.windowActiveChanged(true); };
}
Step sleep()
{
    return [](AppLifecycle &l) { l.sleepChanged(true); };
}
Step wake()
{
    return [](AppLifecycle &l) { l.sleepChanged(false); };
}
Step wait(qint64 ms)
{
    return [ms](AppLifecycle &) { Clock::advanceForTests(ms); };
}
} // namespace

TEST(AppLifecycle, ReturnsToTheForegroundGiveOneResumedEach)
{
    const struct
    {
        const char *name;
        std::vector<Step> steps;
        // Losing focus for 5 s gives 0 and for 60 s gives 1, so the limit lies above 5 s and no
        // higher than 60 s. Hide, sleep, wake, show gives 1 in total, not one for the wake and
        // another for the show.
        int resumed;
    } rows[] = {
        { "shown after hidden", { hide(), show() }, 1 },
        { "restored from minimised, then activated", { minimise(), deactivate(), restore(), activate() }, 1 },
        { "activated before the restore", { minimise(), deactivate(), activate(), restore() }, 1 },
        { "short focus switch", { deactivate(), wait(5'000), activate() }, 0 },
        { "long inactive spell", { deactivate(), wait(60'000), activate() }, 1 },
        { "two long spells",
            { deactivate(), wait(61'000), activate(), deactivate(), wait(70'000), activate() }, 2 },
        { "wake with the window shown", { sleep(), wake() }, 1 },
        { "wake with the window hidden, then shown", { hide(), sleep(), wake(), show() }, 1 },
        { "wake while minimised", { minimise(), sleep(), wake() }, 0 },
        { "shown twice", { show(), show() }, 0 },
        { "hidden only", { hide() }, 0 },
    };
    for (const auto &row : rows) {
        AppLifecycle &lifecycle = AppLifecycle::instance();
        lifecycle.resetForTests();
        Clock::setNowForTests(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC));
        QSignalSpy spy(&lifecycle, &AppLifecycle::resumed);
        for (const Step &step : row.steps)
            step(lifecycle);
        EXPECT_EQ(spy.count(), row.resumed) << row.name;
    }
    AppLifecycle::instance().resetForTests();
    Clock::resetForTests();
}

TEST(AppLifecycle, ForegroundFollowsTheWindow)
{
    AppLifecycle &lifecycle = AppLifecycle::instance();
    lifecycle.resetForTests();
    QWindow window;
    window.show();
    lifecycle.watch(&window);
    EXPECT_TRUE(lifecycle.isForeground());
    lifecycle.windowMinimisedChanged(true);
    EXPECT_FALSE(lifecycle.isForeground());
    // Restored first, so that the next false comes from hide() and not from a minimised state left
    // over.
    lifecycle.windowMinimisedChanged(false);
    window.hide();
    EXPECT_FALSE(lifecycle.isForeground());
    // Attached after the restore above, so the count of 1 belongs to this show() alone.
    QSignalSpy spy(&lifecycle, &AppLifecycle::resumed);
    window.show();
    EXPECT_TRUE(lifecycle.isForeground());
    EXPECT_EQ(spy.count(), 1);
    lifecycle.resetForTests();
}
