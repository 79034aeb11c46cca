#pragma once

#include "shell/pages/menu_rows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Router;

// The side menu: the configured groups with gaps between them, and a last
// row that signs in or out.
class MenuPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(MenuRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY changed)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing NOTIFY changed)
    Q_PROPERTY(QUrl background READ background NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(QString actionGlyph READ actionGlyph NOTIFY changed)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY changed)

public:
    explicit MenuPageState(Router *router = nullptr, QObject *parent = nullptr);

    MenuRowsModel *rows() const { return m_rows; }
    qreal fontScale() const { return m_fontScale; }
    qreal rowSpacing() const { return m_rowSpacing; }
    QUrl background() const;
    QColor dividerColor() const;
    // "logout" while signed in, else "login".
    QString action() const;
    QString actionTitle() const;
    QString actionGlyph() const;
    QColor primaryColor() const;

    // A row opens its route unless its link check failed.
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE void tapAction();

Q_SIGNALS:
    void changed();

private:
    void rebuildRows();

    QPointer<Router> m_router;
    MenuRowsModel *m_rows = nullptr;
    qreal m_fontScale = 1;
    qreal m_rowSpacing = 6;
};
