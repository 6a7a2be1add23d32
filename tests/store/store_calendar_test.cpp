// Translation in the browser and calendar events.
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

#include "store_actions_fixture.h"

using namespace store_testing;

TEST_F(ActionsTest, TranslateOpensTheTextInTheBrowser)
{
    auto store = makeActionStore();
    Shot shot;
    store->translateText(shot);
    // A shot without recognised text gives only a status and opens no page.
    EXPECT_EQ(store->status(), "No text to translate");
    EXPECT_TRUE(workspace->opened.isEmpty());

    // Longer than the 5000 characters kept in the URL's text item, so the cut can be seen.
    shot.ocr = QString(6000, QLatin1Char('x'));
    store->translateText(shot);
    ASSERT_EQ(workspace->opened.size(), 1);
    const QUrl url = workspace->opened[0];
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("text").size(), 5000);
}

TEST_F(ActionsTest, CalendarEventsAreWrittenAndOpened)
{
    auto store = makeActionStore();
    Shot shot;
    shot.name = "Invoice, March.png";
    store->createCalendarEvent(shot, noon);
    // Two events from one shot at the same time must still land in separate files, or the second
    // would replace the first.
    store->createCalendarEvent(shot, noon);
    EXPECT_EQ(store->status(), "Opened event in Calendar");
    ASSERT_EQ(workspace->opened.size(), 2);
    EXPECT_NE(workspace->opened[0], workspace->opened[1]);

    QFile file(workspace->opened[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The event runs one hour from the given time, written in UTC.
    EXPECT_TRUE(text.contains("\nDTSTART:20250314T120000Z\nDTEND:20250314T130000Z\n"));
    EXPECT_TRUE(text.contains("\nDTSTAMP:20250314T120000Z\n"));
    EXPECT_TRUE(text.contains("\nSUMMARY:Screenshot reminder\n"));
    // The comma in the shot's name is escaped with a backslash, as iCalendar text requires.
    EXPECT_TRUE(text.contains("\nDESCRIPTION:Created from Invoice\\, March.png\n"));
    EXPECT_TRUE(QFileInfo(file.fileName()).absolutePath().startsWith(home.path("cache")));
}

TEST_F(ActionsTest, AnUnwritableCalendarFolderIsReported)
{
    auto store = makeActionStore();
    // A plain file where the event folder should go makes writing the event fail.
    ASSERT_TRUE(testing_support::writeFile(home.path("cache/lumbrix"), "a file where the folder goes"));
    store->createCalendarEvent(Shot(), noon);
    EXPECT_EQ(store->status(), "Could not create calendar event");
    EXPECT_TRUE(workspace->opened.isEmpty());
}
