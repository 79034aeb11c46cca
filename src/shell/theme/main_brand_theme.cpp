#include "shell/theme/main_brand_theme.h"

QString MainBrandTheme::backgroundImage() const
{
    return QStringLiteral("assets/images/themes/korvinet/background.jpg");
}

QStringList MainBrandTheme::homeHeaderSections() const
{
    return { QStringLiteral("noticeBar"), QStringLiteral("cardRow") };
}

QStringList MainBrandTheme::topSitesHeaderSections() const
{
    QStringList sections;
    if (brandSwitchOn(QStringLiteral("search_bar_status")))
        sections << QStringLiteral("searchBar");
    if (brandSwitchOn(QStringLiteral("bookmark_section_status")))
        sections << QStringLiteral("bookmarks");
    return sections;
}

ErrorImageLook MainBrandTheme::errorImage() const
{
    return { QStringLiteral("assets/images/themes/korvinet/error.png"), QColor::fromRgba(0xFFF44336), 120 };
}
