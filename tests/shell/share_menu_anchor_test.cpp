#include "shell/controls/share_sheet_menu.h"

#include <gtest/gtest.h>

// The share menu opens at the press that asked for it, not at the far
// corner of a page-sized origin.
TEST(ShareMenuAnchor, AtThePointerInsideTheOriginElseBelowIt)
{
    const struct
    {
        QRectF origin;
        QPointF pointer;
        QPointF expected;
    } rows[] = {
        { { 100, 50, 420, 700 }, { 300, 120 }, { 300, 120 } }, // a page: at the share button pressed
        { { 100, 50, 80, 30 }, { 140, 60 }, { 140, 60 } }, // the button itself
        { { 100, 50, 80, 30 }, { 10, 10 }, { 100, 80 } }, // a key press: below the origin
        { { 100, 50, 80, 30 }, { 181, 81 }, { 100, 80 } }, // just past the far corner
    };
    for (const auto &row : rows)
        EXPECT_EQ(shareMenuAnchor(row.origin, row.pointer), row.expected)
            << row.pointer.x() << "," << row.pointer.y();
}
