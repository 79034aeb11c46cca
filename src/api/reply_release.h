#pragma once

#include <QJsonObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>

// Frees large decoded replies off the UI thread. Destroying a tree of a few
// million JSON values takes milliseconds the window cannot spare, and it
// happens wherever the last reference goes, usually in the caller on the UI
// thread. The decoders hand a reference here: it is held a little longer
// than callers keep a reply (they read it and let go), then dropped on the
// release thread, which frees the tree when that was the last reference. A
// caller that keeps the reply longer frees it itself, as before. Touched
// only on the event loop.
class ReplyRelease final
{
public:
    static constexpr std::chrono::milliseconds kDefaultHold { 2000 };

    static ReplyRelease &instance();

    void keep(const QJsonObject &tree);

    // Tests and benches: a shorter hold, and what happened to the trees.
    void setHold(std::chrono::milliseconds hold) { m_hold = hold; }
    std::chrono::milliseconds hold() const { return m_hold; }
    int held() const { return m_held; }
    int releasedOnWorker() const { return m_released.load(); }
    // Blocks until the release thread has dropped what it was handed.
    void waitForWorker() { m_worker.waitForDone(); }

private:
    ReplyRelease();

    QThreadPool m_worker;
    std::chrono::milliseconds m_hold = kDefaultHold;
    int m_held = 0;
    std::atomic<int> m_released { 0 };
};
