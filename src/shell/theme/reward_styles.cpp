#include "shell/theme/reward_styles.h"

#include "core/app_values.h"

#include "shell/theme/brand_theme.h"
#include "shell/theme/brand_theme_changes.h"
#include "shell/theme/tesmo_brand_theme.h"

RewardStyles::RewardStyles(QObject *parent)
    : QObject(parent)
{
    connect(&BrandThemeChanges::instance(), &BrandThemeChanges::changed, this, &RewardStyles::changed);
}

bool RewardStyles::sibling()
{
    return dynamic_cast<const TesmoBrandTheme *>(currentTheme().get()) != nullptr;
}

QColor RewardStyles::accentColor()
{
    return QColor::fromRgba(sibling() ? 0xFFF8B500 : 0xFF0EBA6C);
}

QColor RewardStyles::cardColor()
{
    return QColor::fromRgba(sibling() ? 0xFFFFFFFF : 0xFF313F53);
}

QColor RewardStyles::cardTextColor()
{
    return QColor::fromRgba(sibling() ? 0xFF000000 : 0xFFFFFFFF);
}

QColor RewardStyles::alertColor()
{
    return QColor::fromRgba(sibling() ? 0xFFEB363A : 0xFFF76525);
}

QColor RewardStyles::cardBoxColor()
{
    return QColor::fromRgba(sibling() ? 0xFFFFFFFF : 0xFF1F3044);
}

QColor RewardStyles::cardBoxBorderColor()
{
    return sibling() ? QColor(Qt::transparent) : QColor::fromRgba(0xFF0EBA6C);
}

bool RewardStyles::tablet()
{
    return AppValues::deviceContext().isTablet.value_or(false);
}
