#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

// What the connect button draws for one tunnel state under one brand.
struct ConnectRingLook
{
    qreal ringSize = 0;
    qreal strokeWidth = 0;
    qreal imageInset = 0;
    qreal outerSize = 0;
    QColor circleColor;
    QColor focusCircleColor;
    QColor accent; // the mode accent at full strength
    int arcCount = 12;
    bool spinning = false;
    bool reverse = false;
    qreal opacity = 0.5;
    QColor ringColor; // the accent at the opacity
    QColor glowColor; // transparent unless connected
    qreal glowBlur = 0;
    qreal sweep = 0;

    QVariantMap toMap() const;
};

// sibling: the second brand's theme; statusKey as the page shows it.
ConnectRingLook connectRingLook(bool sibling, const QString &statusKey, bool shownConnected, bool globalMode);
// Radians each arc covers; negative (drawn backwards) for many arcs.
qreal connectRingSweep(int arcCount);

// The installed icon font's glyph for a code point the home page names (the
// font numbers some of them differently); other code points draw as
// themselves.
QString homeIconGlyph(int codePoint);
