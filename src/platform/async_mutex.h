#pragma once

// moc cannot parse the standard concepts header that <coroutine> pulls in.
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <deque>
#include <memory>

class QObject;

// A first-come first-served lock for coroutines on the UI event loop.
//
//     auto held = co_await mutex.lock();
//
// The lock is handed straight to the longest waiter on release, so a caller
// that arrives later can never overtake one that is already queued. Not
// re-entrant: locking it again while holding it waits forever. Waiters are
// resumed from the event loop, never from inside the releasing call.
class AsyncMutex
{
    struct State : std::enable_shared_from_this<State>
    {
        bool locked = false;
        bool ownerGone = false;
        std::deque<std::coroutine_handle<>> waiters;
        // Handed the lock, its resume still queued.
        std::coroutine_handle<> handedTo;
    };

public:
    // Holds the lock until destroyed or released.
    class Guard
    {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept
            : m_state(std::move(other.m_state))
        { }
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release();
        bool ownsLock() const { return m_state != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<State> m_state;
    };

    // Trivially destructible on purpose: this compiler may destroy an
    // awaiter temporary of a co_await expression twice.
    class LockAwaiter
    {
    public:
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(m_state->shared_from_this()); }

    private:
        friend class AsyncMutex;
        // The state, not the mutex: a waiter may resume after the mutex went.
        explicit LockAwaiter(State *state)
            : m_state(state)
        { }
        State *m_state;
    };

    AsyncMutex()
        : m_state(std::make_shared<State>())
    { }
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(m_state.get()); }
    // When `owner` goes, every waiter resumes at once, in turn, holding the
    // lock (no event loop may run after it); each finds its owner gone.
    void endWith(QObject *owner);
    bool isLocked() const { return m_state->locked; }
    int waiting() const { return int(m_state->waiters.size()); }

private:
    static void unlock(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};
