#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// Records the poster pages' snack bars as they are put on a window: their
// text and line limit, in order, for as long as this lives.
class ShownNotices final : public QObject
{
public:
    ShownNotices();
    ~ShownNotices() override;

    QList<QPair<QString, int>> shown;
    QStringList texts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
