// Where a popup goes against its anchor: below and from the anchor's left
// edge where it fits, turned above or towards the left where it would run
// off the screen, and never off it.
#include <gtest/gtest.h>

#include "platform/popup_placement.h"

namespace {

TEST(PopupPlacement, StaysOnTheScreenTurningAboveOrLeftAtItsEdges)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    const QSize popover(340, 180);
    struct Case {
        const char *what;
        QRect anchor;
        QSize size;
        QRect available;
        QPoint expected;
    };
    // Turning left lines the popup's right edge up with the anchor's: 1711 + 340 = 2051 passes
    // 1920, so x = 1811 - 340 = 1471. Turning above puts its bottom at the anchor's top: 1020 +
    // 180 passes 1080, so y = 1000 - 180 = 820. In the case that fits on neither side, below has
    // 300 - 120 = 180 free and above has 100, so it goes below and is pulled up to 300 - 250 = 50.
    const Case cases[] = {
        {"room below and to the right", {100, 100, 80, 20}, popover, screen, {100, 120}},
        {"anchor at x 1711: turned left", {1711, 500, 100, 20}, popover, screen, {1471, 520}},
        {"anchor against the right edge", {1880, 500, 40, 20}, popover, screen, {1580, 520}},
        {"anchor at the bottom: turned above", {100, 1000, 80, 20}, popover, screen, {100, 820}},
        {"bottom right corner", {1850, 1050, 60, 20}, popover, screen, {1570, 870}},
        {"a point, as the pointer is", {QPoint(1900, 1070), QSize(0, 0)}, popover, screen, {1560, 890}},
        {"the anchor's own screen, right of the first", {3100, 40, 60, 20}, popover, second, {2820, 60}},
        {"fits on neither side: the roomier one, then kept on", {10, 100, 80, 20}, {340, 250}, {0, 0, 800, 300}, {10, 50}},
        {"larger than the screen: its top-left corner on it", {2000, 500, 40, 20}, {1400, 1200}, second, {1920, 0}},
        {"anchor off the left of the screen", {-50, 100, 20, 20}, popover, screen, {0, 120}},
    };
    for (const Case &c : cases) {
        const QPoint at = popup_placement::place(c.anchor, c.size, c.available);
        EXPECT_EQ(at, c.expected) << c.what;
        // A popup larger than the area, such as 1400 by 1200 on the 1280 by 1024 screen, cannot
        // lie inside it, so only its position is checked.
        if (c.size.width() <= c.available.width() && c.size.height() <= c.available.height()) {
            EXPECT_TRUE(c.available.contains(QRect(at, c.size))) << c.what;
        }
    }
}

} // namespace
