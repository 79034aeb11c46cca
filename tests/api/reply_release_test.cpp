#include "api/http_transport.h"
#include "api/reply_release.h"
#include "api/tcp_codec.h"
#include "api/tcp_transport.h"
#include "tests/support/task_wait.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace std::chrono_literals;

namespace {
// CPU time of the calling thread, whatever else the machine is busy with.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A node list as the servers send it, of about `size` bytes: many small
// values, which is what makes a tree slow to free.
QByteArray nodeListOfSize(qsizetype size)
{
    QByteArray out = "{\"status\":\"ok\",\"nodes\":[";
    for (int i = 0; out.size() < size; ++i)
        out += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i) + ",\"name\":\"Node "
            + QByteArray::number(i) + "\",\"host\":\"n" + QByteArray::number(i)
            + ".example.invalid\",\"port\":443,\"tags\":[\"a\",\"b\"]}";
    return out + "]}";
}

struct Transport
{
    const char *name;
    // Decodes the JSON text as the transport does.
    std::function<QJsonObject(const QByteArray &)> decode;
};

const Transport kTransports[] = {
    { "tcp",
        [](const QByteArray &json) { return waitOrThrow(decodeTcpReply(maskTcpReply(json), 10s)).data; } },
    { "http",
        [](const QByteArray &json) {
            return waitOrThrow(decodeReplyBody(json, "application/json; charset=utf-8"))
                .value_or(QJsonObject {});
        } },
};

// Median CPU time the calling thread spends on a tree from letting go of it
// until the event loop has run the hold out: what the loop frees meanwhile
// (the decoder's own leftovers go on the next turns) counts too.
qint64 releaseNs(const std::function<QJsonObject()> &make)
{
    QList<qint64> spent;
    for (int i = 0; i < 5; ++i) {
        QJsonObject tree = make();
        EXPECT_GT(tree.value(QStringLiteral("nodes")).toArray().size(), 1000);
        const qint64 start = threadCpuNs();
        tree = QJsonObject();
        // Idle, not spinning: waiting costs this thread nothing.
        QEventLoop loop;
        QTimer::singleShot(3 * ReplyRelease::instance().hold(), &loop, &QEventLoop::quit);
        loop.exec();
        spent.append(threadCpuNs() - start);
    }
    std::sort(spent.begin(), spent.end());
    return spent[spent.size() / 2];
}

class ReplyReleaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ReplyRelease::instance().setHold(20ms); }
    void TearDown() override
    {
        // Nothing held over into the next test.
        ASSERT_TRUE(waitUntil([] { return ReplyRelease::instance().held() == 0; }, 5000));
        ReplyRelease::instance().waitForWorker();
        ReplyRelease::instance().setHold(ReplyRelease::kDefaultHold);
    }
};
} // namespace

// Freeing a large decoded reply is the release thread's work, not the
// caller's: letting go of it costs the caller a fraction of freeing the
// same tree itself.
TEST_F(ReplyReleaseTest, LargeRepliesAreFreedOffTheCallersThread)
{
    const QByteArray json = nodeListOfSize(4 << 20);
    const qint64 ownNs = releaseNs([&] { return QJsonDocument::fromJson(json).object(); });
    for (const Transport &transport : kTransports) {
        SCOPED_TRACE(transport.name);
        const int releasedBefore = ReplyRelease::instance().releasedOnWorker();
        const qint64 callerNs = releaseNs([&] { return transport.decode(json); });
        EXPECT_LT(callerNs * 10, ownNs) << callerNs << " ns against " << ownNs << " ns";
        EXPECT_TRUE(waitUntil(
            [&] {
                ReplyRelease::instance().waitForWorker();
                return ReplyRelease::instance().releasedOnWorker() == releasedBefore + 5;
            },
            5000));
    }
}

// Small replies decode inline and are freed where they are, as before.
TEST_F(ReplyReleaseTest, SmallRepliesAreNotHeld)
{
    const QByteArray json = nodeListOfSize(4096);
    for (const Transport &transport : kTransports) {
        SCOPED_TRACE(transport.name);
        const QJsonObject reply = transport.decode(json);
        EXPECT_FALSE(reply.isEmpty());
        EXPECT_EQ(ReplyRelease::instance().held(), 0);
    }
}
