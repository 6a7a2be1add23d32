// Filing into the library: names, folders, free names, failures, and titles
// from recognised text that try to leave the month folder or hide the file.
#include "store_keeping_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;

namespace {

// The separator between parts of a filed name: an em dash with a space on each side.
const QString dash = QStringLiteral(" \u2014 ");

} // namespace

TEST_F(KeepingTest, FilingMovesIntoTheMonthFolderUnderADescriptiveName)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    writePng(sources + "/one.png");
    writePng(sources + "/two.png");
    writePng(sources + "/three");
    // Only a trusted app name appears in the filed name; three has none, so its name starts with
    // its title.
    const qint64 one = insert(db, sources, {.name = "one.png", .ocr = "ab\n  Pricing plans  \nxyz", .appName = "Safari", .trusted = true});
    const qint64 two = insert(db, sources, {.name = "two.png", .date = noon - 60, .ocr = "Pricing plans", .appName = "Safari", .trusted = true});
    const qint64 three = insert(db, sources, {.name = "three", .date = noon - 120, .ocr = "Notes: a/b"});
    store->reload();
    store->file(store->shots());
    ASSERT_TRUE(testing_support::settleWrites(*store));

    // The year and month folders, like the date in each name, come from the fixture's time, which
    // the paths show falls on 2025-03-14.
    const QString month = library + "/2025/2025-03/";
    EXPECT_EQ(shotWithID(*store, one).path, month + "Safari" + dash + "Pricing plans" + dash + "2025-03-14.png");
    // Same app, title and day as one, so two takes the first free name with " 2".
    EXPECT_EQ(shotWithID(*store, two).path, month + "Safari" + dash + "Pricing plans" + dash + "2025-03-14 2.png");
    // "Notes: a/b" loses the colon and slash, each replaced by a space, hence two spaces after
    // "Notes". The extensionless "three" gains ".png".
    EXPECT_EQ(shotWithID(*store, three).path, month + "Notes  a b" + dash + "2025-03-14.png");
    EXPECT_EQ(shotWithID(*store, three).name, "Notes  a b" + dash + "2025-03-14.png");
    for (const Shot &shot : store->shots()) {
        EXPECT_TRUE(shot.filed);
        EXPECT_TRUE(QFile::exists(shot.path));
    }
    // The source is gone: filing moves the file rather than copying it.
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
    // libraryName gives the name filing would choose; with no text and no app, plain keeps its own
    // name.
    EXPECT_EQ(store->libraryName(shotWithID(*store, plain)), "plain.png");
    // With renaming off, the recognised text is ignored and the file keeps "keep me.png".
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
        // Each case is inserted into the catalogue directly, so the store must reload before it
        // can file it.
        store->reload();
        store->file({shotWithID(*store, id)});
        ASSERT_TRUE(testing_support::settleWrites(*store));
        const Shot shot = shotWithID(*store, id);
        EXPECT_EQ(shot.path, library + "/2025/2025-03/" + c.expectedName) << c.ocr.toStdString();
        // Whatever the input, the final name stays within 255 UTF-8 bytes.
        EXPECT_LE(shot.name.toUtf8().size(), 255);
    }
}

TEST_F(KeepingTest, ASensitiveShotIsNeverNamedAfterItsText)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    const QString bearer = QStringLiteral("Bearer eyJhbGci0iJIUZIINiIsInR5cCI6IkpXVCI9.\nAuthorization header");
    struct Case {
        const char *what;
        Spec spec;
        bool protect;
        QString expectedName;
    } cases[] = {
        {"a token, in an application",
         {.name = "s0.png", .ocr = bearer, .sensitive = {"Token"}, .appName = "Safari", .trusted = true},
         true, "Safari" + dash + "2025-03-14.png"},
        {"a token, shown because protection is off",
         {.name = "s1.png", .ocr = bearer, .sensitive = {"Token"}, .appName = "Terminal", .trusted = true},
         false, "Terminal" + dash + "2025-03-14.png"},
        {"a password, no application: the name it has",
         {.name = "s2.png", .ocr = "password: hunter22hunter", .sensitive = {"Password"}}, true, "s2.png"},
        {"the same text without kinds still titles the name",
         {.name = "s3.png", .ocr = "Pricing plans", .appName = "Safari", .trusted = true},
         true, "Safari" + dash + "Pricing plans" + dash + "2025-03-14.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store->settings().setProtectSensitive(c.protect);
        writePng(sources + '/' + c.spec.name);
        const qint64 id = insert(db, sources, c.spec);
        store->reload();
        EXPECT_EQ(store->libraryName(shotWithID(*store, id)), c.expectedName);
        store->file({shotWithID(*store, id)});
        ASSERT_TRUE(testing_support::settleWrites(*store));
        // Comparing as std::string prints both paths readably when the check fails.
        EXPECT_EQ(shotWithID(*store, id).path.toStdString(), (library + "/2025/2025-03/" + c.expectedName).toStdString());
    }
}

TEST_F(KeepingTest, FilingNeverReplacesAFileAndReportsFailures)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    // Renaming off makes taken.png aim at exactly the name the occupant already holds.
    store->settings().setRenameOnFile(false);
    const QString occupant = writeFile(library + "/2025/2025-03/taken.png", "someone else's");
    writePng(sources + "/taken.png");
    const qint64 taken = insert(db, sources, {.name = "taken.png"});
    // gone.png and secret.png have no file written, so filing either of them fails.
    const qint64 gone = insert(db, sources, {.name = "gone.png"});
    const qint64 secret = insert(db, sources, {.name = "secret.png", .ocr = "password: hunter22", .sensitive = {"Password"}});
    store->reload();

    store->file({shotWithID(*store, gone)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    // A failed filing leaves the row unfiled and at its source path.
    EXPECT_TRUE(store->status().startsWith("Could not file gone.png: ")) << store->status().toStdString();
    EXPECT_FALSE(shotWithID(*store, gone).filed);
    EXPECT_EQ(shotWithID(*store, gone).path, sources + "/gone.png");

    store->file({shotWithID(*store, secret)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    // The failure message for a sensitive shot says "sensitive screenshot" instead of giving its
    // file name.
    EXPECT_TRUE(store->status().startsWith("Could not file sensitive screenshot: ")) << store->status().toStdString();

    store->file({shotWithID(*store, taken)});

    ASSERT_TRUE(testing_support::settleWrites(*store));
    // The occupant blocks "taken.png", so the shot moves to "taken 2.png" and the occupant's
    // content is left as it was.
    EXPECT_EQ(shotWithID(*store, taken).path, library + "/2025/2025-03/taken 2.png");
    QFile file(occupant);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "someone else's");
}

// One asked to file three is told of the one that stayed, not only of the two
// that moved.
TEST_F(KeepingTest, FilingTellsWhatCouldNotBeFiledBesideWhatWas)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    store->settings().setRenameOnFile(false);
    struct Case {
        int present;
        int missing;
        QString status;
    } cases[] = {
        {2, 1, "Filed 2 shots into the library · could not file 1: No such file or directory"},
        {1, 2, "Filed 1 shot into the library · could not file 2: No such file or directory"},
        {0, 2, "Could not file 2 shots: No such file or directory"},
        {0, 1, "Could not file c3-gone0.png: No such file or directory"},
        {3, 0, "Filed 3 shots into the library"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        const QString prefix = QStringLiteral("c%1-").arg(n++);
        QList<qint64> ids;
        // A missing file between two that move: the failure is not the last word.
        for (int i = 0; i < c.present + c.missing; ++i) {
            // With nothing present, every file is missing; otherwise files 1 to missing are. For
            // {2, 1} that gives here0, gone1, here2, so a success follows the failure.
            const bool missing = c.present == 0 || (i >= 1 && i <= c.missing);
            // The case prefix keeps each case's names apart, which is why the lone missing file is
            // reported as "c3-gone0.png".
            const QString name = prefix + (missing ? QStringLiteral("gone%1.png").arg(i) : QStringLiteral("here%1.png").arg(i));
            if (!missing)
                writePng(sources + '/' + name);
            ids << insert(db, sources, {.name = name});
        }
        store->reload();
        QList<Shot> shots;
        for (const qint64 id : ids)
            shots << shotWithID(*store, id);
        // Clearing the status means any text after filing came from this batch alone.
        store->setStatus({});
        store->file(shots);
        ASSERT_TRUE(testing_support::settleWrites(*store));
        EXPECT_EQ(store->status(), c.status);
        for (const qint64 id : ids) {
            const Shot shot = shotWithID(*store, id);
            // A shot must be filed exactly when its file was written, the "here" names.
            EXPECT_EQ(shot.filed, shot.name.contains("here")) << shot.name.toStdString();
        }
    }
}

// A second click on File before the first filing ended, or the other
// process filing the same shots: each is filed once and nothing failed.
TEST_F(KeepingTest, FilingTheSameShotsTwiceInQuickSuccessionIsNoFailure)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    for (int i = 0; i < 20; ++i) {
        // Two-digit numbers give s00 to s19.
        const QString name = QStringLiteral("s%1.png").arg(i, 2, 10, QLatin1Char('0'));
        writePng(sources + '/' + name);
        insert(db, sources, {.name = name, .ocr = "Quarterly numbers"});
    }
    store->reload();
    const QList<Shot> shots = store->shots();
    // The second call starts before the first has settled, with the same unfiled copies.
    store->file(shots);
    store->file(shots);
    ASSERT_TRUE(testing_support::settleWrites(*store));

    // A single report of all 20, with no failure for the shots the first call had already moved.
    EXPECT_EQ(store->status(), "Filed 20 shots into the library");
    for (const Shot &shot : store->shots()) {
        EXPECT_TRUE(shot.filed) << shot.name.toStdString();
        EXPECT_TRUE(QFile::exists(shot.path)) << shot.path.toStdString();
    }
    // Exactly 20 files: none lost and none filed twice; the sources folder is left empty.
    EXPECT_EQ(QDir(library + "/2025/2025-03").entryList(QDir::Files).size(), 20);
    EXPECT_TRUE(QDir(sources).entryList(QDir::Files).isEmpty());
}
