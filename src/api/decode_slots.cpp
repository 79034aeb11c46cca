/*
 * Counts held slots and queues the coroutines that find none free. acquire takes a slot at once or
 * suspends on a SlotWaiter of its own; release hands the slot to the oldest live waiter, and a
 * time-out takes its waiter out of the queue. Each successful tryAcquire or acquire needs one
 * release.
 */
#include "api/decode_slots.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>

namespace {
// One queued acquire; `served(true)` hands it the slot, `served(false)` is its time-out.
class SlotWaiter : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    // The first of slot and time-out wins; a later call emits nothing.
    void finish(bool gotSlot)
    {
        if (done)
            return;
        done = true;
        Q_EMIT served(gotSlot);
    }
Q_SIGNALS:
    void served(bool gotSlot);
};
} // namespace

DecodeSlots &DecodeSlots::instance()
{
    static DecodeSlots instance;
    return instance;
}

bool DecodeSlots::tryAcquire()
{
    if (m_inUse >= kCapacity)
        return false;
    ++m_inUse;
    return true;
}

QCoro::Task<bool> DecodeSlots::acquire(std::optional<std::chrono::milliseconds> timeout)
{
    if (m_inUse < kCapacity) {
        ++m_inUse;
        co_return true;
    }
    auto *waiter = new SlotWaiter;
    m_waiters.push_back(waiter);
    if (timeout) {
        // Owned by the waiter: the coroutine may resume inside the timer's own signal.
        auto *timer = new QTimer(waiter);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, waiter, [this, waiter] {
            m_waiters.erase(
                std::remove(m_waiters.begin(), m_waiters.end(), QPointer<QObject>(waiter)), m_waiters.end());
            waiter->finish(false);
        });
        QObject::connect(waiter, &SlotWaiter::served, timer, &QTimer::stop);
        timer->start(*timeout);
    }
    const bool gotSlot = co_await qCoro(waiter, &SlotWaiter::served);
    // Deferred, because the coroutine may be running inside this waiter's own served signal.
    waiter->deleteLater();
    co_return gotSlot;
}

void DecodeSlots::release()
{
    while (!m_waiters.empty()) {
        QPointer<QObject> next = m_waiters.front();
        m_waiters.pop_front();
        if (auto *waiter = qobject_cast<SlotWaiter *>(next.data()); waiter && !waiter->done) {
            // The slot passes straight to the waiter; the count stays.
            waiter->finish(true);
            return;
        }
    }
    // Reached only with no live waiter left. With both slots held and one waiter queued, release
    // returns earlier and the count stays 2; the check here keeps a surplus release from going
    // below zero.
    if (m_inUse > 0)
        --m_inUse;
}

#include "decode_slots.moc"
