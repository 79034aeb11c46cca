#include "platform/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <utility>

AsyncMutex::Guard &AsyncMutex::Guard::operator=(Guard &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void AsyncMutex::Guard::release()
{
    if (m_state) {
        auto state = std::move(m_state);
        m_state.reset();
        AsyncMutex::unlock(state);
    }
}

bool AsyncMutex::LockAwaiter::await_ready() noexcept
{
    // Free and nobody queued: take it without suspending.
    State &state = *m_state;
    if (!state.locked && state.waiters.empty()) {
        state.locked = true;
        return true;
    }
    return false;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_state->waiters.push_back(waiter);
}

void AsyncMutex::endWith(QObject *owner)
{
    // Holds the state: the mutex goes before its owner's destroyed().
    QObject::connect(owner, &QObject::destroyed, [state = m_state] {
        state->ownerGone = true;
        if (const std::coroutine_handle<> handed = std::exchange(state->handedTo, {}))
            handed.resume();
        while (!state->waiters.empty()) {
            const std::coroutine_handle<> next = state->waiters.front();
            state->waiters.pop_front();
            state->locked = true;
            next.resume();
        }
    });
}

void AsyncMutex::unlock(const std::shared_ptr<State> &state)
{
    if (state->waiters.empty() || state->ownerGone) {
        state->locked = false;
        return;
    }
    // Hand over without ever marking the lock free, so nobody can barge in
    // between this release and the waiter running.
    const std::coroutine_handle<> next = state->waiters.front();
    state->waiters.pop_front();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        state->handedTo = next;
        QMetaObject::invokeMethod(
            app,
            [state, next] {
                // Unless the owner's end resumed it already.
                if (state->handedTo == next) {
                    state->handedTo = {};
                    next.resume();
                }
            },
            Qt::QueuedConnection);
    } else {
        next.resume();
    }
}
