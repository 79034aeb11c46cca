#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One row of a configured menu as the menu pages draw it; a gap row only
// separates groups.
struct MenuRow
{
    bool gap = false;
    qreal gapHeight = 0;
    int group = 0; // which group of the menu the row belongs to
    QString key;
    QString route;
    QString title;
    QString trailingText;
    QString glyph;
    bool glyphMirrored = false;
    QString trailingGlyph;
    QColor color; // invalid: none
    qreal fontSize = 0; // 0: none
    bool enabled = true;
};

// The title of a menu item: its translation in the current language (the
// title itself without one), placeholders filled.
QString menuItemTitle(const QVariantMap &item);

// The rows of a menu page, with named roles for the views.
class MenuRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a menu page")

public:
    enum Role {
        GapRole = Qt::UserRole + 1,
        GapHeightRole,
        GroupRole,
        KeyRole,
        RouteRole,
        TitleRole,
        TrailingTextRole,
        GlyphRole,
        GlyphMirroredRole,
        TrailingGlyphRole,
        ColorRole,
        FontSizeRole,
        EnabledRole,
    };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<MenuRow> rows);
    const QList<MenuRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MenuRow> m_rows;
};
