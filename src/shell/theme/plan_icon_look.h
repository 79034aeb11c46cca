#pragma once

#include <QColor>
#include <QString>

class BrandTheme;

// The glyph that stands in for a plan kind's badge picture.
struct PlanIconLook
{
    QString glyph; // a name of the icon font
    qreal size = 0;
    QColor color;
};

// "free", "regular" or "vip"; any other kind takes the free glyph at the
// smaller size.
PlanIconLook planIconLook(const BrandTheme &theme, const QString &kind);
