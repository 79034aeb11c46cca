/*
 * Measures contrast between two colours from their luminance, after undoing the sRGB curve per
 * channel. Luminance ignores alpha, so flatten a translucent colour with composite() first.
 */
#include "shell/theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace {
qreal linear(qreal channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

qreal relativeLuminance(const QColor &color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

qreal contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = relativeLuminance(a), lb = relativeLuminance(b);
    // Argument order does not matter. Black and white give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composite(const QColor &over, const QColor &under)
{
    const QColor o = over.toRgb(), u = under.toRgb();
    const qreal a = o.alphaF();
    return QColor::fromRgbF(o.redF() * a + u.redF() * (1 - a), o.greenF() * a + u.greenF() * (1 - a),
        o.blueF() * a + u.blueF() * (1 - a), 1.0);
}
