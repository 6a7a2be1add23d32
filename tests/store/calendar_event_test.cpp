/*
 * Checks the calendar_event functions end to end. text() is checked for the exact calendar text it
 * builds, with its escaping and one-hour event, and for what untrusted titles and file names may
 * put into it. utcStamp() is checked for its conversion of zoned times to UTC stamps. write() is
 * checked for the private files and folders it leaves under the cache. The file tests run inside a
 * TempHome, so the cache folder they inspect lies under a throwaway home.
 */
#include "store/calendar_event.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_home.h"

using testing_support::TempHome;

namespace {

// Builds every time in UTC, so the expected stamps do not depend on the machine's own time zone.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Uses lstat rather than stat, so a symbolic link reports its own mode and not its target's. The
// 07777 mask keeps the permission and special bits only. Gives -1 when the path does not exist.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A fixed identifier makes the UID line predictable: text() writes it in upper case without
// braces, followed by a domain.
const QUuid kUid("{0f8fad5b-d9cb-469f-a165-70867728950e}");

} // namespace

TEST(CalendarEventTest, TheCalendarTextLineByLine)
{
    // The start is 14 March 09:00 and the stamp is 1 March 12:30. DTEND comes out one hour after
    // the start, at 10:00. The comma in the file name is escaped as a backslash followed by the
    // comma.
    const QString text = calendar_event::text("Dentist", "Shot, 1.png", utc(2025, 3, 14, 9, 0),
                                              utc(2025, 3, 1, 12, 30), kUid);
    const QStringList expected{
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Lumbrix//Screenshot Event//EN",
        "BEGIN:VEVENT",
        "UID:0F8FAD5B-D9CB-469F-A165-70867728950E@lumbrix.local",
        "DTSTAMP:20250301T123000Z",
        "DTSTART:20250314T090000Z",
        "DTEND:20250314T100000Z",
        "SUMMARY:Dentist",
        "DESCRIPTION:Created from Shot\\, 1.png",
        "END:VEVENT",
        "END:VCALENDAR",
    };
    // Lines are joined by a bare LF, with no CR and no newline after the last line.
    EXPECT_EQ(text, expected.join('\n'));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_FALSE(text.endsWith('\n'));
}

TEST(CalendarEventTest, SummaryAndDescriptionCannotAddLines)
{
    struct Row { QString title, fileName, summary, description; };
    // An empty title falls back to "Screenshot reminder". A line break in the title becomes a
    // space, while one in the file name becomes the escaped two-character text \n. Semicolons and
    // backslashes are escaped, BEL is dropped, and U+2028 is written as \n.
    const Row rows[] = {
        {"", "a.png", "Screenshot reminder", "Created from a.png"},
        {"a, b", "a.png", "a\\, b", "Created from a.png"},
        {"two\nlines", "x.png", "two lines", "Created from x.png"},
        {"crlf\r\nend", "x.png", "crlf end", "Created from x.png"},
        {"semi;colon\\back", "x.png", "semi\\;colon\\\\back", "Created from x.png"},
        {"t", "evil\nEND:VEVENT\nBEGIN:VEVENT.png", "t", "Created from evil\\nEND:VEVENT\\nBEGIN:VEVENT.png"},
        {"t", QString("bell\x07\u2028x.png"), "t", "Created from bell\\nx.png"},
    };
    for (const Row &row : rows) {
        const QStringList lines = calendar_event::text(row.title, row.fileName, utc(2025, 1, 1, 0, 0),
                                                       utc(2025, 1, 1, 0, 0), kUid)
                                      .split('\n');
        // Twelve lines prove that no row managed to inject an extra property or component.
        ASSERT_EQ(lines.size(), 12) << row.fileName.toStdString();
        EXPECT_EQ(lines[8], "SUMMARY:" + row.summary) << row.title.toStdString();
        EXPECT_EQ(lines[9], "DESCRIPTION:" + row.description) << row.fileName.toStdString();
    }
}

TEST(CalendarEventTest, LocalStartTimesAreWrittenInUtc)
{
    // Berlin is still on UTC+1 on 14 March, so 10:00 local becomes 09:00Z.
    const QDateTime berlin(QDate(2025, 3, 14), QTime(10, 0), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(calendar_event::utcStamp(berlin), "20250314T090000Z");
    // The offset is -3600 seconds (UTC-1), so 23:30 on 31 December becomes 00:30 the next day,
    // crossing into the next year.
    const QDateTime offset(QDate(2025, 12, 31), QTime(23, 30), QTimeZone(-3600));
    EXPECT_EQ(calendar_event::utcStamp(offset), "20260101T003000Z");
}

TEST(CalendarEventTest, FilesAreWrittenPrivatelyUnderTheCacheFolder)
{
    TempHome home;
    const QString first = calendar_event::write("one");
    const QString second = calendar_event::write("two");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // Two writes in a row get distinct file names, so the second does not overwrite the first.
    EXPECT_NE(first, second);

    const QString folder = home.path("cache/lumbrix/events");
    EXPECT_EQ(QFileInfo(first).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("Lumbrix Event "));
    EXPECT_TRUE(first.endsWith(".ics"));
    // Both the events folder and its parent are owner-only, and so is the file itself.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(home.path("cache/lumbrix")), 0700);
    EXPECT_EQ(modeOf(first), 0600);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one");
    // Exactly two entries, hidden ones included, show that whatever write() used on the way has
    // been removed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary files left";
}

TEST(CalendarEventTest, AnOpenFolderIsMadePrivateAndALinkIsRefused)
{
    TempHome home;
    QDir().mkpath(home.path("cache/lumbrix/events"));
    ::chmod(QFile::encodeName(home.path("cache/lumbrix/events")).constData(), 0777);
    // A folder that already exists with mode 0777 is tightened to 0700 and used, not refused.
    EXPECT_FALSE(calendar_event::write("x").isEmpty());
    EXPECT_EQ(modeOf(home.path("cache/lumbrix/events")), 0700);

    QDir(home.path("cache/lumbrix/events")).removeRecursively();
    QDir().mkpath(home.path("elsewhere"));
    // With the events folder replaced by a link to another folder, write() fails with an empty
    // result, and nothing is written through the link.
    ASSERT_TRUE(QFile::link(home.path("elsewhere"), home.path("cache/lumbrix/events")));
    EXPECT_TRUE(calendar_event::write("x").isEmpty());
    EXPECT_TRUE(QDir(home.path("elsewhere")).isEmpty());
}
