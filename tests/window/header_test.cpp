/*
 * Checks how the header's subtitle is built and how HeaderView follows the store. header::subtitle
 * joins the shot count, size, text-reading progress and status with a middle dot, and leaves out a
 * part that is zero or empty. HeaderView picks up store changes only after settle() lets the event
 * loop turn.
 */
#include <gtest/gtest.h>

#include "window/header_view.h"
#include "window_fixture.h"

using namespace window_testing;

namespace {

struct SubtitleCase {
    const char *name;
    qsizetype count;
    qint64 bytes;
    int ocrRemaining;
    QString status;
    QString expected;
};

TEST(Subtitle, PartsInOrderAndOnlyWhenPresent)
{
    // In these cases 12000 bytes read as 12 KB and 1200000 as 1.2 MB, so sizes use decimal units;
    // a count of 1 still says "1 shots".
    const SubtitleCase cases[] = {
        {"empty library", 0, 0, 0, "", "0 shots"},
        {"no singular", 1, 0, 0, "", "1 shots"},
        {"zero bytes give no size", 3, 0, 0, "Copied text", "3 shots \u00B7 Copied text"},
        {"size", 2, 12000, 0, "", "2 shots \u00B7 12 KB"},
        {"four parts", 12, 1200000, 4, "Imported 2 files",
         "12 shots \u00B7 1.2 MB \u00B7 reading text\u2026 4 left \u00B7 Imported 2 files"},
        {"reading without size", 5, 0, 1, "", "5 shots \u00B7 reading text\u2026 1 left"},
    };
    for (const SubtitleCase &c : cases)
        EXPECT_EQ(header::subtitle(c.count, c.bytes, c.ocrRemaining, c.status), c.expected) << c.name;
}

class HeaderTest : public WindowTest {};

TEST_F(HeaderTest, ShowsTheFilterTitleAndFollowsTheStoreOncePerTurn)
{
    HeaderView header(*store);
    EXPECT_EQ(header.height(), 46);
    EXPECT_EQ(header.title(), "Inbox");
    EXPECT_EQ(header.subtitle(), "0 shots");

    addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png"}});
    store->setFilter(Filter::all());
    store->setStatus("Done");
    // Nothing is redrawn until the loop turns.
    EXPECT_EQ(header.title(), "Inbox");
    // After one turn of the loop, the title and subtitle both reflect the filter and status set
    // above.
    settle();
    EXPECT_EQ(header.title(), "All Shots");
    EXPECT_EQ(header.subtitle(), "2 shots \u00B7 Done");
}

} // namespace
