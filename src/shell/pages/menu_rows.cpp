/*
 * Holds the finished rows of a menu page and exposes their fields to QML by role name. The page
 * builds the whole list and hands it over through setRows; there is no change row by row.
 */
#include "shell/pages/menu_rows.h"

#include "core/locale_model.h"

QString menuItemTitle(const QVariantMap &item)
{
    // The title is both the lookup key and the fallback text. Placeholders are filled last, so
    // they work in a translation and in an untranslated title alike.
    const QString title = item.value(QStringLiteral("title")).toString();
    return fillPlaceholders(LocaleModel::instance().translate(title, title));
}

void MenuRowsModel::setRows(QList<MenuRow> rows)
{
    // The list must be swapped between the two reset calls, so that views drop their old indexes
    // before row numbers change meaning.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int MenuRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MenuRowsModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the current size because an index may come from before a reset.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MenuRow &row = m_rows.at(index.row());
    switch (role) {
    case GapRole:
        return row.gap;
    case GapHeightRole:
        return row.gapHeight;
    case GroupRole:
        return row.group;
    case KeyRole:
        return row.key;
    case RouteRole:
        return row.route;
    case TitleRole:
        return row.title;
    case TrailingTextRole:
        return row.trailingText;
    case GlyphRole:
        return row.glyph;
    case GlyphMirroredRole:
        return row.glyphMirrored;
    case TrailingGlyphRole:
        return row.trailingGlyph;
    case ColorRole:
        // An invalid colour means none, and QML needs a real value to draw nothing with.
        return row.color.isValid() ? row.color : QColor(Qt::transparent);
    case FontSizeRole:
        return row.fontSize;
    case EnabledRole:
        return row.enabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuRowsModel::roleNames() const
{
    // Views bind to these strings. Note that rowColor and rowEnabled differ from their enum names.
    return { { GapRole, "gap" }, { GapHeightRole, "gapHeight" }, { GroupRole, "group" }, { KeyRole, "key" },
        { RouteRole, "route" }, { TitleRole, "title" }, { TrailingTextRole, "trailingText" },
        { GlyphRole, "glyph" }, { GlyphMirroredRole, "glyphMirrored" },
        { TrailingGlyphRole, "trailingGlyph" }, { ColorRole, "rowColor" }, { FontSizeRole, "fontSize" },
        { EnabledRole, "rowEnabled" } };
}
