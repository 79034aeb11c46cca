#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a task to its end in a test and hands back its result, rethrowing its
// exception. (QCoro::waitFor never returns when the task throws: use this
// whenever a task may fail.) A task that is not done within the limit fails
// the wait with std::runtime_error.
template <class T>
T waitOrThrow(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State
    {
        bool done = false;
        std::exception_ptr error;
        std::optional<Stored> value;
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                s->value = true;
            } else {
                s->value = co_await std::move(inner);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    }(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done)
        throw std::runtime_error("the task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs the event loop until the condition holds or `ms` passed; whether it holds.
inline bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for `ms`, so timers, bindings and detached work move on.
// Objects handed to deleteLater() go too, as they would in the app's loop:
// processEvents() outside a running loop leaves them alone.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
