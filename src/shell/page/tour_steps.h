#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Where a part of a tour step sits: each side is a distance from that edge
// of the window, or none.
struct TourBox
{
    std::optional<qreal> top;
    std::optional<qreal> bottom;
    std::optional<qreal> left;
    std::optional<qreal> right;
    friend bool operator==(const TourBox &, const TourBox &) = default;
    // The sides that have a value, by name, and back.
    QVariantMap toMap() const;
    static TourBox fromMap(const QVariantMap &map);
};

// One step of a tour: its picture, how the picture fits, where the picture,
// the skip button and the controls sit, and the shade behind them.
// Where a box's item goes in a view of `view` size: a side with a value is
// that far from its edge; with both sides of an axis the item spans between
// them, else it keeps its natural size there (at the top / left without a side).
QRectF tourPlace(const TourBox &box, QSizeF view, QSizeF natural);
// The controller row: as tourPlace, but without a horizontal side it takes
// the whole width, and with one side only at most kTourControllerWidth. The
// row stays inside the window and is never narrower than `buttons` buttons of
// kTourButtonSize need (the window allowing): a step's sides beyond the window
// or too close together would cut its buttons.
QRectF tourControllerPlace(const TourBox &box, QSizeF view, qreal naturalHeight, int buttons = 2);
// The skip button's box: as tourPlace (a top side wins over a bottom one),
// moved inside the window, and off the controller row `controls` when it
// would cover it (above the row, or below it when there is no room above).
QRectF tourSkipPlace(const TourBox &box, QSizeF view, QSizeF natural, const QRectF &controls);
// A controller button: an equal share of the row (10 of padding around the
// row, 20 between and around the buttons), at least kTourButtonSize while the
// buttons fit the row side by side, and never wider than that.
QSizeF tourButtonSize(qreal rowWidth, int buttons, qreal naturalHeight);
inline constexpr qreal kTourControllerWidth = 420;
inline constexpr QSizeF kTourButtonSize { 180, 50 };
// Padding around the controller row, and the space between its buttons.
inline constexpr qreal kTourRowPadding = 10;
inline constexpr qreal kTourButtonSpacing = 20;

struct TourStep
{
    QString media;
    QString fit = QStringLiteral("cover");
    TourBox content;
    TourBox skip;
    int skipAlign = 1; // -1 start, 0 centre, 1 end
    TourBox controller;
    QColor shadow = QColor::fromRgba(0xFF000000);
};

// A number or number text; none for anything else.
std::optional<qreal> tourNumber(const QVariant &value);
// An integer colour (decimal, or hexadecimal with "0x"); black otherwise.
QColor tourColor(const QVariant &value);
// A number text for the shade's opacity; 0.8 otherwise.
qreal tourOpacity(const QVariant &value);

// The steps of a merged tour, one per media.
QList<TourStep> buildTourTargets(
    const QStringList &medias, const QVariantList &configs, const QVariantList &configIndexList);

// What a key press on one of the tour's three buttons does.
enum class TourFocus { None, Skip, Next, Previous };
struct TourKeyResult
{
    TourFocus focus = TourFocus::None; // the button to focus, if any
    bool handled = false;
    bool skip = false;
    friend bool operator==(const TourKeyResult &, const TourKeyResult &) = default;
};
// Key repeats are ignored. The skip and next buttons are always on screen;
// the previous one from the second step on.
TourKeyResult tourKeyAction(TourFocus focused, int key, bool repeat, bool previousShown);
