/*
 * Tests the text that Shot derives for display and the time helpers beside it. The cases cover
 * capture-type labels and symbols, the pixel-size line, the OCR headline and title guess, equality
 * and hashing, TextBlock comparison after normalising rectangles, relative day headings and
 * time-stamp round trips. The two helpers build default shots that differ only in the field under
 * test.
 */
#include "core/shot.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

Shot withType(const QString &type)
{
    Shot s;
    s.captureType = type;
    return s;
}

Shot withOcr(const QString &text)
{
    Shot s;
    s.ocr = text;
    return s;
}

} // namespace

TEST(ShotTest, CaptureTypeLabelsAndSymbolsAreCaseSensitive)
{
    struct Row { const char *type, *label, *symbol; };
    // The capitalised and the empty type both fall back to the generic image label and symbol, so
    // type matching is exact, not case-folded.
    const Row rows[] = {
        {"selection", "Selection", "rectangle.dashed"},
        {"window", "Window", "macwindow"},
        {"display", "Full Screen", "display"},
        {"Selection", "Image", "photo"},
        {"", "Image", "photo"},
    };
    for (const Row &row : rows) {
        const Shot s = withType(QString::fromUtf8(row.type));
        EXPECT_EQ(s.captureTypeLabel(), QString::fromUtf8(row.label)) << row.type;
        EXPECT_EQ(s.symbol(), QString::fromUtf8(row.symbol)) << row.type;
    }
}

TEST(ShotTest, PixelLineNeedsBothSides)
{
    Shot s;
    s.width = 1440;
    s.height = 900;
    // The separator is the multiplication sign U+00D7, with a space on each side.
    EXPECT_EQ(s.pixels(), QString::fromUtf8("1440 \u00D7 900"));
    // With one side zero the result is a null string, not merely an empty one, even though the
    // other side is set.
    s.height = 0;
    s.width = 1200;
    EXPECT_TRUE(s.pixels().isNull());
}

TEST(ShotTest, HeadlineAndTitleGuess)
{
    struct Row { const char *ocr, *headline, *title; };
    // The rows show that the title guess is the longest of the first eight non-blank lines,
    // counted in user-perceived characters, with an earlier line winning a tie. They also show
    // that CR LF and U+2028 both end a line.
    const Row rows[] = {
        {"\n  \n\t\n", "", ""},
        {"ab\n  Hello world  \nxyz", "ab", "Hello world"},
        {"One two\nThree four five\nSix seven eight", "One two", "Three four five"},
        {"a\r\n\r\nbcde\u2028fg", "a", "bcde"},
        // Ten candidates, the ninth longest: only the first eight count.
        {"aaaa\nbbbbb\ncccc\ndddd\neeee\nffff\ngggg\nhhhh\niiiiiiiiiiiiiiii\njjjj", "aaaa", "bbbbb"},
        // A combining mark makes one user-perceived character: "e\u0301" is one.
        {"abe\u0301\nxyzw", "abe\u0301", "xyzw"},
    };
    for (const Row &row : rows) {
        const Shot s = withOcr(QString::fromUtf8(row.ocr));
        EXPECT_EQ(s.ocrHeadline(), QString::fromUtf8(row.headline)) << row.ocr;
        EXPECT_EQ(s.titleGuess(), QString::fromUtf8(row.title)) << row.ocr;
    }
}

TEST(ShotTest, EqualityAndHashCoverEveryField)
{
    Shot a;
    a.id = 3;
    a.tags = {"x", "y"};
    Shot b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // A flag that no display text uses still breaks equality, so the comparison takes in every
    // field.
    b.appAttributionTrusted = true;
    EXPECT_NE(a, b);
    b = a;
    // A single tag "x,y" against the tags "x" and "y": joining tags with commas could not tell
    // these apart, so they must be compared as a list.
    b.tags = {"x,y"};
    EXPECT_NE(a, b);
}

TEST(ShotTest, TextBlocksCompareInStandardForm)
{
    // A negative width is normalised: x 0.5 with width -0.25 covers 0.25 to 0.5, the same
    // rectangle as b.
    const TextBlock a{"hi", QRectF(0.5, 0.5, -0.25, 0.1)};
    const TextBlock b{"hi", QRectF(0.25, 0.5, 0.25, 0.1)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // -0.0 and 0.0 compare equal as doubles but differ in their bits, so equal hashes show the raw
    // bits are not what is hashed.
    const TextBlock z1{"z", QRectF(-0.0, 0, 1, 1)};
    const TextBlock z2{"z", QRectF(0.0, 0, 1, 1)};
    EXPECT_EQ(z1, z2);
    EXPECT_EQ(qHash(z1), qHash(z2));
}

TEST(ShotTest, RelativeDayHeadings)
{
    // This is 15:00 on a Wednesday in local time; headings follow calendar days, not elapsed
    // hours, so one second after midnight is still today.
    const QDateTime now(QDate(2026, 3, 4), QTime(15, 0), Qt::LocalTime);
    auto at = [](QDate d, QTime t) { return timeStampOf(QDateTime(d, t, Qt::LocalTime)); };
    EXPECT_EQ(relativeDay(at(QDate(2026, 3, 4), QTime(0, 0, 1)), now), "Today");
    EXPECT_EQ(relativeDay(at(QDate(2026, 3, 3), QTime(23, 59)), now), "Yesterday");
    // Two days back gives the weekday and date; a date in another year gives the date with its
    // year instead.
    EXPECT_EQ(relativeDay(at(QDate(2026, 3, 2), QTime(12, 0)), now), "Monday, Mar 2");
    EXPECT_EQ(relativeDay(at(QDate(2024, 3, 2), QTime(12, 0)), now), "Mar 2, 2024");
    const QDateTime newYear(QDate(2027, 1, 1), QTime(9, 0), Qt::LocalTime);
    // Yesterday across a year boundary, which a comparison of day-of-year numbers alone would
    // miss.
    EXPECT_EQ(relativeDay(at(QDate(2026, 12, 31), QTime(22, 0)), newYear), "Yesterday");
}

TEST(ShotTest, TimeStampsRoundTrip)
{
    // The fraction .125 is exact in binary, so exact equality holds as long as milliseconds
    // survive the conversion both ways.
    const TimeStamp t = 1765000000.125;
    EXPECT_EQ(timeStampOf(dateTimeOf(t)), t);
}
