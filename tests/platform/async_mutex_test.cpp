#include "platform/async_mutex.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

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

namespace {
struct LockOwner : QObject
{
    AsyncMutex lock;
    LockOwner() { lock.endWith(this); }
};

QCoro::Task<> takeInto(AsyncMutex &mutex, std::optional<AsyncMutex::Guard> &out)
{
    out = co_await mutex.lock();
}

// Whether the owner was still there once the lock came.
QCoro::Task<bool> ownerAliveOnceLocked(LockOwner *owner)
{
    QPointer<LockOwner> self(owner);
    auto held = co_await owner->lock.lock();
    co_return !self.isNull();
}
} // namespace

// A waiter queued when the owner goes resumes with it, not from an event
// loop that may never run again, and finds the owner gone; so does one the
// lock was just handed to.
TEST(AsyncMutexTest, waitersEndWithTheOwner)
{
    for (const bool handedOver : { false, true }) {
        SCOPED_TRACE(handedOver);
        auto owner = std::make_unique<LockOwner>();
        std::optional<AsyncMutex::Guard> holder;
        QCoro::waitFor(takeInto(owner->lock, holder));
        ASSERT_TRUE(holder && holder->ownsLock());
        auto first = ownerAliveOnceLocked(owner.get());
        auto second = ownerAliveOnceLocked(owner.get());
        if (handedOver)
            holder.reset(); // the first one's resume is queued
        EXPECT_FALSE(first.isReady());
        owner.reset();
        EXPECT_TRUE(first.isReady());
        EXPECT_TRUE(second.isReady());
        EXPECT_FALSE(QCoro::waitFor(std::move(first)));
        EXPECT_FALSE(QCoro::waitFor(std::move(second)));
        holder.reset(); // a release after the owner went is harmless
    }
}
