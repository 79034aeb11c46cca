#pragma once

#include <QVariant>

// moc cannot parse the standard concepts header these pull in.
#ifndef Q_MOC_RUN
#include "platform/shared_completion.h"

#include <coroutine>
#endif
#include <memory>

// The pending result of a pushed route or dialog: completed once, when the
// route leaves its navigator, with the pop result (none for every other way).
// Any number of coroutines may await it; they resume from the event loop, so
// the navigator finishes its change before callers run.
class RouterResult
{
public:
    class Awaiter
    {
    public:
        bool await_ready() const noexcept { return m_done.await_ready(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_done.await_suspend(waiter); }
        QVariant await_resume() const { return *m_value; }

    private:
        friend class RouterResult;
        Awaiter(SharedCompletion::Awaiter done, std::shared_ptr<QVariant> value)
            : m_done(std::move(done))
            , m_value(std::move(value))
        { }
        SharedCompletion::Awaiter m_done;
        std::shared_ptr<QVariant> m_value;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(m_done.operator co_await(), m_value); }

    // Only the first call (of either) counts.
    void complete(const QVariant &value);
    // The route dies with its router: its waiters get none at once, since
    // no event loop may run after it.
    void completeAtOnce();

private:
    SharedCompletion m_done;
    std::shared_ptr<QVariant> m_value = std::make_shared<QVariant>();
};
