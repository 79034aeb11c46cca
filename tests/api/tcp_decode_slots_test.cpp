#include "api/decode_slots.h"
#include "tests/api/tcp_test_support.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {
using Flag = std::shared_ptr<std::optional<bool>>;

// CPU time of the calling thread: what the event loop spent itself, whatever
// else the machine is busy with.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Starts an acquire and leaves its outcome in the returned flag.
Flag startAcquire(std::optional<std::chrono::milliseconds> timeout)
{
    auto flag = std::make_shared<std::optional<bool>>();
    [](Flag out, std::optional<std::chrono::milliseconds> t) -> QCoro::Task<> {
        *out = co_await DecodeSlots::instance().acquire(t);
    }(flag, timeout);
    return flag;
}

using ResultBox = std::shared_ptr<std::optional<TcpResult>>;

ResultBox startDecode(QByteArray bytes, std::chrono::milliseconds timeout)
{
    auto box = std::make_shared<std::optional<TcpResult>>();
    [](ResultBox out, QByteArray b, std::chrono::milliseconds t) -> QCoro::Task<> {
        *out = co_await decodeTcpReply(std::move(b), t);
    }(box, std::move(bytes), timeout);
    return box;
}

// Holds both slots for the length of a test.
struct BothSlotsHeld
{
    BothSlotsHeld()
    {
        EXPECT_TRUE(DecodeSlots::instance().tryAcquire());
        EXPECT_TRUE(DecodeSlots::instance().tryAcquire());
    }
    ~BothSlotsHeld()
    {
        while (DecodeSlots::instance().inUse() > 0)
            DecodeSlots::instance().release();
    }
};
} // namespace

TEST(TcpDecodeSlots, TwoSlotsThenWaitersAreServedFirstInFirstOut)
{
    DecodeSlots &s = DecodeSlots::instance();
    ASSERT_EQ(s.inUse(), 0);
    ASSERT_TRUE(s.tryAcquire());
    ASSERT_TRUE(s.tryAcquire());
    EXPECT_FALSE(s.tryAcquire());

    const Flag first = startAcquire(std::nullopt);
    const Flag second = startAcquire(5s);
    EXPECT_EQ(s.waiting(), 2);
    EXPECT_FALSE(first->has_value());

    s.release(); // passes the slot on: the count stays at two
    ASSERT_TRUE(spinUntil([&] { return first->has_value(); }));
    EXPECT_TRUE(**first);
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(s.inUse(), 2);

    s.release();
    ASSERT_TRUE(spinUntil([&] { return second->has_value(); }));
    EXPECT_TRUE(**second);
    s.release();
    s.release();
    EXPECT_EQ(s.inUse(), 0);
    EXPECT_EQ(s.waiting(), 0);
}

TEST(TcpDecodeSlots, WaiterThatTimesOutLeavesTheQueueAndTakesNoSlot)
{
    BothSlotsHeld held;
    DecodeSlots &s = DecodeSlots::instance();
    const Flag late = startAcquire(30ms);
    const Flag patient = startAcquire(5s);
    ASSERT_TRUE(spinUntil([&] { return late->has_value(); }));
    EXPECT_FALSE(**late);
    EXPECT_EQ(s.waiting(), 1);
    s.release();
    ASSERT_TRUE(spinUntil([&] { return patient->has_value(); }));
    EXPECT_TRUE(**patient);
    EXPECT_EQ(s.inUse(), 2);
}

TEST(TcpDecodeSlots, DecodePlaceFollowsTheReplySize)
{
    struct Case
    {
        const char *name;
        qsizetype size;
        bool slotsBusy;
        bool onWorker;
    } cases[] = {
        { "64 KiB inline", 65536, false, false },
        { "64 KiB + 1 on a free worker", 65537, false, true },
        { "64 KiB + 1 inline when both workers are busy", 65537, true, false },
        { "512 KiB - 1 inline when both workers are busy", 524287, true, false },
        { "512 KiB on a worker", 524288, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BothSlotsHeld> held;
        if (c.slotsBusy)
            held.emplace();
        const int before = tcpWorkerDecodeCount();
        const ResultBox box = startDecode(maskTcpReply(tcpObjectOfSize(c.size)), 1s);
        ASSERT_TRUE(spinUntil([&] { return box->has_value(); }));
        EXPECT_FALSE((*box)->isError());
        EXPECT_EQ((*box)->data.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(tcpWorkerDecodeCount() - before, c.onWorker ? 1 : 0);
        EXPECT_EQ(DecodeSlots::instance().inUse(), c.slotsBusy ? 2 : 0)
            << "a worker decode gives its slot back";
    }
}

TEST(TcpDecodeSlots, LargeReplyWaitsForASlotAndGetsItWhenOneFrees)
{
    BothSlotsHeld held;
    const ResultBox timedOut = startDecode(maskTcpReply(tcpObjectOfSize(600000)), 40ms);
    ASSERT_TRUE(spinUntil([&] { return timedOut->has_value(); }));
    EXPECT_EQ((*timedOut)->error.value(QStringLiteral("code")).toString(), QStringLiteral("6008"));
    EXPECT_EQ(
        (*timedOut)->error.value(QStringLiteral("type")).toString(), QStringLiteral("TimeoutException"));

    const int before = tcpWorkerDecodeCount();
    const ResultBox served = startDecode(maskTcpReply(tcpObjectOfSize(600000)), 5s);
    QTimer::singleShot(30, [] { DecodeSlots::instance().release(); });
    ASSERT_TRUE(spinUntil([&] { return served->has_value(); }));
    EXPECT_FALSE((*served)->isError());
    EXPECT_EQ(tcpWorkerDecodeCount(), before + 1);
    EXPECT_EQ(DecodeSlots::instance().inUse(), 1);
}

TEST(TcpDecodeSlots, LargeDecodesNeverBlockTheEventLoopLongerThanAboutOneSmallDecode)
{
    // What one inline 64 KiB decode costs on this machine right now.
    const QByteArray small = maskTcpReply(tcpObjectOfSize(65536));
    QList<qint64> smallNs;
    for (int i = 0; i < 21; ++i) {
        const qint64 start = threadCpuNs();
        const TcpResult r = parseTcpReply(unmaskTcpPayload(small));
        smallNs.append(threadCpuNs() - start);
        ASSERT_FALSE(r.isError());
    }
    std::sort(smallNs.begin(), smallNs.end());
    const qint64 oneSmallDecodeNs = smallNs[smallNs.size() / 2];

    // Longest stretch of event-loop work between two ticks of a fast timer.
    auto longestGapNs
        = [](const std::function<void()> &begin, const std::function<bool()> &finished, int minimumMs) {
              qint64 since = threadCpuNs();
              QElapsedTimer total;
              qint64 longest = 0;
              QTimer tick;
              tick.setTimerType(Qt::PreciseTimer);
              tick.setInterval(0);
              QEventLoop loop;
              QObject::connect(&tick, &QTimer::timeout, [&] {
                  const qint64 now = threadCpuNs();
                  longest = std::max(longest, now - since);
                  since = now;
                  if (finished() && total.elapsed() >= minimumMs)
                      loop.quit();
              });
              since = threadCpuNs();
              total.start();
              tick.start();
              // The work starts inside the measured loop, so inline work would show.
              QTimer::singleShot(0, begin);
              loop.exec();
              return longest;
          };
    const qint64 idleGapNs = longestGapNs([] {}, [] { return true; }, 100);

    // Thread start-up is a one-off cost of the pool, not of a decode.
    {
        const ResultBox a = startDecode(maskTcpReply(tcpObjectOfSize(600000)), 10s);
        const ResultBox b = startDecode(maskTcpReply(tcpObjectOfSize(600000)), 10s);
        ASSERT_TRUE(spinUntil([&] { return a->has_value() && b->has_value(); }));
    }

    QList<QByteArray> replies;
    for (int i = 0; i < 4; ++i)
        replies.append(maskTcpReply(tcpObjectOfSize(8 << 20)));
    auto busyGap = [&] {
        QList<ResultBox> boxes;
        const qint64 gap = longestGapNs(
            [&] {
                for (const QByteArray &reply : replies)
                    boxes.append(startDecode(reply, 10s));
            },
            [&] {
                return boxes.size() == replies.size()
                    && std::all_of(
                        boxes.begin(), boxes.end(), [](const ResultBox &b) { return b->has_value(); });
            },
            0);
        for (const ResultBox &b : boxes)
            EXPECT_FALSE((*b)->isError());
        return gap;
    };

    // The loop's own housekeeping (the idle gap) is allowed twice over, plus
    // what a busy host's kernel charges the thread (page reclaim, interrupts;
    // under a full parallel test run that reaches a few milliseconds).
    // An 8 MiB decode on the loop costs over a hundred small decodes (about
    // 150 ms), far above this budget.
    constexpr qint64 kKernelNoiseNs = 10'000'000;
    const qint64 budgetNs = 2 * idleGapNs + 3 * oneSmallDecodeNs + kKernelNoiseNs;
    // A decode on the loop shows every time; a rare stall of the host does not, so three tries.
    qint64 busyGapNs = busyGap();
    for (int attempt = 1; attempt < 3 && busyGapNs >= budgetNs; ++attempt)
        busyGapNs = std::min(busyGapNs, busyGap());
    EXPECT_LT(busyGapNs, budgetNs) << "one 64 KiB decode " << oneSmallDecodeNs / 1000 << " us, idle gap "
                                   << idleGapNs / 1000 << " us, busy gap " << busyGapNs / 1000 << " us";
}
