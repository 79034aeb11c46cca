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

namespace {
// Above zero while abandoned waiters run: what they complete resumes its own
// waiters at once as well.
thread_local int t_resumeAtOnce = 0;
} // namespace

void SharedCompletion::abandon(std::exception_ptr error)
{
    ++t_resumeAtOnce;
    finish(error ? error : std::make_exception_ptr(std::runtime_error("abandoned")));
    --t_resumeAtOnce;
}

void SharedCompletion::completeAtOnce()
{
    ++t_resumeAtOnce;
    finish(nullptr);
    --t_resumeAtOnce;
}

void SharedCompletion::finish(std::exception_ptr error)
{
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->error = std::move(error);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_state->waiters);
    // The state outlives the waiters it resumes, whatever they drop.
    const std::shared_ptr<State> keep = m_state;
    for (std::coroutine_handle<> waiter : waiters) {
        if (t_resumeAtOnce > 0)
            waiter.resume();
        else
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    }
}
