#pragma once

#include <QCoroTask>

#include <exception>

// How a piece of work ended: what it threw, or none when it ran through.
// (A task cannot carry a bare exception_ptr: its own failure travels as one.)
struct TaskOutcome
{
    std::exception_ptr failure;
};

// For a caller that sends every failure of the work down one road.
inline QCoro::Task<TaskOutcome> outcomeOf(QCoro::Task<> task)
{
    TaskOutcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
