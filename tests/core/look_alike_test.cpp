/*
 * Tests look_alike's three comparisons on synthetic screenshots from the support generators.
 * alike() works on the small images made by detail(), sameEverywhere() on full images, and
 * sameWhereTextStands() on the Differences between two Glyphs signatures. Each table pairs two
 * images with the expected answer and checks both argument orders, so every comparison must give
 * the same answer whichever way round the pair is. On failure the message prints the measures
 * behind the decision: unlikeShare, differingTiles, or tile and patch counts. Null images run
 * through all three: detail() returns one for unreadable files, alike() rejects them,
 * differingTiles() gives −1 and differences() marks them not comparable.
 */
#include "core/look_alike.h"

#include <gtest/gtest.h>

#include "support/look_alike_shots.h"
#include "support/temp_home.h"

using namespace testing_support::shots;

namespace {

// One table row: two images and whether the comparison under test should treat them as one shot.
struct Pair {
    const char *name;
    QImage a;
    QImage b;
    bool alike;
};

} // namespace

// Shots whose 64-bit hashes lie within a few bits of one another in real
// libraries: only true copies may be taken for one another.
TEST(LookAlikeTest, PairsTable)
{
    // Each source image is built once and reused across rows; the same object is used for both
    // sides of the self-comparison rows.
    const QImage manDark = terminal(manPage, true);
    const QImage headerDark = terminal(header, true);
    const QImage sessionDark = terminal(session, true);
    const QImage sessionLight = terminal(session, false);
    const QImage logsLight = terminal(logs, false);
    const QImage manLight = terminal(manPage, false);
    const QImage carrierPage = page("Carrier posts record quarter as travel rebounds", carrier, false);
    const QImage councilPage = page("Council extends car-free Sundays to every district", council, false);
    const QImage batteryPage = page("New battery survives ten thousand charges", battery, true);
    const QImage councilPicture = page("Council extends car-free Sundays", council, true);
    const QImage blank = blankPage();
    const QString line = QStringLiteral("Quarterly results are in");
    const QImage onBlue = banner(line, QColor(0x1565c0));

    // The first block holds different shots that must stay apart. The second holds copies made by
    // re-encoding, scaling, drawing a line or cropping, which must be found alike.
    const Pair pairs[] = {
        {"a man page and a header file, dark", manDark, headerDark, false},
        {"a shell session and a header file, dark", sessionDark, headerDark, false},
        {"a man page and a shell session, dark", manDark, sessionDark, false},
        {"a log and a shell session, light", logsLight, sessionLight, false},
        {"a log and a man page, light", logsLight, manLight, false},
        {"the same text light and dark", sessionLight, sessionDark, false},
        {"a light terminal and a dark one of other text", manLight, headerDark, false},
        {"two articles of one site", carrierPage, councilPage, false},
        {"two articles of one site with a picture", batteryPage, councilPicture, false},
        {"an article and the blank page", carrierPage, blank, false},
        {"a light terminal and the blank page", logsLight, blank, false},
        {"a sparse terminal and the blank page", sessionLight, blank, false},
        {"one line on a blue page and on a crimson page", onBlue, banner(line, QColor(0xdc143c)), false},
        {"one line on a green page and on an orange page", banner(line, QColor(0x2e7d32)),
         banner(line, QColor(0xb8561c)), false},

        {"itself", manDark, manDark, true},
        {"the blank page itself", blank, blank, true},
        {"a JPEG copy of a dark terminal", headerDark, jpegCopy(headerDark), true},
        {"a JPEG copy of an article", councilPicture, jpegCopy(councilPicture), true},
        {"a copy at 90%", carrierPage, resizedCopy(carrierPage, 0.9), true},
        {"a dark terminal at 90%", manDark, resizedCopy(manDark, 0.9), true},
        {"a copy at 50%", logsLight, resizedCopy(logsLight, 0.5), true},
        {"a line drawn across an article", batteryPage, markedCopy(batteryPage, false), true},
        {"a line drawn from corner to corner", sessionLight, markedCopy(sessionLight, true), true},
        {"a line drawn across the blank page", blank, markedCopy(blank, true), true},
        {"5 pixels cropped from every edge", councilPage, croppedCopy(councilPage, 5, 5, 5, 5), true},
        {"8 pixels cropped from two edges", batteryPage, croppedCopy(batteryPage, 0, 0, 8, 8), true},
        {"a terminal's border cropped", headerDark, croppedCopy(headerDark, 3, 0, 3, 4), true},
        {"a JPEG copy of a line on a blue page", onBlue, jpegCopy(onBlue), true},
        {"a chat of coloured bubbles at 75% and re-encoded", chatThread(),
         jpegCopy(resizedCopy(chatThread(), 0.75), 80), true},
        {"a settings window re-encoded", settingsWindow(), jpegCopy(settingsWindow(), 80), true},
    };
    for (const Pair &pair : pairs) {
        // Both sides are reduced with detail() before alike(), which compares only these reduced
        // images.
        const QImage a = look_alike::detail(pair.a);
        const QImage b = look_alike::detail(pair.b);
        // On failure, unlikeShare is shown in each order next to the pair's name.
        EXPECT_EQ(look_alike::alike(a, b), pair.alike)
            << pair.name << ": " << look_alike::unlikeShare(a, b) << " / " << look_alike::unlikeShare(b, a);
        EXPECT_EQ(look_alike::alike(b, a), pair.alike) << pair.name << " (the other way)";
    }
}

TEST(LookAlikeTest, DetailOfFiles)
{
    testing_support::TempHome home;
    const QImage shot = terminal(session, true);
    // A PNG and a quality-80 JPEG of the same shot, plus a .png file whose bytes are plain text.
    ASSERT_TRUE(shot.save(home.path("shot.png")));
    ASSERT_TRUE(shot.save(home.path("shot.jpg"), "jpeg", 80));
    ASSERT_TRUE(testing_support::writeFile(home.path("notes.png"), "not an image"));

    const QImage png = look_alike::detail(home.path("shot.png"));
    EXPECT_EQ(png.size(), QSize(256, 160));
    EXPECT_EQ(png.format(), QImage::Format_RGB32);
    // The detail loaded from the JPEG file must be alike the one loaded from the PNG.
    EXPECT_TRUE(look_alike::alike(png, look_alike::detail(home.path("shot.jpg"))));
    // Nothing to compare is never alike, not even with itself.
    for (const char *unreadable : {"notes.png", "missing.png"}) {
        const QImage none = look_alike::detail(home.path(unreadable));
        EXPECT_TRUE(none.isNull()) << unreadable;
        EXPECT_FALSE(look_alike::alike(none, none)) << unreadable;
        EXPECT_FALSE(look_alike::alike(png, none)) << unreadable;
    }
    // A tall narrow capture keeps its shape; transparency shows white.
    QImage clear(20, 600, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Scaling 600 rows to 256 is a factor of about 0.427, so 20 columns become about 8.5, hence at
    // most 9. Column 4, row 100 lies inside and must read white.
    const QImage tall = look_alike::detail(clear);
    EXPECT_EQ(tall.height(), 256);
    EXPECT_LE(tall.width(), 9);
    EXPECT_EQ(tall.pixelColor(4, 100), QColor(Qt::white));
}

// At the scale of the glyphs a copy differs nowhere, however it was made,
// while another seat, digit, figure or message differs in the tiles it
// stands in, though the small pictures take them for one another.
TEST(LookAlikeTest, SameEverywhereTable)
{
    // withClock overlays a time on an image; the rows below change it, the seat or a figure to
    // make near copies.
    const QImage pass = withClock(boardingPass("14A", "B22"), "14:05");
    const QImage receiptShot = receipt("10423", "2026-12-01", "09:41", "16.20");
    const QImage board = dashboard("1,204", "37 min", "3,915");
    const QImage docs = docsPage();
    const Pair pairs[] = {
        {"re-encoded at quality 75", pass, jpegCopy(pass, 75), true},
        {"resized to 80%", pass, resizedCopy(pass, 0.8), true},
        {"resized to 75% and re-encoded", docs, jpegCopy(resizedCopy(docs, 0.75), 80), true},
        {"resized to 90%", board, resizedCopy(board, 0.9), true},
        {"6 pixels cropped off the left", pass, croppedCopy(pass, 6, 0, 0, 0), true},
        {"3 pixels cropped off the bottom", receiptShot, croppedCopy(receiptShot, 0, 0, 0, 3), true},
        {"the same picture", docs, docs, true},

        {"another seat", pass, withClock(boardingPass("27C", "B22"), "14:05"), false},
        {"another time over the clock", pass, withClock(pass, "14:17"), false},
        {"one digit of a receipt's total", receiptShot, receipt("10423", "2026-12-01", "09:41", "16.28"), false},
        {"another figure on a card, resized", board, resizedCopy(dashboard("1,204", "41 min", "3,915"), 0.8), false},
        {"another message, re-encoded", chat("Are you coming to lunch today?"),
         jpegCopy(chat("Are you coming to lunch today!"), 75), false},
    };
    // On failure, differingTiles shows how many tiles made the difference.
    for (const Pair &pair : pairs) {
        EXPECT_EQ(look_alike::sameEverywhere(pair.a, pair.b), pair.alike)
            << pair.name << ": " << look_alike::differingTiles(pair.a, pair.b) << " tiles";
        EXPECT_EQ(look_alike::sameEverywhere(pair.b, pair.a), pair.alike) << pair.name << " (the other way)";
    }
    // −1 rather than a count signals that a null image could not be compared.
    EXPECT_EQ(look_alike::differingTiles(QImage(), pass), -1);
}

namespace {

// The fixed rows of the checklist images. The tests make near copies by rewording one row, ticking
// one or appending one.
const QStringList chores = {"Renew the car insurance",    "Book the train to Lyon",     "Water the plants",
                            "Call the dentist",           "Pay the electricity bill",   "Return the library books",
                            "Order a birthday present",   "Clean out the garage"};

} // namespace

// Whether two shots say the same wherever text stands, compared by the
// signatures made once per shot: a copy does, however it was made (a palette,
// a re-encode, a resize, a pointer over the page's ground, a clock that moved
// on when the readings say so), while a word, a ticked box, a row added or a
// letter of a lone word on a blank page is another shot; so is the same
// line on a page of another colour.
TEST(LookAlikeTest, WhereTextStandsTable)
{
    const QImage list = checklist(chores);
    // Only the first row changes, from "car" to "bike".
    const QStringList otherWord = QStringList(chores).replaceInStrings("car insurance", "bike insurance");
    const QImage clock = withClock(list, "14:05");
    const QImage moma = nearBlank("moma");
    const QString line = QStringLiteral("Quarterly results are in");
    // clockMoved tells sameWhereTextStands that the readings say the clock changed, so a
    // difference over the clock is allowed. The same clock pair with false must differ.
    const struct {
        const char *name;
        QImage a;
        QImage b;
        bool clockMoved;
        bool same;
    } pairs[] = {
        {"an 8-bit palette copy", list, paletteCopy(list), false, true},
        {"re-encoded at quality 60", list, jpegCopy(list, 60), false, true},
        {"resized to 120%", list, resizedCopy(list, 1.2), false, true},
        {"a pointer over the page's ground", list, pointerCopy(list, QPoint(420, 200)), false, true},
        {"another time over the clock, read", clock, withClock(list, "14:17"), true, true},
        {"a lone word re-encoded", moma, jpegCopy(moma, 60), false, true},

        {"another word in a row", list, checklist(otherWord), false, false},
        {"another word in a row, resized to 120%", list, resizedCopy(checklist(otherWord), 1.2), false, false},
        {"one box ticked", list, checklist(chores, {3}), false, false},
        {"a row added", list, checklist(chores + QStringList{"Ask Sam about the weekend"}).copy(list.rect()), false,
         false},
        {"another time over the clock, not read", clock, withClock(list, "14:17"), false, false},
        {"another time and a box ticked", clock, withClock(checklist(chores, {3}), "14:17"), true, false},
        {"a lone word, one letter other", moma, nearBlank("foma"), false, false},
        {"one line on a blue page and on a crimson page", banner(line, QColor(0x1565c0)),
         banner(line, QColor(0xdc143c)), false, false},
    };
    for (const auto &pair : pairs) {
        // Signatures are built once per image and reused for both orders and for the
        // early-stopping call.
        const look_alike::Glyphs a(pair.a);
        const look_alike::Glyphs b(pair.b);
        const look_alike::Differences found = look_alike::differences(a, b);
        EXPECT_EQ(look_alike::sameWhereTextStands(found, pair.clockMoved), pair.same)
            << pair.name << ": " << found.tiles << " tiles in " << found.patches.size() << " patches";
        EXPECT_EQ(look_alike::sameWhereTextStands(look_alike::differences(b, a), pair.clockMoved), pair.same)
            << pair.name << " (the other way)";
        // Stopped as soon as the answer is known, it is the same.
        EXPECT_EQ(look_alike::sameWhereTextStands(look_alike::differences(a, b, true), pair.clockMoved), pair.same)
            << pair.name << " (stopped early)";
    }
    // A near-blank page's signature holds little more than its word.
    EXPECT_LT(look_alike::Glyphs(moma).bytes(), look_alike::Glyphs(list).bytes() / 4);
    // A null image's signature yields Differences marked not comparable, instead of a tile count
    // to judge.
    EXPECT_FALSE(look_alike::differences(look_alike::Glyphs(QImage()), look_alike::Glyphs(list)).comparable);
}
