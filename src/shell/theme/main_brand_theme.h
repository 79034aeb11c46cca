#pragma once

#include "shell/theme/brand_theme.h"

// The main brand: dark blue pages with a cover image, green accent, white text.
class MainBrandTheme : public BrandTheme
{
public:
    QColor accentColor() const override { return QColor::fromRgba(0xFF0EBA6C); }
    QColor textColor() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor backgroundColor() const override { return QColor::fromRgba(0xFF122439); }
    QString backgroundImage() const override;
    QString folder() const override { return QStringLiteral("korvinet"); }
    qreal buttonRadius() const override { return -1; }
    QStringList homeHeaderSections() const override;
    QStringList topSitesHeaderSections() const override;
    ErrorImageLook errorImage() const override;
};
