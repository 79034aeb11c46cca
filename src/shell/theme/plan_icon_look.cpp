#include "shell/theme/plan_icon_look.h"

#include "shell/theme/brand_theme.h"

PlanIconLook planIconLook(const BrandTheme &theme, const QString &kind)
{
    if (kind == QLatin1String("vip"))
        return { QStringLiteral("workspace_premium"), 20, QColor::fromRgba(0xFFF6814C) };
    // The free and regular glyphs take the brand's plan-icon colour.
    const QColor brand = theme.accentColor();
    if (kind == QLatin1String("regular"))
        return { QStringLiteral("star"), 20, brand };
    return { QStringLiteral("redeem"), kind == QLatin1String("free") ? 28.0 : 20.0, brand };
}
