/*
 * Turns a tour's loosely typed configuration into steps, places each step's parts in the view and
 * decides what a key does. buildTourTargets makes one step per picture, with defaults for values
 * it cannot use. The place functions resolve each axis through tourAxis; the controller row and
 * the skip button are then moved inside the view, while the content may reach beyond it.
 * tourSkipPlace needs the row's rectangle to keep off it, so the row has to be placed first. No
 * function keeps state between calls.
 */
#include "shell/page/tour_steps.h"

#include "shell/routes/menu_items.h"

#include <QMetaType>

#include <algorithm>

// Leaves unset sides out instead of writing 0, because a side at 0 pins the item to that edge;
// fromMap then restores the same box.
QVariantMap TourBox::toMap() const
{
    QVariantMap out;
    if (top)
        out.insert(QStringLiteral("top"), *top);
    if (bottom)
        out.insert(QStringLiteral("bottom"), *bottom);
    if (left)
        out.insert(QStringLiteral("left"), *left);
    if (right)
        out.insert(QStringLiteral("right"), *right);
    return out;
}

namespace {

// One axis: the start and the length of an item between two optional sides.
std::pair<qreal, qreal> tourAxis(
    std::optional<qreal> start, std::optional<qreal> end, qreal view, qreal natural)
{
    // Two sides stretch the item, one keeps its natural length. In a view of 1000, start 100 and
    // end 200 give length 700; end 200 alone with natural 300 gives start 500. Sides that overlap
    // give length 0, not a negative one.
    const qreal length = start && end ? std::max<qreal>(0, view - *start - *end) : natural;
    if (start)
        return { *start, length };
    if (end)
        return { view - *end - length, length };
    return { 0, length };
}

// Moves [start, start + length) inside [0, view), shrinking it to the view
// when it is longer.
std::pair<qreal, qreal> insideView(qreal start, qreal length, qreal view)
{
    // The length is limited first, so that the range for the start is valid. Start 900 and length
    // 300 in a view of 1000 become start 700.
    length = std::clamp<qreal>(length, 0, std::max<qreal>(view, 0));
    return { std::clamp<qreal>(start, 0, std::max<qreal>(view - length, 0)), length };
}

// The part of [start, start + length) inside the view, grown evenly to at
// least `need` (at most the view) and moved inside.
std::pair<qreal, qreal> insideViewAtLeast(qreal start, qreal length, qreal view, qreal need)
{
    const qreal low = std::max<qreal>(start, 0);
    const qreal high = std::min(start + length, view);
    need = std::min(need, view);
    // In a view of 1000, start 900 and length 300 leave 100 visible. With a need of 400, the span
    // is centred on 950, which gives start 750, and then moved to 600 to fit. A row wholly outside
    // has a negative visible length and takes the same path.
    if (high - low >= need)
        return { low, high - low };
    return insideView((low + high - need) / 2, need, view);
}

// The width `buttons` buttons of the minimum size take side by side, with
// the row's padding.
qreal tourRowNeed(int buttons)
{
    if (buttons <= 0)
        return 0;
    // Padding at both ends, and one gap fewer than there are buttons.
    return 2 * kTourRowPadding + buttons * kTourButtonSize.width() + (buttons - 1) * kTourButtonSpacing;
}

} // namespace

QRectF tourPlace(const TourBox &box, QSizeF view, QSizeF natural)
{
    const auto [x, width] = tourAxis(box.left, box.right, view.width(), natural.width());
    const auto [y, height] = tourAxis(box.top, box.bottom, view.height(), natural.height());
    return { x, y, width, height };
}

QRectF tourControllerPlace(const TourBox &box, QSizeF view, qreal naturalHeight, int buttons)
{
    // Without a horizontal side the row spans the view; with one it takes the controller width, or
    // the view's if that is smaller.
    const qreal natural = box.left || box.right ? std::min(view.width(), kTourControllerWidth) : view.width();
    const auto [x0, width0] = tourAxis(box.left, box.right, view.width(), natural);
    const auto [x, width] = insideViewAtLeast(x0, width0, view.width(), tourRowNeed(buttons));
    // The row keeps its own height: a second vertical side does not stretch it.
    const auto [y0, height0]
        = tourAxis(box.top, box.top ? std::nullopt : box.bottom, view.height(), naturalHeight);
    const auto [y, height] = insideView(y0, height0, view.height());
    return { x, y, width, height };
}

QRectF tourSkipPlace(const TourBox &box, QSizeF view, QSizeF natural, const QRectF &controls)
{
    TourBox sides = box;
    // With both vertical sides set, top wins, since keeping both would stretch the button beyond
    // its own height.
    if (sides.top)
        sides.bottom.reset();
    const QRectF wanted = tourPlace(sides, view, natural);
    const auto [x, width] = insideView(wanted.x(), wanted.width(), view.width());
    auto [y, height] = insideView(wanted.y(), wanted.height(), view.height());
    // Above the row is tried first, then below. With the row's top at 500 and a height of 40, the
    // button moves to 460. If neither side has room it stays where it was. Only y changes, so the
    // horizontal place is kept.
    if (QRectF(x, y, width, height).intersects(controls)) {
        if (controls.top() >= height)
            y = controls.top() - height;
        else if (view.height() - controls.bottom() >= height)
            y = controls.bottom();
    }
    return { x, y, width, height };
}

QSizeF tourButtonSize(qreal rowWidth, int buttons, qreal naturalHeight)
{
    const qreal height = std::max(naturalHeight, kTourButtonSize.height());
    if (buttons <= 0)
        return { 0, height };
    const qreal inner = rowWidth - 2 * kTourRowPadding;
    // Takes off a whole spacing per button, so it is always a little less than the fitting width
    // below. That limit therefore matters only when the minimum width exceeds the share.
    const qreal share = inner / buttons - kTourButtonSpacing;
    // Side by side with the spacing between them, inside the padding.
    const qreal fits = (inner - (buttons - 1) * kTourButtonSpacing) / buttons;
    // The minimum width gives way to the fitting width, so in a narrow row the buttons shrink
    // instead of overflowing, down to 0.
    return { std::max<qreal>(0, std::min(std::max(share, kTourButtonSize.width()), fits)), height };
}

TourBox TourBox::fromMap(const QVariantMap &map)
{
    TourBox box;
    box.top = tourNumber(map.value(QStringLiteral("top")));
    box.bottom = tourNumber(map.value(QStringLiteral("bottom")));
    box.left = tourNumber(map.value(QStringLiteral("left")));
    box.right = tourNumber(map.value(QStringLiteral("right")));
    return box;
}

std::optional<qreal> tourNumber(const QVariant &value)
{
    // Absent is kept apart from 0, which is a valid side. Text such as " 12 " gives 12, while
    // "abc", empty text and booleans count as absent.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
        || type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong)
        return value.toReal();
    if (type != QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const qreal number = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<qreal>(number) : std::nullopt;
}

QColor tourColor(const QVariant &value)
{
    std::optional<qint64> number;
    if (value.typeId() == QMetaType::QString)
        number = parseIntegerText(value.toString());
    else if (const std::optional<qreal> plain = tourNumber(value))
        number = qint64(*plain);
    if (!number)
        return QColor::fromRgba(0xFF000000);
    // The cast keeps the low 32 bits as alpha, red, green and blue, so the signed -16777216 and
    // the unsigned 4278190080 both give opaque black.
    return QColor::fromRgba(QRgb(quint32(*number)));
}

qreal tourOpacity(const QVariant &value)
{
    const std::optional<qreal> number = tourNumber(value);
    // Only a missing or unreadable value gets the default; a given 0 stays 0.
    return number ? *number : 0.8;
}

namespace {
TourBox boxOf(const QVariant &value, const TourBox &fallback, bool bottomFirst)
{
    const QVariantMap map = value.toMap();
    // The fallback applies as a whole: once the map has any entry, no single side is taken from
    // it.
    if (value.typeId() != QMetaType::QVariantMap || map.isEmpty())
        return fallback;
    TourBox box;
    box.top = tourNumber(map.value(QStringLiteral("top")));
    box.bottom = tourNumber(map.value(QStringLiteral("bottom")));
    box.left = tourNumber(map.value(QStringLiteral("left")));
    box.right = tourNumber(map.value(QStringLiteral("right")));
    // Without a vertical side the box is pinned to one edge. A controller map with only left 20
    // gets bottom 0; content and skip boxes get top 0.
    if (!box.top && !box.bottom)
        (bottomFirst ? box.bottom : box.top) = 0;
    return box;
}

// Returns 1 for right, 0 for centre and -1 for left. An explicit align wins over the sides, and
// any text other than "right" or "center" means left.
int skipAlignOf(const QVariant &value, const TourBox &box)
{
    const QVariantMap map = value.toMap();
    const QVariant align = map.value(QStringLiteral("align"));
    if (align.isValid() && !align.isNull()) {
        const QString text = align.toString();
        if (text == QLatin1String("right"))
            return 1;
        if (text == QLatin1String("center"))
            return 0;
        return -1;
    }
    // The nearer side decides: left 300 and right 20 give 1, while equal sides give -1. The
    // resolved box is used, so sides from the fallback count too.
    if (box.right && (!box.left || *box.left > *box.right))
        return 1;
    return -1;
}
} // namespace

QList<TourStep> buildTourTargets(
    const QStringList &medias, const QVariantList &configs, const QVariantList &configIndexList)
{
    QList<TourStep> steps;
    for (qsizetype i = 0; i < medias.size(); ++i) {
        // A short index list repeats its last entry: [0, 2] with four pictures gives 0, 2, 2, 2.
        // An empty list uses the first config for each picture, and the clamp below keeps a wrong
        // index within the configs.
        const int c = configIndexList.isEmpty()
            ? 0
            : configIndexList.at(std::min(i, configIndexList.size() - 1)).toInt();
        const QVariantMap config = configs.isEmpty()
            ? QVariantMap()
            : configs.at(std::clamp<qsizetype>(c, 0, configs.size() - 1)).toMap();
        TourStep step;
        step.media = medias.at(i);
        const QString fit = config.value(QStringLiteral("fit")).toString();
        static const QStringList fits = { QStringLiteral("fill"), QStringLiteral("contain"),
            QStringLiteral("cover"), QStringLiteral("fitWidth"), QStringLiteral("fitHeight"),
            QStringLiteral("none"), QStringLiteral("scaleDown") };
        // An unknown fit is dropped, which leaves the step's own default in place.
        if (fits.contains(fit))
            step.fit = fit;
        // With all four sides at 0, the content fills the view by default.
        step.content = boxOf(config.value(QStringLiteral("contentPosition")), TourBox { 0, 0, 0, 0 }, false);
        const QVariant skip = config.value(QStringLiteral("skipPosition"));
        step.skip = boxOf(skip, TourBox { 0, std::nullopt, std::nullopt, 0 }, false);
        step.skipAlign = skipAlignOf(skip, step.skip);
        step.controller = boxOf(config.value(QStringLiteral("controllerPosition")),
            TourBox { std::nullopt, 0, std::nullopt, std::nullopt }, true);
        step.shadow = tourColor(config.value(QStringLiteral("backgroundColor")));
        steps << step;
    }
    return steps;
}

TourKeyResult tourKeyAction(TourFocus focused, int key, bool repeat, bool previousShown)
{
    // Repeats are ignored, so holding a key acts only once.
    if (repeat || focused == TourFocus::None)
        return {};
    // Checked before the focused button, so these keys skip the tour from any of them.
    if (key == Qt::Key_Back || key == Qt::Key_Escape)
        return { TourFocus::None, true, true };
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    switch (focused) {
    case TourFocus::Next:
        if (key == Qt::Key_Left)
            return { previousShown ? TourFocus::Previous : TourFocus::None, false, false };
        if (vertical)
            return { TourFocus::Skip, true, false };
        break;
    case TourFocus::Previous:
        if (key == Qt::Key_Right)
            return { TourFocus::Next, true, false };
        if (vertical)
            return { TourFocus::Skip, true, false };
        break;
    case TourFocus::Skip:
        // Always leads to next, even if the focus came from previous.
        if (vertical)
            return { TourFocus::Next, true, false };
        break;
    case TourFocus::None:
        break;
    }
    return {};
}
