#include "shell/theme/tesmo_brand_theme.h"

QStringList TesmoBrandTheme::homeHeaderSections() const
{
    if (brandSwitchOn(QStringLiteral("search_bar_status")))
        return { QStringLiteral("searchBar") };
    return {};
}

QStringList TesmoBrandTheme::topSitesHeaderSections() const
{
    if (brandSwitchOn(QStringLiteral("bookmark_section_status")))
        return { QStringLiteral("bookmarks") };
    return {};
}
