#include "platform/async_mutex.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct Trace
{
    QStringList events;
    int inside = 0;
    int mostInside = 0;
};

QCoro::Task<> holdFor(AsyncMutex &mutex, Trace &trace, QString name, std::chrono::milliseconds hold)
{
    auto held = co_await mutex.lock();
    ++trace.inside;
    trace.mostInside = std::max(trace.mostInside, trace.inside);
    trace.events << name + QStringLiteral(" in");
    co_await QCoro::sleepFor(hold);
    trace.events << name + QStringLiteral(" out");
    --trace.inside;
}

QCoro::Task<> all(std::vector<QCoro::Task<>> tasks)
{
    for (auto &t : tasks)
        co_await t;
}

} // namespace

// Later holders take longer to finish, so a lock that woke the "first
// finished sleeper" or let anyone barge would show up as a different order.
TEST(AsyncMutexTest, servesWaitersInArrivalOrderOneAtATime)
{
    AsyncMutex mutex;
    Trace trace;
    std::vector<QCoro::Task<>> tasks;
    const QStringList names { "a", "b", "c", "d", "e" };
    for (int i = 0; i < names.size(); ++i)
        tasks.push_back(holdFor(mutex, trace, names[i], std::chrono::milliseconds(25 - 5 * i)));
    EXPECT_EQ(mutex.waiting(), 4);
    QCoro::waitFor(all(std::move(tasks)));

    QStringList expected;
    for (const QString &n : names)
        expected << n + " in" << n + " out";
    EXPECT_EQ(trace.events, expected);
    EXPECT_EQ(trace.mostInside, 1);
    EXPECT_FALSE(mutex.isLocked());
}

// A caller that arrives just as the lock is released must queue behind the
// waiter that was already there, even though the lock is handed over later
// from the event loop.
TEST(AsyncMutexTest, newcomerAfterReleaseDoesNotOvertakeQueuedWaiter)
{
    AsyncMutex mutex;
    Trace trace;
    auto first = std::make_unique<AsyncMutex::Guard>();
    auto takeFirst = [&]() -> QCoro::Task<> { *first = co_await mutex.lock(); };
    QCoro::waitFor(takeFirst());
    ASSERT_TRUE(first->ownsLock());

    QCoro::Task<> queued = holdFor(mutex, trace, "queued", 1ms);
    first->release();
    EXPECT_TRUE(mutex.isLocked()) << "the lock must stay taken while it is handed over";
    QCoro::Task<> newcomer = holdFor(mutex, trace, "newcomer", 1ms);
    QCoro::waitFor(all([&] {
        std::vector<QCoro::Task<>> v;
        v.push_back(std::move(queued));
        v.push_back(std::move(newcomer));
        return v;
    }()));
    EXPECT_EQ(trace.events, (QStringList { "queued in", "queued out", "newcomer in", "newcomer out" }));
}

TEST(AsyncMutexTest, freeLockIsTakenWithoutWaitingAndGuardsReleaseOnce)
{
    AsyncMutex mutex;
    bool entered = false;
    auto take = [&]() -> QCoro::Task<AsyncMutex::Guard> {
        auto g = co_await mutex.lock();
        entered = true;
        co_return g;
    };
    QCoro::Task<AsyncMutex::Guard> task = take();
    EXPECT_TRUE(entered) << "an uncontended lock must not suspend";
    AsyncMutex::Guard held = QCoro::waitFor(std::move(task));
    AsyncMutex::Guard moved = std::move(held);
    EXPECT_FALSE(held.ownsLock());
    EXPECT_TRUE(mutex.isLocked());
    moved.release();
    moved.release();
    EXPECT_FALSE(mutex.isLocked());
    held = {};
    EXPECT_FALSE(mutex.isLocked());
}
