// Where a window opens beside another.
#include "controls/placement.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(Placement, BesideTheAnchorAndWholeOnTheScreen)
{
    const QRect work(0, 0, 1280, 770); // a panel below
    // Worked example: in the first case the anchor's right edge is 100 + 400 = 500 and the window
    // starts at 508, an 8-pixel gap. On the left it ends 8 pixels short, 800 - 8 - 300 = 492. A
    // 400-high window at y 600 would end at 1000, past 770, so y becomes 770 - 400 = 370.
    struct {
        const char *why;
        QRect anchor;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"to the right, level with it", {100, 100, 400, 300}, {300, 200}, {508, 100}},
        {"to the left when the right is short", {800, 100, 400, 300}, {300, 200}, {492, 100}},
        {"neither side has room: the roomier one, pushed into the screen", {300, 100, 700, 300}, {500, 200}, {0, 100}},
        {"the right side is roomier", {250, 100, 700, 300}, {500, 200}, {780, 100}},
        {"up from the bottom edge", {100, 600, 400, 150}, {300, 400}, {508, 370}},
        {"a window larger than the screen keeps its top-left on it", {100, 100, 400, 300}, {1400, 900}, {0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controls::besidePlace(c.anchor, c.size, work), c.expected) << c.why;
}

} // namespace
