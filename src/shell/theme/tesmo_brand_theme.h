#pragma once

#include "shell/theme/brand_theme.h"

// The sibling brand: light grey pages, amber accent, black text, corners of 8.
class TesmoBrandTheme : public BrandTheme
{
public:
    static constexpr qreal cornerRadius = 8;

    QColor accentColor() const override { return QColor::fromRgba(0xFFF8B500); }
    QColor textColor() const override { return QColor::fromRgba(0xFF000000); }
    QColor backgroundColor() const override { return QColor::fromRgba(0xFFF2F2F7); }
    QString backgroundImage() const override { return {}; }
    QString folder() const override { return QStringLiteral("tesmo"); }
    qreal buttonRadius() const override { return cornerRadius; }
    QStringList homeHeaderSections() const override;
    QStringList topSitesHeaderSections() const override;
    // The badge alone.
    ErrorImageLook errorImage() const override { return {}; }
};
