/*
 * Holds the process-wide signal source through which AppTheme::notifyAll() reaches C++ listeners.
 */
#include "shell/theme/brand_theme_changes.h"

BrandThemeChanges &BrandThemeChanges::instance()
{
    static BrandThemeChanges changes;
    return changes;
}
