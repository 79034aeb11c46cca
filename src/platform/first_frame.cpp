/*
 * Runs an action once after a window's next frame swap, through a connection that removes itself.
 */
#include "platform/first_frame.h"

#include <memory>

void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> action)
{
    if (!window || !context)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, context,
        [connection, action = std::move(action)] {
            if (!*connection)
                return;
            // Further swaps may already be queued; clearing the shared handle makes them return
            // early.
            QObject::disconnect(*connection);
            *connection = {};
            action();
        },
        Qt::QueuedConnection);
    // Asks for a frame, since an idle window might not swap.
    window->update();
}
