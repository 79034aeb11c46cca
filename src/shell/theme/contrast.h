#pragma once

#include <QColor>

// Relative luminance of a colour's opaque part: 0 for black, 1 for white.
qreal relativeLuminance(const QColor &color);
// How far apart two opaque colours are to the eye: 1 (the same) to 21
// (black on white).
qreal contrastRatio(const QColor &a, const QColor &b);
// `over` painted with its alpha on an opaque `under`.
QColor composite(const QColor &over, const QColor &under);
