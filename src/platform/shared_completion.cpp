#include "platform/shared_completion.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

void SharedCompletion::Awaiter::await_resume() const
{
    if (m_state->error)
        std::rethrow_exception(m_state->error);
}

void SharedCompletion::complete()
{
    finish(nullptr);
}

void SharedCompletion::fail(std::exception_ptr error)
{
    finish(error ? error : std::make_exception_ptr(std::runtime_error("failed")));
}

void SharedCompletion::finish(std::exception_ptr error)
{
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->error = std::move(error);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_state->waiters);
    for (std::coroutine_handle<> waiter : waiters)
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}
