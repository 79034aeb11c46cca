#pragma once

#include "connection/vpn_model.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

// Wakes the waiter once, whichever of several events comes first.
struct VpnModel::FirstOf
{
    bool done = false;
    std::coroutine_handle<> waiter;
    void fire()
    {
        if (done)
            return;
        done = true;
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h = waiter] { h.resume(); }, Qt::QueuedConnection);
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
