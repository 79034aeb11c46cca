#pragma once

#include <QVariant>

#include <coroutine>
#include <memory>
#include <vector>

// The pending result of a pushed route or dialog: completed once, when the
// route leaves its navigator, with the pop result (none for every other way).
// Any number of coroutines may await it; they resume from the event loop.
class RouterResult
{
    struct State
    {
        bool done = false;
        QVariant value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    class Awaiter
    {
    public:
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        QVariant await_resume() const { return m_state->value; }

    private:
        friend class RouterResult;
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<State> m_state;
    };

    RouterResult()
        : m_state(std::make_shared<State>())
    { }

    Awaiter operator co_await() const noexcept { return Awaiter(m_state); }

    // Only the first call counts.
    void complete(const QVariant &value);
    bool isDone() const { return m_state->done; }
    QVariant value() const { return m_state->value; }

private:
    std::shared_ptr<State> m_state;
};
