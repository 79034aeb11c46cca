#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class BrandTheme;

// The tile of the account and share pages (check-in button, my-plan card,
// share tiles): on the main theme a dark blue fill with a thin green border,
// on the sibling theme a white fill with rounded corners.
struct TileBox
{
    QColor fill;
    QColor borderColor;
    qreal borderWidth = 0;
    qreal radius = 0;
};
TileBox themedTileBox(const BrandTheme &theme);

// The same for views: ThemedTileBox.qml reads it.
class ThemedTileBoxStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fill READ fill CONSTANT)
    Q_PROPERTY(QColor borderColor READ borderColor CONSTANT)
    Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
    Q_PROPERTY(qreal radius READ radius CONSTANT)

public:
    explicit ThemedTileBoxStyle(QObject *parent = nullptr);
    QColor fill() const { return m_box.fill; }
    QColor borderColor() const { return m_box.borderColor; }
    qreal borderWidth() const { return m_box.borderWidth; }
    qreal radius() const { return m_box.radius; }

private:
    TileBox m_box;
};
