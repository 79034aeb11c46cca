/*
 * Works out the sizes, colours and motion of the connect button from the brand, the status and the
 * mode, keeping nothing between calls. connectRingLook() chooses the number of arcs,
 * connectRingSweep() turns it into an angle, and toMap() offers the result by field name.
 */
#include "shell/pages/connect_ring_look.h"

#include "shell/theme/material_glyphs.h"

#include <QHash>

#include <cmath>
#include <numbers>

qreal connectRingSweep(int arcCount)
{
    // Guards the division below.
    if (arcCount <= 0)
        return 0;
    // The part taken off grows with the count: 12 arcs give about 0.262 - 0.12 = 0.142, and 30
    // arcs give about 0.105 - 0.3 = -0.195.
    return std::numbers::pi / arcCount - arcCount / 100.0;
}

ConnectRingLook connectRingLook(bool sibling, const QString &statusKey, bool shownConnected, bool globalMode)
{
    ConnectRingLook look;
    look.ringSize = sibling ? 134 : 140;
    look.strokeWidth = sibling ? 6 : 10;
    look.imageInset = sibling ? 6 : 10;
    // This comes to 140 for the sibling brand (134 + 6) and 150 for the other (140 + 10).
    look.outerSize = look.ringSize + look.strokeWidth;
    look.circleColor = QColor::fromRgba(sibling ? 0xFFF2F2F7 : 0xFF122439);
    look.focusCircleColor = QColor::fromRgba(sibling ? 0x12000000 : 0x33FFFFFF);
    if (sibling)
        look.accent = QColor::fromRgba(globalMode ? 0xFFF8B500 : 0xFFEB363A);
    else
        look.accent = QColor::fromRgba(globalMode ? 0xFFF76525 : 0xFF0EBA6C);

    // A status other than these three leaves all the flags false: 12 still arcs at half opacity,
    // without a glow.
    const bool connected = statusKey == QLatin1String("connected");
    const bool connecting = statusKey == QLatin1String("connecting");
    const bool disconnecting = statusKey == QLatin1String("disconnecting");
    look.arcCount = connected ? 30 : 12;
    look.spinning = connecting || disconnecting;
    look.reverse = disconnecting;
    // While connecting, the ring is at full strength only if the page already shows the connection
    // as up; otherwise it stays at 0.5 until "connected".
    look.opacity = connected || (connecting && shownConnected) ? 1.0 : 0.5;
    look.ringColor = look.accent;
    // The alpha goes on a copy, so the accent stays opaque for the glow.
    look.ringColor.setAlphaF(look.opacity);
    look.glowColor = connected ? look.accent : QColor(Qt::transparent);
    look.glowBlur = connected ? 20 : 0;
    look.sweep = connectRingSweep(look.arcCount);
    return look;
}

QVariantMap ConnectRingLook::toMap() const
{
    return {
        { QStringLiteral("ringSize"), ringSize },
        { QStringLiteral("strokeWidth"), strokeWidth },
        { QStringLiteral("imageInset"), imageInset },
        { QStringLiteral("outerSize"), outerSize },
        { QStringLiteral("circleColor"), circleColor },
        { QStringLiteral("focusCircleColor"), focusCircleColor },
        { QStringLiteral("accent"), accent },
        { QStringLiteral("arcCount"), arcCount },
        { QStringLiteral("spinning"), spinning },
        { QStringLiteral("reverse"), reverse },
        { QStringLiteral("opacity"), opacity },
        { QStringLiteral("ringColor"), ringColor },
        { QStringLiteral("glowColor"), glowColor },
        { QStringLiteral("glowBlur"), glowBlur },
        { QStringLiteral("sweep"), sweep },
    };
}

QString homeIconGlyph(int codePoint)
{
    return glyphForCodePoint(codePoint);
}
