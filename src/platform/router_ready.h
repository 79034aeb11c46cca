#pragma once

#include <QObject>

#include <coroutine>
#include <vector>

// The one-shot start-up guard of the router: completed by the init page when
// start-up has finished, never reset (tests aside). Until then every
// navigation is held at the init page.
class RouterReady : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool completed READ isCompleted NOTIFY completed)

public:
    bool isCompleted() const { return m_completed; }
    // Only the first call counts.
    void complete();
    void resetForTests();

    struct Awaiter
    {
        RouterReady *ready;
        bool await_ready() const noexcept { return ready->m_completed; }
        void await_suspend(std::coroutine_handle<> waiter) { ready->m_waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    Awaiter operator co_await() noexcept { return Awaiter { this }; }

Q_SIGNALS:
    void completed();

private:
    bool m_completed = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Also known as the start-up completer.
RouterReady &routerReady();
