#pragma once

#include <QObject>
#include <QQuickWindow>

#include <functional>

// Runs the action on the event loop once the window has drawn its next
// frame. The frame is reported from the render thread, so the action is
// queued to the context's thread; it is dropped when the context goes.
void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> action);
