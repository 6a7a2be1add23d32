// Filing into the library: names, folders, free names, failures, and titles
// from recognised text that try to leave the month folder or hide the file.
#include "store_keeping_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;

namespace {

const QString dash = QStringLiteral(" \u2014 ");

} // namespace

TEST_F(KeepingTest, FilingMovesIntoTheMonthFolderUnderADescriptiveName)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    writePng(sources + "/one.png");
    writePng(sources + "/two.png");
    writePng(sources + "/three");
    const qint64 one = insert(db, sources, {.name = "one.png", .ocr = "ab\n  Pricing plans  \nxyz", .appName = "Safari", .trusted = true});
    const qint64 two = insert(db, sources, {.name = "two.png", .date = noon - 60, .ocr = "Pricing plans", .appName = "Safari", .trusted = true});
    const qint64 three = insert(db, sources, {.name = "three", .date = noon - 120, .ocr = "Notes: a/b"});
    store->reload();
    store->file(store->shots());
    ASSERT_TRUE(testing_support::settleWrites(*store));

    const QString month = library + "/2025/2025-03/";
    EXPECT_EQ(shotWithID(*store, one).path, month + "Safari" + dash + "Pricing plans" + dash + "2025-03-14.png");
    EXPECT_EQ(shotWithID(*store, two).path, month + "Safari" + dash + "Pricing plans" + dash + "2025-03-14 2.png");
    EXPECT_EQ(shotWithID(*store, three).path, month + "Notes  a b" + dash + "2025-03-14.png");
    EXPECT_EQ(shotWithID(*store, three).name, "Notes  a b" + dash + "2025-03-14.png");
    for (const Shot &shot : store->shots()) {
        EXPECT_TRUE(shot.filed);
        EXPECT_TRUE(QFile::exists(shot.path));
    }
    EXPECT_FALSE(QFile::exists(sources + "/one.png"));
    EXPECT_EQ(store->status(), "Filed 3 shots into the library");

    // Already filed: nothing happens, the status stays.
    store->setStatus("same");
    store->file(store->shots());
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "same");
}

TEST_F(KeepingTest, FilingKeepsTheNameWhenRenamingIsOffOrNothingIsKnown)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    writePng(sources + "/keep me.png");
    writePng(sources + "/plain.png");
    const qint64 kept = insert(db, sources, {.name = "keep me.png", .ocr = "A long title here"});
    const qint64 plain = insert(db, sources, {.name = "plain.png"});
    store->reload();
    EXPECT_EQ(store->libraryName(shotWithID(*store, plain)), "plain.png");
    store->settings().setRenameOnFile(false);
    store->file({shotWithID(*store, kept)});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(shotWithID(*store, kept).path, library + "/2025/2025-03/keep me.png");
    EXPECT_EQ(store->status(), "Filed 1 shot into the library");
}

TEST_F(KeepingTest, TitlesFromRecognisedTextStayInsideTheMonthFolder)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    struct Case {
        QString ocr;
        QString expectedName;
    } cases[] = {
        {"../../../../etc/passwd", "etc passwd" + dash + "2025-03-14.png"},
        {"....hidden title", "hidden title" + dash + "2025-03-14.png"},
        {"bell\a and \x1b[31mred", "bell and [31mred" + dash + "2025-03-14.png"},
        {QString(300, QChar(0x4e2d)), QString(44, QChar(0x4e2d)) + dash + "2025-03-14.png"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("c%1.png").arg(n++);
        writePng(sources + '/' + name);
        const qint64 id = insert(db, sources, {.name = name, .ocr = c.ocr});
        store->reload();
        store->file({shotWithID(*store, id)});
        ASSERT_TRUE(testing_support::settleWrites(*store));
        const Shot shot = shotWithID(*store, id);
        EXPECT_EQ(shot.path, library + "/2025/2025-03/" + c.expectedName) << c.ocr.toStdString();
        EXPECT_LE(shot.name.toUtf8().size(), 255);
    }
}

TEST_F(KeepingTest, FilingNeverReplacesAFileAndReportsFailures)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    store->settings().setRenameOnFile(false);
    const QString occupant = writeFile(library + "/2025/2025-03/taken.png", "someone else's");
    writePng(sources + "/taken.png");
    const qint64 taken = insert(db, sources, {.name = "taken.png"});
    const qint64 gone = insert(db, sources, {.name = "gone.png"});
    const qint64 secret = insert(db, sources, {.name = "secret.png", .ocr = "password: hunter22", .sensitive = {"Password"}});
    store->reload();

    store->file({shotWithID(*store, gone)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_TRUE(store->status().startsWith("Could not file gone.png: ")) << store->status().toStdString();
    EXPECT_FALSE(shotWithID(*store, gone).filed);
    EXPECT_EQ(shotWithID(*store, gone).path, sources + "/gone.png");

    store->file({shotWithID(*store, secret)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_TRUE(store->status().startsWith("Could not file sensitive screenshot: ")) << store->status().toStdString();

    store->file({shotWithID(*store, taken)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(shotWithID(*store, taken).path, library + "/2025/2025-03/taken 2.png");
    QFile file(occupant);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "someone else's");
}
