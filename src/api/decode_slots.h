#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <optional>

// Limits decodes of large replies to two worker threads at a time; waiters
// are served first in, first out. Touched only on the event loop.
class DecodeSlots
{
public:
    static constexpr int kCapacity = 2;

    static DecodeSlots &instance();

    bool tryAcquire();
    // Completes with true once a slot is held, false when the wait ran out
    // ("Decrypt semaphore timeout"). No time-out waits without limit.
    QCoro::Task<bool> acquire(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    void release();

    int inUse() const { return m_inUse; }
    int waiting() const { return int(m_waiters.size()); }

private:
    int m_inUse = 0;
    std::deque<QPointer<QObject>> m_waiters;
};
