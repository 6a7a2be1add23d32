// Where the recording's floating Stop button may go: never inside the
// recorded area, which would film it.
#include <gtest/gtest.h>

#include "stop_control.h"
#include "support/qt_printers.h"

// On a 1920x1080 screen with a 160x32 button, buttonPlace returns a spot clear of the recorded
// area, or nothing when no such spot is expected.
TEST(StopControlPlace, TheButtonIsNeverInsideTheRecordedArea)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize button(160, 32);
    struct Case {
        const char *what;
        QRect recorded;
        std::optional<QRect> place;
    };
    // A full-screen area, a sliver 20 rows high at the bottom, and a right-hand column starting 40
    // rows from the top all leave no place. The two areas clear of the top right get fixed spots:
    // at (1747,12), or at (1759,511), just below row 499, the area's last.
    const QList<Case> cases = {
        {"the whole screen", screen, std::nullopt},
        {"all but a sliver at the bottom", QRect(0, 0, 1920, 1060), std::nullopt},
        {"an area away from the top right", QRect(100, 300, 600, 400), QRect(QPoint(1747, 12), button)},
        {"an area under the top right corner", QRect(1200, 0, 720, 500), QRect(QPoint(1759, 511), button)},
        {"a right-hand column from near the top to the bottom", QRect(1500, 40, 420, 1040), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QRect> place = StopControl::buttonPlace(screen, c.recorded, button);
        EXPECT_EQ(place, c.place);
        if (place) {
            // Whatever the expected spot, a returned place must miss the recorded area and stay
            // fully on the screen.
            EXPECT_FALSE(place->intersects(c.recorded));
            EXPECT_TRUE(screen.contains(*place));
        }
    }
}
