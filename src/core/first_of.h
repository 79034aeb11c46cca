#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>

// Wakes the waiter once, whichever of several events comes first. Made with
// an owner, the owner's destruction is one of them: it wakes the waiter at
// once, since no event loop may run after it, so no coroutine frame stays
// suspended on an owner that is gone.
struct FirstOf : std::enable_shared_from_this<FirstOf>
{
    bool done = false;
    bool resumed = false;
    std::coroutine_handle<> waiter;
    QMetaObject::Connection ownerGone;
    std::unique_ptr<QTimer> deadline;

    static std::shared_ptr<FirstOf> until(QObject *owner)
    {
        auto state = std::make_shared<FirstOf>();
        state->ownerGone = QObject::connect(owner, &QObject::destroyed, [weak = std::weak_ptr(state)] {
            if (const std::shared_ptr<FirstOf> alive = weak.lock()) {
                alive->done = true;
                alive->resume();
            }
        });
        return state;
    }
    // The owner's `signal` (emitted while the owner is still whole) instead
    // of its destruction.
    template <class Owner, class Signal> static std::shared_ptr<FirstOf> until(Owner *owner, Signal signal)
    {
        auto state = std::make_shared<FirstOf>();
        state->ownerGone = QObject::connect(owner, signal, [weak = std::weak_ptr(state)] {
            if (const std::shared_ptr<FirstOf> alive = weak.lock()) {
                alive->done = true;
                alive->resume();
            }
        });
        return state;
    }
    ~FirstOf() { QObject::disconnect(ownerGone); }

    // A deadline as one of the events; it goes with the state, so it never
    // fires for a wait that is over.
    void fireAfter(std::chrono::milliseconds wait)
    {
        deadline = std::make_unique<QTimer>();
        deadline->setSingleShot(true);
        QObject::connect(deadline.get(), &QTimer::timeout, [this] { fire(); });
        deadline->start(wait);
    }

    void fire()
    {
        if (done)
            return;
        done = true;
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self = shared_from_this()] { self->resume(); },
                Qt::QueuedConnection);
    }
    void resume()
    {
        if (!waiter || resumed)
            return;
        resumed = true;
        QObject::disconnect(ownerGone);
        waiter.resume();
    }

    // Holds a plain pointer: this compiler may destroy an awaiter temporary
    // of a co_await expression twice. The caller keeps the state alive.
    struct Awaiter
    {
        FirstOf *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
        void await_resume() const noexcept { }
    };
};

// Waits `pause`, or less when `owner` goes first.
inline QCoro::Task<> pauseUnlessGone(QObject *owner, std::chrono::milliseconds pause)
{
    const std::shared_ptr<FirstOf> woken = FirstOf::until(owner);
    woken->fireAfter(pause);
    co_await FirstOf::Awaiter { woken.get() };
}
