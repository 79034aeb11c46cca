#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

// Tasks that nobody waits for still must not lose their errors: every task
// started through here hands an escaping exception to the one zone handler
// (at start-up: reportStartupError(error, "error_app_async")).
class GuardedZone
{
public:
    using Handler = std::function<void(std::exception_ptr)>;

    // Replaces the handler; an empty handler drops errors (after a warning).
    static void setHandler(Handler handler);
    static void report(std::exception_ptr error);
};

// Lets the task run on without a waiter; an exception that escapes it goes to
// the zone handler. The task must already be running (QCoro tasks start at
// once), so pass the result of the call: spawnGuarded(doWork()).
void spawnGuarded(QCoro::Task<> task);

// The same for a task with a result nobody reads.
template <class T> void spawnGuarded(QCoro::Task<T> task)
{
    spawnGuarded([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
}
