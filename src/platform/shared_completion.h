#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

// A one-shot event that any number of coroutines can await, before or after
// it fires. A QCoro task can be awaited only once; this can be awaited by
// everyone. Waiters are resumed from the event loop, never from inside
// complete()/fail(), so the completing code runs to its end first (but see
// abandon()).
class SharedCompletion
{
    struct State
    {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    class Awaiter
    {
    public:
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        // Rethrows the failure for every waiter.
        void await_resume() const;

    private:
        friend class SharedCompletion;
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<State> m_state;
    };

    SharedCompletion()
        : m_state(std::make_shared<State>())
    { }

    Awaiter operator co_await() const noexcept { return Awaiter(m_state); }

    // Only the first of complete()/fail()/abandon() counts.
    void complete();
    void fail(std::exception_ptr error);
    // The owner of the event goes away before it fired: every waiter fails
    // with `error` at once, not from the event loop, which may never run
    // again; so does every waiter of an event that fires while they run.
    void abandon(std::exception_ptr error);
    // As abandon(), but the waiters take it as a completion.
    void completeAtOnce();

    bool isDone() const { return m_state->done; }
    // How many wait for it now.
    std::size_t waiting() const { return m_state->waiters.size(); }

private:
    void finish(std::exception_ptr error);
    std::shared_ptr<State> m_state;
};
