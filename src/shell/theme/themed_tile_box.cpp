#include "shell/theme/themed_tile_box.h"

#include "shell/theme/brand_theme.h"

TileBox themedTileBox(const BrandTheme &theme)
{
    if (theme.isSibling())
        return { QColor(Qt::white), QColor(Qt::transparent), 0, 12 };
    const BorderSide side = accentBorderSide(theme);
    return { QColor(0x12, 0x24, 0x39), side.color, side.width > 0 ? side.width : 1, 8 };
}

ThemedTileBoxStyle::ThemedTileBoxStyle(QObject *parent)
    : QObject(parent)
    , m_box(themedTileBox(*currentTheme()))
{ }
