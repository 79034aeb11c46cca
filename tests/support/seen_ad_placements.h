#pragma once

#include <QMetaObject>
#include <QStringList>

// Puts one text ad for each placement into the current language's ads, so
// that a placement the app asks for reaches the ad overlay as it does for a
// user. The placements that reached it are added to `into`, in order; their
// popups are closed again at once, so the same placement can show again.
// The service's own picture ads (loaded by a configuration apply) show once
// their picture is in the app's image cache, looked at every 50 ms.
class SeenAdPlacements
{
public:
    explicit SeenAdPlacements(QStringList &into,
        const QStringList &placements
        = { QStringLiteral("launch"), QStringLiteral("connect"), QStringLiteral("wakeup"),
            QStringLiteral("guest"), QStringLiteral("login"), QStringLiteral("signup") });
    ~SeenAdPlacements();
    SeenAdPlacements(const SeenAdPlacements &) = delete;
    SeenAdPlacements &operator=(const SeenAdPlacements &) = delete;

private:
    QStringList &m_into;
    QMetaObject::Connection m_inserted;
};
