// The steps of a tour from the server's display settings, and the keys of
// its three buttons.
#include "shell/page/tour_steps.h"

#include <gtest/gtest.h>

namespace {

// Checks the plain functions behind the overlay with tables of input and expected result, without
// opening a window. One group turns pictures, display settings and an index list into steps and
// replaces unreadable values with defaults. Another maps a key press and the focused button to a
// result, and the last computes rectangles for the controller row, its buttons and the skip
// button. The placements build on each other: the row's width decides the size of the buttons, and
// the row's rectangle is what the skip button has to avoid.
TEST(TourSteps, PositionsFallBackToTheirDefaults)
{
    // Left comes as text and right as a number, and both must be read. The third argument, the
    // index list, is empty here.
    const QList<TourStep> steps = buildTourTargets({ "a", "b" },
        { QVariantMap { { "contentPosition", QVariantMap { { "left", "12" }, { "right", 8 } } },
            { "skipPosition", QVariantMap {} }, { "controllerPosition", QVariantMap { { "top", "x" } } },
            { "fit", "contain" } } },
        {});
    ASSERT_EQ(steps.size(), 2);
    const TourStep &step = steps.first();
    EXPECT_EQ(step.content, (TourBox { 0, std::nullopt, 12, 8 })) << "no top or bottom: top 0";
    EXPECT_EQ(step.skip, (TourBox { 0, std::nullopt, std::nullopt, 0 })) << "empty: the default";
    EXPECT_EQ(step.skipAlign, 1);
    EXPECT_EQ(step.controller, (TourBox { std::nullopt, 0, std::nullopt, std::nullopt }))
        << "an unreadable side is none; the controller then sits at the bottom";
    EXPECT_EQ(step.fit, QStringLiteral("contain"));
    EXPECT_EQ(steps.at(1).fit, QStringLiteral("contain")) << "the one config serves every step";
    // Without any settings the content fills the whole view, with all four sides at 0, and the
    // shadow colour is opaque black.
    const QList<TourStep> bare = buildTourTargets({ "a" }, {}, {});
    EXPECT_EQ(bare.first().content, (TourBox { 0, 0, 0, 0 }));
    EXPECT_EQ(bare.first().fit, QStringLiteral("cover"));
    EXPECT_EQ(bare.first().shadow, QColor::fromRgba(0xFF000000));
}

TEST(TourSteps, SkipAlignment)
{
    struct Case
    {
        QVariantMap skip;
        int align;
    };
    // The expected value is -1 for left, 0 for centre and 1 for right. A known word decides
    // directly. Without one, the nearer side wins: right 10 against left 30 gives 1, and the
    // reverse gives -1. A map with neither side gives -1, although an entirely empty skipPosition
    // falls back to a default at the right.
    const Case cases[] = {
        { { { "align", "right" } }, 1 },
        { { { "align", "center" } }, 0 },
        { { { "align", "left" } }, -1 },
        { { { "align", "middle" } }, -1 },
        { { { "right", "10" } }, 1 },
        { { { "right", "10" }, { "left", "30" } }, 1 },
        { { { "right", "30" }, { "left", "10" } }, -1 },
        { { { "left", "10" } }, -1 },
        { { { "top", "10" } }, -1 },
    };
    for (const Case &c : cases) {
        const QList<TourStep> steps
            = buildTourTargets({ "a" }, { QVariantMap { { "skipPosition", c.skip } } }, {});
        EXPECT_EQ(steps.first().skipAlign, c.align)
            << QVariant(c.skip).toString().toStdString() << c.skip.keys().join(',').toStdString();
    }
}

TEST(TourSteps, BadColoursAndOpacitiesGiveTheDefaults)
{
    EXPECT_EQ(tourColor(QStringLiteral("0xFF112233")), QColor::fromRgba(0xFF112233));
    // The same colour written in decimal: 4279312947 equals 0xFF112233, with the alpha in the
    // highest byte.
    EXPECT_EQ(tourColor(QStringLiteral("4279312947")), QColor::fromRgba(0xFF112233));
    // The hash notation is not one of the accepted forms, so it ends in the default opaque black
    // like a missing value.
    EXPECT_EQ(tourColor(QStringLiteral("#112233")), QColor::fromRgba(0xFF000000));
    EXPECT_EQ(tourColor(QVariant()), QColor::fromRgba(0xFF000000));
    EXPECT_DOUBLE_EQ(tourOpacity(QStringLiteral("0.5")), 0.5);
    EXPECT_DOUBLE_EQ(tourOpacity(QStringLiteral("dim")), 0.8);
    EXPECT_DOUBLE_EQ(tourOpacity(QVariant()), 0.8);
}

TEST(TourSteps, StepsPastTheIndexListUseItsLastEntry)
{
    const QVariantList configs { QVariantMap { { "fit", "fill" } }, QVariantMap { { "fit", "none" } } };
    // The index list names a config for each picture. The third picture has no entry, so it
    // repeats the last one, index 1.
    const QList<TourStep> steps = buildTourTargets({ "a", "b", "c" }, configs, { 0, 1 });
    EXPECT_EQ(steps.at(0).fit, QStringLiteral("fill"));
    EXPECT_EQ(steps.at(1).fit, QStringLiteral("none"));
    EXPECT_EQ(steps.at(2).fit, QStringLiteral("none"));
    // Index 5 lies beyond the two configs and is brought back to the last one, so a wrong index
    // from the server does not read outside the list.
    const QList<TourStep> beyond = buildTourTargets({ "a" }, configs, { 5 });
    EXPECT_EQ(beyond.at(0).fit, QStringLiteral("none")) << "an index past the configs takes the last";
}

TEST(TourSteps, KeyTable)
{
    using F = TourFocus;
    struct Case
    {
        F focus;
        int key;
        bool repeat;
        bool previousShown;
        TourKeyResult result;
    };
    // A focus of None means that the focus stays where it is. Left from the next button depends on
    // whether the previous button is shown. The last flag is true just for Escape and Back,
    // whichever button has the focus. The last two cases are repeats of a held key and must do
    // nothing, so holding a key neither runs through the buttons nor closes the tour.
    const Case cases[] = {
        { F::Next, Qt::Key_Left, false, true, { F::Previous, false, false } },
        { F::Next, Qt::Key_Left, false, false, { F::None, false, false } },
        { F::Next, Qt::Key_Up, false, true, { F::Skip, true, false } },
        { F::Next, Qt::Key_Down, false, false, { F::Skip, true, false } },
        { F::Next, Qt::Key_Right, false, true, { F::None, false, false } },
        { F::Previous, Qt::Key_Right, false, true, { F::Next, true, false } },
        { F::Previous, Qt::Key_Up, false, true, { F::Skip, true, false } },
        { F::Previous, Qt::Key_Left, false, true, { F::None, false, false } },
        { F::Skip, Qt::Key_Down, false, true, { F::Next, true, false } },
        { F::Skip, Qt::Key_Left, false, true, { F::None, false, false } },
        { F::Skip, Qt::Key_Escape, false, false, { F::None, true, true } },
        { F::Next, Qt::Key_Back, false, false, { F::None, true, true } },
        { F::Previous, Qt::Key_Escape, false, true, { F::None, true, true } },
        { F::Next, Qt::Key_Up, true, true, { F::None, false, false } },
        { F::Skip, Qt::Key_Escape, true, true, { F::None, false, false } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(tourKeyAction(c.focus, c.key, c.repeat, c.previousShown), c.result)
            << int(c.focus) << " key " << c.key << " repeat " << c.repeat;
}

} // namespace

TEST(TourSteps, PlacementBySidesInAWindow)
{
    const QSizeF view(420, 720);
    const QSizeF natural(100, 40);
    const std::optional<qreal> none;
    const struct
    {
        const char *name;
        TourBox box;
        // A side that is set fixes that edge, and two opposite sides also fix the size. Bottom 10
        // and right 20 put a 100 x 40 item at 420 - 20 - 100 = 300 and 720 - 10 - 40 = 670. Top
        // and bottom of 400 would leave -80 in a height of 720, so the height becomes 0 and not
        // negative.
        QRectF place;
    } rows[] = {
        { "no side: top left, own size", { none, none, none, none }, { 0, 0, 100, 40 } },
        { "top and left", { 10, none, 20, none }, { 20, 10, 100, 40 } },
        { "bottom and right", { none, 10, none, 20 }, { 300, 670, 100, 40 } },
        { "all four span", { 10, 30, 20, 40 }, { 20, 10, 360, 680 } },
        { "sides wider than the view", { 400, 400, none, none }, { 0, 400, 100, 0 } },
    };
    for (const auto &row : rows)
        EXPECT_EQ(tourPlace(row.box, view, natural), row.place) << row.name;
}

TEST(TourSteps, TheControllerRowAndItsButtons)
{
    const QSizeF view(420, 720);
    const std::optional<qreal> none;
    const struct
    {
        const char *name;
        TourBox box;
        // The row differs from an ordinary box: with no side set it takes the full width, and top
        // and bottom together do not stretch it. Left 5 allows 420 - 5 = 415, since the row may
        // not pass the right edge.
        QRectF place;
    } rows[] = {
        { "bottom only: full width", { none, 0, none, none }, { 0, 650, 420, 70 } },
        { "both sides span", { none, 0, 10, 10 }, { 10, 650, 400, 70 } },
        { "one side: at most 420 wide, cut at the window", { none, 0, 5, none }, { 5, 650, 415, 70 } },
        { "top and bottom: own height", { 100, 0, none, none }, { 0, 100, 420, 70 } },
    };
    for (const auto &row : rows)
        EXPECT_EQ(tourControllerPlace(row.box, view, 70), row.place) << row.name;
    // The left side of 5 is dropped here, because the row needs all 300 of the width.
    EXPECT_EQ(tourControllerPlace({ none, 0, 5, none }, QSizeF(300, 720), 70), QRectF(0, 650, 300, 70))
        << "a window narrower than the buttons: the whole width";

    // The minimum is 180 x 50, and it gives way only when the row is too narrow. In a row of 400,
    // two buttons of 180 leave 40 for padding and gap; in a row of 300 the same 40 leaves 130 for
    // each button.
    const struct
    {
        qreal rowWidth;
        int buttons;
        qreal naturalHeight;
        QSizeF size;
    } buttons[] = {
        { 420, 2, 40, { 180, 50 } }, // a share of 180 and a short label
        { 420, 1, 40, { 380, 50 } }, // alone, the share is the whole row
        { 400, 2, 40, { 180, 50 } }, // under a share of 180, but two of 180 still fit
        { 300, 2, 40, { 130, 50 } }, // a row (window) too narrow for two of 180: what fits
        { 900, 2, 64, { 420, 64 } }, // a taller label keeps its height
    };
    for (const auto &b : buttons)
        EXPECT_EQ(tourButtonSize(b.rowWidth, b.buttons, b.naturalHeight), b.size)
            << b.rowWidth << " " << b.buttons;
}

// Sides past the window's edges or too close together keep the row inside
// the window and wide enough for two buttons of the minimum size.
TEST(TourSteps, TheControllerRowStaysInsideTheWindowAndHoldsItsButtons)
{
    const std::optional<qreal> none;
    const struct
    {
        const char *name;
        TourBox box;
        QSizeF view;
        int buttons;
        // Two buttons need a row of 400. Left 200 leaves 220, so the row grows to 400 and moves
        // back to 420 - 400 = 20. Sides of 60 leave 300, and the missing 100 is split evenly,
        // which gives 60 - 50 = 10. For one button, 220 is enough and the row keeps its place.
        // Vertically the row is pushed back inside: top 700 becomes 720 - 70 = 650, and a bottom
        // of 700 would give -50 and becomes 0.
        QRectF place;
    } rows[] = {
        { "from the left, far in", { none, 30, 200, none }, { 420, 720 }, 2, { 20, 620, 400, 70 } },
        { "from the right, far in", { none, 30, none, 200 }, { 420, 720 }, 2, { 0, 620, 400, 70 } },
        { "a span narrower than two buttons", { none, 30, 0, 200 }, { 420, 720 }, 2, { 0, 620, 400, 70 } },
        { "a span grown evenly", { none, 30, 60, 60 }, { 420, 720 }, 2, { 10, 620, 400, 70 } },
        { "a span wide enough for one", { none, 0, 100, 100 }, { 420, 720 }, 1, { 100, 650, 220, 70 } },
        { "below the window", { 700, none, none, none }, { 420, 720 }, 2, { 0, 650, 420, 70 } },
        { "past the bottom", { none, -40, none, none }, { 420, 720 }, 2, { 0, 650, 420, 70 } },
        { "above the window", { none, 700, none, none }, { 420, 720 }, 2, { 0, 0, 420, 70 } },
        { "a narrow window", { none, 0, none, none }, { 360, 720 }, 2, { 0, 650, 360, 70 } },
        { "a short window", { none, 0, none, none }, { 420, 40 }, 2, { 0, 0, 420, 40 } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QRectF place = tourControllerPlace(row.box, row.view, 70, row.buttons);
        EXPECT_EQ(place, row.place) << place.x() << "," << place.y() << " " << place.width() << "x"
                                    << place.height();
        EXPECT_TRUE(QRectF(QPointF(0, 0), row.view).contains(place));
        // A tour's first step shows one button and later steps two, so the same row is checked for
        // each count up to its limit.
        for (int buttons = 1; buttons <= row.buttons; ++buttons) {
            // The buttons side by side, centred in the row inside its padding.
            const QSizeF size = tourButtonSize(place.width(), buttons, 40);
            const qreal taken = buttons * size.width() + (buttons - 1) * kTourButtonSpacing;
            EXPECT_LE(taken, place.width() - 2 * kTourRowPadding) << buttons << " buttons";
            // Two buttons of 180 would fill a window of 360 completely and leave nothing for
            // padding and gap, so the minimum is not required there.
            if (row.view.width() >= 420)
                EXPECT_GE(size.width(), 180) << buttons << " buttons";
        }
    }
}

// The skip button moves inside the window and off the controller row.
TEST(TourSteps, TheSkipButtonStaysInsideAndOffTheControls)
{
    const std::optional<qreal> none;
    const QSizeF view(420, 720);
    const QSizeF natural(47, 47);
    // The same rectangle that a controller with bottom 0 gets in this window; topRow is its
    // counterpart at the upper edge.
    const QRectF bottomRow(0, 650, 420, 70);
    const QRectF topRow(0, 0, 420, 70);
    const struct
    {
        const char *name;
        TourBox box;
        QRectF controls;
        // The button is first brought into the window and then moved off the controls. Top and
        // left of 900 give 373 and 673 at first; 673 lies on the row that starts at 650, so the
        // button ends at 650 - 47 = 603. With the row at the top there is no room above it, so the
        // button goes to 70, directly below. Touching the row is allowed.
        QRectF place;
    } rows[] = {
        { "top right", { 0, none, none, 0 }, bottomRow, { 373, 0, 47, 47 } },
        { "past the corner", { -20, none, none, -20 }, bottomRow, { 373, 0, 47, 47 } },
        { "top wins over bottom", { 10, 10, none, none }, bottomRow, { 0, 10, 47, 47 } },
        { "a span", { 0, none, 16, 16 }, bottomRow, { 16, 0, 388, 47 } },
        { "on the controls: above them", { none, 10, none, 30 }, bottomRow, { 343, 603, 47, 47 } },
        { "beyond the window, onto the controls", { 900, none, 900, none }, bottomRow, { 373, 603, 47, 47 } },
        { "on controls at the top: below them", { 10, none, none, 30 }, topRow, { 343, 70, 47, 47 } },
    };
    for (const auto &row : rows) {
        // The last argument is the finished controller row, so in use that row has to be placed
        // before the skip button.
        const QRectF place = tourSkipPlace(row.box, view, natural, row.controls);
        EXPECT_EQ(place, row.place) << row.name << ": " << place.x() << "," << place.y() << " "
                                    << place.width() << "x" << place.height();
    }
}
