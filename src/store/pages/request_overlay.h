#pragma once

#include "platform/guarded_zone.h"
#include "shell/page/loading_overlay.h"

#include <QPointer>

// The busy overlay over one store request: shown at once, closed with
// close() when the request is over, and at the latest when this goes (a
// dropped task included).
class RequestOverlay
{
public:
    // The overlay is the owner's child, so it goes with a page closed mid-request.
    explicit RequestOverlay(QObject *owner)
        : m_overlay(new LoadingOverlay(owner))
    {
        spawnGuarded(m_overlay->show());
    }
    ~RequestOverlay() { close(); }
    RequestOverlay(const RequestOverlay &) = delete;
    RequestOverlay &operator=(const RequestOverlay &) = delete;

    void close()
    {
        if (m_overlay) {
            m_overlay->dismiss();
            m_overlay->deleteLater();
            m_overlay = nullptr;
        }
    }
    // For a reply handler that dismisses it before the request ends.
    QPointer<LoadingOverlay> handle() const { return m_overlay; }

private:
    QPointer<LoadingOverlay> m_overlay;
};
