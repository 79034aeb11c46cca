#pragma once

#include <QColor>
#include <QMarginsF>
#include <QSizeF>

class BrandTheme;

// The look of a button in one state.
struct ResolvedButtonStyle
{
    QColor background;
    QColor foreground;
    // Whether the toolkit's press/hover overlay is drawn.
    bool overlay = true;
    QColor shadowColor = Qt::transparent;
    qreal elevation = 0;
    QMarginsF padding;
    QSizeF minimumSize;
    qreal borderWidth = 1;
    QColor borderColor;
    // Negative: fully rounded ends.
    qreal radius = -1;
    // Opacity of the fill and the label (the border keeps its own): a
    // disabled button fades so it differs by more than its grey side.
    qreal contentOpacity = 1;
};

// A button style: the inputs, resolved per state by resolve().
class ButtonStyle
{
public:
    static constexpr qreal infiniteWidth = -1;
    static constexpr qreal disabledOpacity = 0.45;

    QColor background;
    QColor foreground;
    qreal focusBorderWidth = 1.7;
    QColor focusBorderColor;
    QSizeF minimumSize;
    qreal radius = -1;
    QMarginsF padding;
    // The side at rest: transparent under the sibling brand, the accent
    // hairline under the main brand.
    qreal idleBorderWidth = 1;
    QColor idleBorderColor = Qt::transparent;
    // Replaces the border in every state (alert buttons have none).
    bool fixedBorder = false;
    qreal fixedBorderWidth = 1;
    QColor fixedBorderColor = Qt::transparent;

    ResolvedButtonStyle resolve(bool focused, bool disabled) const;
};

ButtonStyle buildButtonStyle(const BrandTheme &theme, const QColor &background, const QColor &foreground,
    qreal focusBorderWidth, const QColor &focusBorderColor, const QSizeF &minimumSize, qreal radius,
    const QMarginsF &padding = {});
ButtonStyle appButtonStyle(const BrandTheme &theme, const QSizeF &minimumSize, qreal radius,
    const QMarginsF &padding = {}, const QColor &background = {});
ButtonStyle primaryButtonStyle(const BrandTheme &theme);
ButtonStyle alertButtonStyle(const BrandTheme &theme);
// Dialogs and cards: corners of 12, no border.
qreal dialogShapeRadius();
