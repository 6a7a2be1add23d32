/*
 * Tests Database, the SQLite catalogue of shots. It covers creating the schema and upgrading older
 * files, file permissions, refusing files that are not a catalogue or are damaged, how stored
 * values decode, keeping the full-text table shots_fts in step with shots, reads that are ordered,
 * limited or split across helper connections, removal and the ignore list, misses, the data
 * version, read-only readers, waiting on another writer's lock, and error logging. The
 * DatabaseTest fixture opens a fresh catalogue in a temporary home for each test. It also routes
 * Qt messages into g_log so tests can assert exactly what was logged. RawConnection is a second,
 * plain sqlite3 connection that changes or inspects the file outside Database, as another process
 * would.
 */
#include "core/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "core/thumbnail_files.h"
#include "support/temp_home.h"

#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Log lines written while a test runs; reads that log from several threads
// write to it at once.
QStringList g_log;
std::mutex g_logMutex;

// Installed as the Qt message handler in SetUp. It keeps only the message text, so tests compare
// whole log lines without type or context.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const std::lock_guard lock(g_logMutex);
    g_log.append(message);
}

// A second connection to the catalogue file, as the other process holds one.
class RawConnection {
public:
    // The flags make SQLite create the file when it is absent. The helpers test relies on this to
    // make other.sqlite.
    explicit RawConnection(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
    }
    // Closing in the destructor lets temporaries such as RawConnection(path).rows(...) open and
    // close a connection within one expression.
    ~RawConnection() { sqlite3_close(m_db); }

    bool exec(const QString &sql)
    {
        // sqlite3_exec runs every semicolon-separated statement in the text. This returns true
        // only if all of them succeeded, which is how the multi-statement DELETE and BEGIN…COMMIT
        // scripts are checked.
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // The rows of a query, each row's columns joined with "|".
    QStringList rows(const QString &sql)
    {
        QStringList result;
        sqlite3_stmt *stmt = nullptr;
        // Only the first statement is prepared. A failure returns a single "<error>" row, so a
        // comparison against expected rows fails instead of matching an empty list.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {QStringLiteral("<error>")};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                // SQL NULL is shown as the text "NULL". kAllColumns relies on this for columns
                // that have no default, such as "id|NULL".
                columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // Returns the first row of the query, or a null QString when the query yields no rows.
    QString value(const QString &sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

private:
    sqlite3 *m_db = nullptr;
};

// Fills only the fields a scan provides. The half-second in the default date and the 60.25-second
// offset for added check that fractions survive the REAL columns.
Shot sampleShot(const QString &path, TimeStamp date = 1700000000.5)
{
    Shot s;
    s.path = path;
    s.name = QFileInfo(path).fileName();
    s.date = date;
    s.added = date + 60.25;
    s.bytes = 123456;
    s.width = 1440;
    s.height = 900;
    s.appName = QStringLiteral("Safari");
    s.captureType = QStringLiteral("window");
    s.tags = {QStringLiteral("work"), QStringLiteral("receipts")};
    s.bundleID = QStringLiteral("com.apple.Safari");
    return s;
}

class DatabaseTest : public ::testing::Test {
protected:
    // The log is cleared and the previous handler kept, so TearDown can restore it. Because the
    // ASSERT is inside SetUp, a failed open ends the test before its body runs.
    void SetUp() override
    {
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(recordMessage);
        path = home.path(QStringLiteral("data/Lumbrix/lumbrix.sqlite"));
        db = Database::open(path);
        ASSERT_TRUE(db);
    }
    // Restoring the handler keeps later tests and GoogleTest's own output away from g_log.
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    // Lists every schema entry sorted by name with its SQL text. Comparing two calls shows whether
    // reopening changed any definition.
    QStringList schema()
    {
        return RawConnection(path).rows(QStringLiteral("SELECT type, name, sql FROM sqlite_schema ORDER BY name"));
    }

    // Lists the name and default of each column of shots, in table order.
    QStringList columns()
    {
        return RawConnection(path).rows(QStringLiteral("SELECT name, dflt_value FROM pragma_table_info('shots')"));
    }

    testing_support::TempHome home;
    QString path;
    std::unique_ptr<Database> db;

private:
    QtMessageHandler m_previousHandler = nullptr;
};

const QStringList kAllColumns = {
    "id|NULL", "path|NULL", "name|NULL", "date|NULL", "added|NULL", "bytes|0", "width|0", "height|0",
    "appName|''", "captureType|''", "filed|0", "ocr|''", "ocrDone|0", "note|''", "tags|''", "favorite|0",
    "sensitive|''", "phash|0", "barcodes|''", "codesDone|0", "bundleID|''", "shownName|''",
    "appAttributionTrusted|0", "modified|0",
};

} // namespace

// WAL mode is read through a separate connection. The file itself must carry it, not just
// Database's own connection.
TEST_F(DatabaseTest, FreshCatalogueHasTheWholeSchemaAndReopeningChangesNothing)
{
    EXPECT_EQ(columns(), kAllColumns);
    const QStringList before = schema();
    QStringList names;
    for (const QString &row : before)
        names.append(row.section(QLatin1Char('|'), 0, 1));
    for (const char *expected : {"table|shots", "table|shots_fts", "table|ignored", "index|shots_date",
                                 "index|shots_filed"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_EQ(RawConnection(path).value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));

    // The first Database is closed before reopening. The schema text and the column list must then
    // come out identical, which shows reopening alters nothing.
    db.reset();
    db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(schema(), before);
    EXPECT_EQ(columns(), kAllColumns);
}

TEST_F(DatabaseTest, CatalogueFolderAndFilesAreTheOwnersOnly)
{
    // A row is inserted first so that the -wal and -shm companion files exist before their modes
    // are checked.
    ASSERT_NE(db->insert(sampleShot(QStringLiteral("/shots/a.png"))), 0);
    // st_mode is masked with 07777 so only the permission bits are compared. A failed stat gives
    // -1, so a missing file fails the check too.
    auto mode = [](const QString &file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(QFileInfo(path).path()), 0700);
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        EXPECT_EQ(mode(file), 0600) << file.toStdString();
}

// The legacy table has only the first sixteen columns and one row with id 7. After open, the
// columns must equal kAllColumns, old values must read back unchanged, and every added column must
// read its default. pendingCodes finds the old row because the added flag for codes defaults to 0.
TEST(DatabaseOpenTest, LegacyCatalogueGainsTheSevenColumnsWithDefaults)
{
    testing_support::TempHome home;
    const QString path = home.path(QStringLiteral("legacy/lumbrix.sqlite"));
    QDir().mkpath(QFileInfo(path).path());
    {
        RawConnection legacy(path);
        ASSERT_TRUE(legacy.exec(QStringLiteral(
            "CREATE TABLE shots (id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, name TEXT NOT NULL,"
            " date REAL NOT NULL, added REAL NOT NULL, bytes INTEGER NOT NULL DEFAULT 0,"
            " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
            " appName TEXT NOT NULL DEFAULT '', captureType TEXT NOT NULL DEFAULT '',"
            " filed INTEGER NOT NULL DEFAULT 0, ocr TEXT NOT NULL DEFAULT '', ocrDone INTEGER NOT NULL DEFAULT 0,"
            " note TEXT NOT NULL DEFAULT '', tags TEXT NOT NULL DEFAULT '', favorite INTEGER NOT NULL DEFAULT 0);"
            "INSERT INTO shots (id, path, name, date, added, ocr, ocrDone, tags, favorite)"
            " VALUES (7, '/old/a.png', 'a.png', 1600000000.25, 1600000100, 'old text', 1, 'x,y', 1);")));
    }
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(RawConnection(path).rows(QStringLiteral("SELECT name, dflt_value FROM pragma_table_info('shots')")),
              kAllColumns);
    const std::optional<Shot> old = db->shot(7);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->path, QStringLiteral("/old/a.png"));
    EXPECT_EQ(old->date, 1600000000.25);
    EXPECT_EQ(old->ocr, QStringLiteral("old text"));
    EXPECT_TRUE(old->ocrDone);
    EXPECT_EQ(old->tags, QStringList({"x", "y"}));
    EXPECT_TRUE(old->favorite);
    EXPECT_TRUE(old->sensitive.isEmpty());
    EXPECT_TRUE(old->barcodes.isEmpty());
    EXPECT_EQ(old->phash, 0);
    EXPECT_EQ(old->bundleID, QString());
    EXPECT_EQ(old->shownName, QString());
    EXPECT_FALSE(old->appAttributionTrusted);
    EXPECT_EQ(db->pendingCodes(10).size(), 1);
}

// Dropping the misses table recreates a catalogue from before misses were kept. A reader must cope
// with the missing table and return no misses without failing. A full open then gives the table
// back, and the existing shot stays.
TEST(DatabaseOpenTest, AnOlderCatalogueGainsTheTableOfMissesAndKeepsItsRows)
{
    testing_support::TempHome home;
    const QString path = home.path(QStringLiteral("older/lumbrix.sqlite"));
    {
        auto made = Database::open(path);
        ASSERT_TRUE(made);
        ASSERT_NE(made->insert(sampleShot(QStringLiteral("/shots/a.png"))), 0);
    }
    // As a catalogue written before misses were kept looks.
    ASSERT_TRUE(RawConnection(path).exec(QStringLiteral("DROP TABLE misses")));

    // A reader of the older file finds no misses, and no error stops it.
    {
        auto reader = Database::openReader(path);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->misses().isEmpty());
        EXPECT_EQ(reader->allShots().size(), 1);
    }
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->allShots().size(), 1);
    // The paths include a space and a non-ASCII letter, and one time has a fraction, so the values
    // round-trip exactly.
    const QHash<qint64, Database::Miss> misses{{4, {QStringLiteral("/shots/gone.png"), 1741953600.5}},
                                               {9, {QStringLiteral("/shots/b é.png"), 1741953610}}};
    EXPECT_TRUE(db->setMisses(misses));
    EXPECT_EQ(db->misses(), misses);
    // Seen by the other process's connection, and replaced whole.
    auto other = Database::openWriter(path);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->misses(), misses);
    // setMisses replaces the whole set rather than merging. After the other writer stores only id
    // 9, the first connection lists only 9, and an empty set clears everything.
    EXPECT_TRUE(other->setMisses({{9, misses.value(9)}}));
    EXPECT_EQ(db->misses().keys(), QList<qint64>{9});
    EXPECT_TRUE(db->setMisses({}));
    EXPECT_TRUE(other->misses().isEmpty());
}

// A PNG, a text file and a directory are each refused with domain "Lumbrix", code 1 and the path
// in the message. A catalogue path under a regular file fails earlier, when its folder is made,
// and reports POSIX ENOTDIR. Where the path can be read as a file, its bytes are kept so the test
// can show the refusal wrote nothing.
TEST(DatabaseOpenTest, RefusesWhatCannotBeACatalogue)
{
    testing_support::TempHome home;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = home.path(QStringLiteral("files/picture.png"));
    QDir().mkpath(QFileInfo(png).path());
    ASSERT_TRUE(image.save(png));
    const QString text = home.path(QStringLiteral("files/notes.txt"));
    ASSERT_TRUE(testing_support::writeFile(text, "hello, not a database\n"));
    ASSERT_TRUE(testing_support::writeFile(home.path(QStringLiteral("files/plain")), "x"));

    struct Row {
        QString path;
        QString domain;
        int code;
        QString message;
    };
    const QString underFile = home.path(QStringLiteral("files/plain/Lumbrix/lumbrix.sqlite"));
    const Row rows[] = {
        {png, "Lumbrix", 1, "Cannot open database at " + png},
        {text, "Lumbrix", 1, "Cannot open database at " + text},
        {home.path(QStringLiteral("files")), "Lumbrix", 1, "Cannot open database at " + home.path("files")},
        // The folder cannot be made: the file system's error, not the catalogue's.
        {underFile, "POSIX", ENOTDIR, QString()},
    };
    for (const Row &row : rows) {
        QFile before(row.path);
        const QByteArray bytes = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        LumbrixError error;
        EXPECT_FALSE(Database::open(row.path, &error)) << row.path.toStdString();
        EXPECT_EQ(error.domain, row.domain) << row.path.toStdString();
        EXPECT_EQ(error.code, row.code) << row.path.toStdString();
        // Only rows that give a message have it checked. The POSIX row leaves it empty.
        if (!row.message.isEmpty()) {
            EXPECT_EQ(error.message, row.message);
        }
        QFile after(row.path);
        if (after.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(after.readAll(), bytes) << "a refused file is left as it was";
        }
    }
}

// Each row writes an unusual stored value through the raw connection, then reads the shot back
// through Database. Tags and sensitive are comma lists that drop empty parts: ",a,,b," gives a and
// b. barcodes are newline lists that keep empty parts: "x\n\ny" gives three entries, "\n" gives
// two empty ones, and "" gives none. Flags read true only for 1, so 2 reads as false. Values wider
// than 32 bits, such as 5000000000, are kept.
TEST_F(DatabaseTest, StoredValuesDecodeAsTheCatalogueDefines)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/shots/decode.png")));
    ASSERT_NE(id, 0);
    struct Row {
        const char *assignment;
        std::function<void(const Shot &)> check;
    };
    const Row rows[] = {
        {"tags = ',a,,b,'", [](const Shot &s) { EXPECT_EQ(s.tags, QStringList({"a", "b"})); }},
        {"sensitive = 'Email,,Card,'", [](const Shot &s) { EXPECT_EQ(s.sensitive, QStringList({"Email", "Card"})); }},
        {"barcodes = 'x\n\ny'", [](const Shot &s) { EXPECT_EQ(s.barcodes, QStringList({"x", "", "y"})); }},
        {"barcodes = '\n'", [](const Shot &s) { EXPECT_EQ(s.barcodes, QStringList({"", ""})); }},
        {"barcodes = ''", [](const Shot &s) { EXPECT_TRUE(s.barcodes.isEmpty()); }},
        {"favorite = 2, filed = 2, ocrDone = 2, appAttributionTrusted = 2",
         [](const Shot &s) { EXPECT_FALSE(s.favorite || s.filed || s.ocrDone || s.appAttributionTrusted); }},
        {"favorite = 1, filed = 1, ocrDone = 1, appAttributionTrusted = 1",
         [](const Shot &s) { EXPECT_TRUE(s.favorite && s.filed && s.ocrDone && s.appAttributionTrusted); }},
        {"phash = -9223372036854775807, bytes = 5000000000",
         [](const Shot &s) {
             EXPECT_EQ(s.phash, -9223372036854775807LL);
             EXPECT_EQ(s.bytes, 5000000000LL);
         }},
    };
    RawConnection other(path);
    for (const Row &row : rows) {
        // The row's text is put straight into the UPDATE. That text comes from the fixed table
        // above.
        ASSERT_TRUE(other.exec(QStringLiteral("UPDATE shots SET %1 WHERE id = %2").arg(row.assignment).arg(id)))
            << row.assignment;
        const std::optional<Shot> s = db->shot(id);
        ASSERT_TRUE(s);
        // SCOPED_TRACE names the row for failures raised inside the check lambdas, which have no
        // row of their own to print.
        SCOPED_TRACE(row.assignment);
        row.check(*s);
    }
}

// insert keeps the scan's fields, plus filed and appAttributionTrusted. It drops the given id and
// every field a later step fills: text, note, favorite, sensitive, hash, codes and shown name.
// Because of that, the new row is pending for OCR, codes and hashing.
TEST_F(DatabaseTest, InsertStoresTheScanFieldsAndIgnoresTheRest)
{
    Shot given = sampleShot(QStringLiteral("/shots/Screenshot 1.png"));
    given.id = 99;
    given.filed = true;
    given.appAttributionTrusted = true;
    given.ocr = QStringLiteral("ignored text");
    given.ocrDone = true;
    given.note = QStringLiteral("ignored note");
    given.favorite = true;
    given.sensitive = {QStringLiteral("Email")};
    given.phash = 42;
    given.barcodes = {QStringLiteral("code")};
    given.shownName = QStringLiteral("Shown");

    const qint64 id = db->insert(given);
    ASSERT_NE(id, 0);
    Shot expected = sampleShot(given.path);
    expected.id = id;
    expected.filed = true;
    expected.appAttributionTrusted = true;
    EXPECT_EQ(db->shot(id), expected);
    EXPECT_EQ(db->pendingOCR(10), QList<Shot>{expected});
    EXPECT_EQ(db->pendingCodes(10), QList<Shot>{expected});
    EXPECT_EQ(db->pendingHash(10), QList<Shot>{expected});
}

// A second insert of the same path returns the first id. There is still one row and one full-text
// entry, and that entry's rowid equals the shot's id, which is how the two tables are linked.
TEST_F(DatabaseTest, InsertingAPathTwiceKeepsOneRowAndOneTextEntry)
{
    const Shot s = sampleShot(QStringLiteral("/shots/twice.png"));
    const qint64 first = db->insert(s);
    const qint64 second = db->insert(s);
    EXPECT_NE(first, 0);
    EXPECT_EQ(first, second);
    RawConnection other(path);
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM shots")), QStringLiteral("1"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT count(*) FROM shots_fts")), QStringLiteral("1"));
    EXPECT_EQ(other.value(QStringLiteral("SELECT rowid FROM shots_fts")), QString::number(first));
}

// A scan lists a file and inserts it later: a row may have moved to the file
// meanwhile (a shrunk shot's copy). Only a row the insert made is new.
TEST_F(DatabaseTest, InsertNewReportsOnlyARowItMade)
{
    // setPath with false as its last argument moves the row to a new path and leaves it unfiled.
    // insertNew then returns 0 both for a path already catalogued and for a path a row moved to.
    // It does not touch the moved row, and plain insert still returns that row's id.
    const qint64 moved = db->insert(sampleShot(QStringLiteral("/shots/moved.png")));
    ASSERT_NE(moved, 0);
    ASSERT_TRUE(db->setPath(moved, QStringLiteral("/shots/moved.heic"), false));

    const qint64 fresh = db->insertNew(sampleShot(QStringLiteral("/shots/fresh.png")));
    EXPECT_NE(fresh, 0) << "a path not catalogued yet";
    EXPECT_EQ(db->insertNew(sampleShot(QStringLiteral("/shots/fresh.png"))), 0) << "the same path again";
    EXPECT_EQ(db->insertNew(sampleShot(QStringLiteral("/shots/moved.heic"))), 0) << "a path a row moved to";
    // The row that moved is left as it was, and the plain insert still finds it.
    EXPECT_EQ(db->shot(moved)->name, QStringLiteral("moved.heic"));
    EXPECT_EQ(db->insert(sampleShot(QStringLiteral("/shots/moved.heic"))), moved);
    EXPECT_EQ(db->allShots().size(), 2);
}

// The steps run in order and each builds on the last. After every write, the whole shot must equal
// expected, and the full-text row (name, appName, ocr, note and tags joined with "|", tags joined
// with ",") must match. setTags splits "a,c" into two tags, and setPath renames name to the new
// file name. Steps for fields outside the text index leave the entry unchanged.
TEST_F(DatabaseTest, UpdatesStoreTheirFieldsAndKeepTheTextEntryInStep)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/inbox/one.png")));
    ASSERT_NE(id, 0);
    Shot expected = *db->shot(id);
    RawConnection other(path);
    auto textEntry = [&] {
        return other.value(QStringLiteral("SELECT name, appName, ocr, note, tags FROM shots_fts WHERE rowid = %1")
                               .arg(id));
    };

    struct Step {
        const char *what;
        std::function<bool()> write;
        std::function<void(Shot &)> apply;
        const char *entry; // the full-text row afterwards
    };
    const Step steps[] = {
        {"setOCR", [&] { return db->setOCR(id, "Invoice 2024\nTotal 12", {"Card", "Email"}); },
         [](Shot &s) {
             s.ocr = "Invoice 2024\nTotal 12";
             s.ocrDone = true;
             s.sensitive = {"Card", "Email"};
         },
         "one.png|Safari|Invoice 2024\nTotal 12||work,receipts"},
        {"setNote", [&] { return db->setNote(id, "pay by friday"); }, [](Shot &s) { s.note = "pay by friday"; },
         "one.png|Safari|Invoice 2024\nTotal 12|pay by friday|work,receipts"},
        {"setTags", [&] { return db->setTags(id, {"b", "a,c"}); }, [](Shot &s) { s.tags = {"b", "a", "c"}; },
         "one.png|Safari|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setPath", [&] { return db->setPath(id, "/lib/2024/2024-01/Invoice.png", true); },
         [](Shot &s) {
             s.path = "/lib/2024/2024-01/Invoice.png";
             s.name = "Invoice.png";
             s.filed = true;
         },
         "Invoice.png|Safari|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setApp", [&] { return db->setApp(id, "Firefox", "org.mozilla.firefox", true); },
         [](Shot &s) {
             s.appName = "Firefox";
             s.bundleID = "org.mozilla.firefox";
             s.appAttributionTrusted = true;
         },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setFavorite", [&] { return db->setFavorite(id, true); }, [](Shot &s) { s.favorite = true; },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setBytes", [&] { return db->setBytes(id, 77); }, [](Shot &s) { s.bytes = 77; },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setShownName", [&] { return db->setShownName(id, "Billing"); }, [](Shot &s) { s.shownName = "Billing"; },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setCodes", [&] { return db->setCodes(id, {"https://a.example", "", "x"}); },
         [](Shot &s) { s.barcodes = {"https://a.example", "", "x"}; },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
        {"setHash", [&] { return db->setHash(id, -5); }, [](Shot &s) { s.phash = -5; },
         "Invoice.png|Firefox|Invoice 2024\nTotal 12|pay by friday|b,a,c"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_TRUE(step.write());
        step.apply(expected);
        EXPECT_EQ(db->shot(id), expected);
        EXPECT_EQ(textEntry(), QString::fromUtf8(step.entry));
    }
    // setOCR marked the text done, setCodes marked codes done, and a non-zero hash counts as
    // hashed, so all three queues are now empty.
    EXPECT_TRUE(db->pendingOCR(10).isEmpty());
    EXPECT_TRUE(db->pendingCodes(10).isEmpty());
    EXPECT_EQ(db->pendingHash(10), QList<Shot>{}) << "a non-zero hash is no longer pending";

    // An update of an id with no row still reports success. The later test of a removed row
    // expects false from setPath, setOCR and changeTags instead.
    EXPECT_TRUE(db->setNote(id + 1000, "nobody")) << "an update of a missing id changes nothing";
    EXPECT_EQ(db->allShots(), QList<Shot>{expected});
    // None of these writes may log anything. The log is joined into the failure message so any
    // stray lines show up.
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join('\n').toStdString();
}

// Dates 1000, 3000 and 2000 are inserted out of order, and reads return newest first. The limit
// keeps the first n in that order. After marking newest as read, middle as coded and old as
// hashed, pendingHash(1) still yields newest, because newest and middle are both pending and
// newest comes first.
TEST_F(DatabaseTest, ReadsOrderAndLimitTheirRows)
{
    const qint64 old = db->insert(sampleShot(QStringLiteral("/s/old.png"), 1000));
    const qint64 newest = db->insert(sampleShot(QStringLiteral("/s/new.png"), 3000));
    const qint64 middle = db->insert(sampleShot(QStringLiteral("/s/mid.png"), 2000));
    auto ids = [](const QList<Shot> &shots) {
        QList<qint64> r;
        for (const Shot &s : shots)
            r.append(s.id);
        return r;
    };
    EXPECT_EQ(ids(db->allShots()), QList<qint64>({newest, middle, old}));
    EXPECT_EQ(ids(db->pendingOCR(2)), QList<qint64>({newest, middle}));
    db->setOCR(newest, "", {});
    db->setCodes(middle, {});
    db->setHash(old, 12);
    EXPECT_EQ(ids(db->pendingOCR(5)), QList<qint64>({middle, old}));
    EXPECT_EQ(ids(db->pendingCodes(5)), QList<qint64>({newest, old}));
    EXPECT_EQ(ids(db->pendingHash(1)), QList<qint64>({newest}));
    EXPECT_EQ(db->indexedPaths(), QSet<QString>({"/s/old.png", "/s/new.png", "/s/mid.png"}));
    EXPECT_FALSE(db->shot(12345).has_value());
}

TEST_F(DatabaseTest, ReadingSideBySideListsWhatOneReadLists)
{
    // Ids far apart and in no order of dates, runs of equal dates, rows gone,
    // texts of every length: the stretches of ids must come together in the
    // catalogue's order.
    RawConnection raw(path);
    // ids are i*7 + (i%5)*1000, so i=1 gets 1007 while i=5 gets 35, and id order does not follow
    // date order. Dates cycle through 200 values, so many are equal, and every row with i
    // divisible by 9 gets tags.
    ASSERT_TRUE(raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                        " INSERT INTO shots (id, path, name, date, added, ocr, ocrDone, tags, favorite)"
                                        " SELECT i * 7 + (i % 5) * 1000, '/s/' || i || '.png', i || '.png',"
                                        " 1700000000 + (i * 37) % 200, 1700000000, substr(printf('%.*c', i % 900, 'x')"
                                        " || ' caf\u00e9 text ' || i, 1), 1, CASE WHEN i % 9 = 0 THEN 'a,b' ELSE '' END,"
                                        " i % 2 FROM n")));
    // Deleting every id divisible by 11 leaves gaps in the id ranges the helpers read.
    ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM shots WHERE id % 11 = 0")));
    const QList<Shot> whole = db->allShots();
    ASSERT_GT(whole.size(), 2500);
    // Zero helpers is included alongside several, and every count must give exactly the single
    // read's list, order included.
    for (const int helpers : {0, 1, 3, 8})
        EXPECT_EQ(db->allShotsSideBySide(path, helpers), whole) << helpers << " helpers";
    // No other connection is left with an open read.
    EXPECT_TRUE(raw.exec(QStringLiteral("UPDATE shots SET favorite = 1")));
    // After the raw update, a second side-by-side read must see the new favorites, just like a
    // plain read.
    EXPECT_EQ(db->allShotsSideBySide(path, 3), db->allShots());
    // An empty catalogue, and one whose rows were all removed.
    ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM shots")));
    EXPECT_TRUE(db->allShotsSideBySide(path, 3).isEmpty());
}

TEST_F(DatabaseTest, AHeadlinesReadKeepsEachTextsFirstLineAndEverythingElse)
{
    struct Case {
        const char *name;
        QString text;
        QString kept;
    };
    const QString e300 = QString(300, QChar(0x00E9));     // 600 bytes
    const QString pairs = QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(200); // 4 bytes each
    const Case cases[] = {
        {"no text", "", ""},
        {"one line", "Invoice 2024", "Invoice 2024"},
        {"blank lines and spaces first", "\n \r\n\t  Total due  \nlater line", "Total due"},
        {"other line breaks", "\u2028Inbox\u2029Settings", "Inbox"},
        {"blanks alone still read as a text", "  \n ", " "},
        {"a long line is cut at a character", e300 + "\nrest", QString(256, QChar(0x00E9))},
        {"never inside a pair of surrogates", "ab" + pairs, "ab" + pairs.left(2 * 127)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Database::headlineOf(c.text), c.kept);
        // What a row shows of the text stays, short of a cut.
        Shot original, kept;
        original.ocr = c.text;
        kept.ocr = c.kept;
        // ocrHeadline is compared only when the kept text is under 200 characters. Below that
        // length, the headline shown from the kept line matches the one shown from the full text.
        if (c.kept.size() < 200) {
            EXPECT_EQ(kept.ocrHeadline(), original.ocrHeadline());
        }
    }

    // Every read of the whole library keeps the same, and all the rest (on
    // helpers too: enough rows that they take part).
    ASSERT_TRUE(db->transaction([&] {
        for (int i = 0; i < 5000; ++i) {
            const qint64 id = db->insert(sampleShot(QStringLiteral("/s/%1.png").arg(i), 1700000000 + i));
            if (id == 0 || !db->setOCR(id, cases[i % std::size(cases)].text, {}))
                return false;
        }
        return true;
    }));
    const QList<Shot> whole = db->allShots();
    QList<Shot> expected = whole;
    for (Shot &shot : expected)
        shot.ocr = Database::headlineOf(shot.ocr);
    // Every headline read must equal the full read with each ocr replaced by headlineOf of it.
    // This holds for the plain read, for the read given an earlier list, and for the side-by-side
    // read.
    EXPECT_EQ(db->allShots(Database::Texts::headline), expected);
    EXPECT_EQ(db->allShots(whole, Database::Texts::headline), expected);
    EXPECT_EQ(db->allShotsSideBySide(path, 3, Database::Texts::headline), expected);
    // A single row is read whole.
    EXPECT_EQ(db->shot(whole.first().id), whole.first());
}

TEST_F(DatabaseTest, ReadingSideBySideWithFailingHelpersStillListsEveryShot)
{
    // The helpers are pointed at a file they cannot open, or can open but not
    // read shots from: the stretches they fail on must not go missing.
    RawConnection raw(path);
    // 6000 rows with ids 1 to 6000 give the helpers enough ranges to take part.
    ASSERT_TRUE(raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
                                        " INSERT INTO shots (id, path, name, date, added)"
                                        " SELECT i, '/s/' || i || '.png', i || '.png', 1700000000 + i, 1700000000 FROM n")));
    const QList<Shot> whole = db->allShots();
    ASSERT_EQ(whole.size(), 6000);
    const QString notACatalogue = home.path(QStringLiteral("notes.txt"));
    QFile text(notACatalogue);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file is 8192 bytes of one character: large enough for SQLite to read a header from it,
    // but the header is not a database's.
    text.write(QByteArray(8192, 'x'));
    text.close();
    const QString withoutShots = home.path(QStringLiteral("other.sqlite"));
    // RawConnection creates this file, a valid database whose only table is not shots.
    ASSERT_TRUE(RawConnection(withoutShots).exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY)")));
    const struct {
        const char *what;
        QString helperPath;
    } cases[] = {
        {"helpers cannot open", home.path(QStringLiteral("missing/lumbrix.sqlite"))},
        {"helpers open a file that is no database", notACatalogue},
        {"helpers open a database without shots", withoutShots},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const int helpers : {1, 3}) {
            const QList<Shot> read = db->allShotsSideBySide(c.helperPath, helpers);
            EXPECT_EQ(read.size(), whole.size()) << helpers << " helpers";
            // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 6000-shot
            // lists.
            EXPECT_TRUE(read == whole) << helpers << " helpers";
        }
    }
    // No connection is left with an open read.
    EXPECT_TRUE(raw.exec(QStringLiteral("UPDATE shots SET favorite = 1")));
}

// Tags come back distinct and sorted by code point: "B" (U+0042) comes before "a" and "b". A
// stored tag "x,y" is joined with commas on write, so it reads back as two tags. U+FF21 sorts
// before U+1F600 by code point, though the emoji's first UTF-16 unit (0xD83D) is lower.
TEST_F(DatabaseTest, AllTagsAreDistinctInCodePointOrder)
{
    struct Row {
        QList<QStringList> stored;
        QStringList expected;
    };
    const Row rows[] = {
        {{{"b", "a"}, {"B", "a"}}, {"B", "a", "b"}},
        {{{}, {"x,y"}}, {"x", "y"}},
        // UTF-16 order would put the supplementary character first.
        {{{QString::fromUtf8("\U0001F600")}, {QString::fromUtf8("\uFF21")}},
         {QString::fromUtf8("\uFF21"), QString::fromUtf8("\U0001F600")}},
    };
    int n = 0;
    for (const Row &row : rows) {
        // Each row starts from an empty shots table, while n keeps the paths unique across rows.
        RawConnection(path).exec(QStringLiteral("DELETE FROM shots"));
        for (const QStringList &tags : row.stored) {
            Shot s = sampleShot(QStringLiteral("/tags/%1.png").arg(++n));
            s.tags = tags;
            ASSERT_NE(db->insert(s), 0);
        }
        EXPECT_EQ(db->allTags(), row.expected);
    }
}

// Removing with true adds the path to the ignore list, and removing with false does not. Either
// way the full-text entry goes. Removing an id already gone still reports success and ignores
// nothing, and unignore takes the path off the list.
TEST_F(DatabaseTest, RemoveAndIgnoreList)
{
    const qint64 kept = db->insert(sampleShot(QStringLiteral("/s/kept.png")));
    const qint64 gone = db->insert(sampleShot(QStringLiteral("/s/gone.png")));
    const qint64 trashed = db->insert(sampleShot(QStringLiteral("/s/trashed.png")));
    EXPECT_TRUE(db->remove(gone, true));
    EXPECT_TRUE(db->remove(trashed, false));
    EXPECT_EQ(db->ignoredPaths(), QSet<QString>({"/s/gone.png"}));
    EXPECT_EQ(db->indexedPaths(), QSet<QString>({"/s/kept.png"}));
    EXPECT_EQ(RawConnection(path).rows(QStringLiteral("SELECT rowid FROM shots_fts")),
              QStringList({QString::number(kept)}));
    EXPECT_TRUE(db->remove(gone, true)) << "removing a missing id ignores nothing further";
    EXPECT_TRUE(db->unignore(QStringLiteral("/s/gone.png")));
    EXPECT_TRUE(db->ignoredPaths().isEmpty());
}

// Many rows at once, as trashing or forgetting a large selection does: every
// row and its text entry go in one commit, the ids already gone are passed
// over, a row whose delete is refused stays whole, and the desktop's
// thumbnails of the rows that went are deleted (and only theirs).
TEST_F(DatabaseTest, RemovingManyRowsAtOnce)
{
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "forgotten" : "trashed");
        RawConnection other(path);
        // Each pass starts from empty tables, so the ignore count of the second pass is not mixed
        // with the first.
        ASSERT_TRUE(other.exec(QStringLiteral("DELETE FROM shots; DELETE FROM shots_fts; DELETE FROM ignored")));
        QList<qint64> chosen;
        qint64 kept = 0;
        qint64 locked = 0;
        ASSERT_TRUE(db->transaction([&] {
            for (int i = 0; i < 300; ++i) {
                const qint64 id = db->insert(sampleShot(QStringLiteral("/s/many%1.png").arg(i)));
                db->setOCR(id, QStringLiteral("invoice number %1").arg(i), {});
                chosen.append(id);
            }
            kept = db->insert(sampleShot(QStringLiteral("/s/kept.png")));
            locked = db->insert(sampleShot(QStringLiteral("/s/locked.png")));
            return true;
        }));
        // chosen holds 300 new rows, the locked row and an id removed beforehand: 302 ids in all.
        // Only the 300 count as removed, because the trigger refuses the locked row and the gone
        // id is passed over.
        chosen.append(locked);
        const qint64 goneAlready = db->insert(sampleShot(QStringLiteral("/s/gone.png")));
        ASSERT_TRUE(db->remove(goneAlready, false));
        chosen.append(goneAlready);
        // The trigger aborts any delete of the locked path, so that row and its text entry must
        // stay.
        ASSERT_TRUE(other.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON shots WHEN old.path = "
                                              "'/s/locked.png' BEGIN SELECT RAISE(ABORT, 'locked'); END")));
        // Thumbnails are made for one chosen row, one row not chosen and the refused row. Only the
        // chosen row's two files may be deleted.
        const QStringList thumbnailsOf = {"/s/many7.png", "/s/kept.png", "/s/locked.png"};
        for (const QString &source : thumbnailsOf)
            for (const char *size : {"normal", "large"})
                ASSERT_TRUE(testing_support::writeFile(
                    thumbnail_files::pathOf(thumbnail_files::uri(source), QString::fromLatin1(size)), "png"));
        EXPECT_EQ(db->removeAll(chosen, ignore), 300);
        ASSERT_TRUE(other.exec(QStringLiteral("DROP TRIGGER refuse")));

        EXPECT_EQ(db->indexedPaths(), QSet<QString>({"/s/kept.png", "/s/locked.png"}));
        EXPECT_EQ(RawConnection(path).rows(QStringLiteral("SELECT rowid FROM shots_fts ORDER BY rowid")),
                  QStringList({QString::number(kept), QString::number(locked)}));
        // An empty search for "invoice" shows that all 300 text entries went with their rows.
        EXPECT_EQ(db->searchIDs(QStringLiteral("invoice")), QSet<qint64>());
        EXPECT_EQ(db->ignoredPaths().size(), ignore ? 300 : 0);
        EXPECT_FALSE(db->ignoredPaths().contains(QStringLiteral("/s/locked.png")));
        for (const QString &source : thumbnailsOf) {
            const bool stays = source != QStringLiteral("/s/many7.png");
            for (const char *size : {"normal", "large"})
                EXPECT_EQ(QFileInfo::exists(thumbnail_files::pathOf(thumbnail_files::uri(source), QString::fromLatin1(size))),
                          stays)
                    << source.toStdString() << " " << size;
        }
    }
}

// Database's own insert leaves the data version alone. A commit from another connection changes
// it, so the version tells apart changes this connection did not make.
TEST_F(DatabaseTest, DataVersionMovesOnlyWithTheOtherConnectionsCommits)
{
    const qint32 start = db->dataVersion();
    EXPECT_NE(start, 0);
    db->insert(sampleShot(QStringLiteral("/s/own.png")));
    EXPECT_EQ(db->dataVersion(), start);
    RawConnection(path).exec(QStringLiteral("UPDATE shots SET favorite = 1"));
    EXPECT_NE(db->dataVersion(), start);
}

// The reader sees the writer's commit straight away. Its own write and insert fail with false and
// 0, and the writer's view shows nothing from them. Opening a reader at a missing path fails,
// explains why, and must not create the file.
TEST_F(DatabaseTest, AReaderReadsWhatTheOthersCommitAndWritesNothing)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/read.png")));
    auto reader = Database::openReader(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->allShots().size(), 1);
    EXPECT_TRUE(db->setFavorite(id, true));
    EXPECT_TRUE(reader->shot(id)->favorite);

    g_log.clear();
    EXPECT_FALSE(reader->setNote(id, QStringLiteral("kept out")));
    EXPECT_EQ(reader->insert(sampleShot(QStringLiteral("/s/other.png"))), 0);
    EXPECT_EQ(db->shot(id)->note, QString());
    EXPECT_EQ(db->allShots().size(), 1);

    QString reason;
    EXPECT_FALSE(Database::openReader(home.path(QStringLiteral("data/Lumbrix/none.sqlite")), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("data/Lumbrix/none.sqlite"))));
}

TEST_F(DatabaseTest, WriteWaitsForTheOtherProcesssWriteLock)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/locked.png")));
    std::promise<void> locked;
    // The thread takes the write lock with BEGIN IMMEDIATE, makes an uncommitted change and
    // signals through the promise. It then holds the lock for 300 ms before committing.
    std::thread otherProcess([this, &locked] {
        RawConnection other(path);
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        other.exec(QStringLiteral("UPDATE shots SET bytes = 1"));
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec(QStringLiteral("COMMIT"));
    });
    // Waiting on the future ensures the lock is held before the three writes start. They can
    // succeed only if they wait for the lock instead of failing as busy.
    locked.get_future().wait();
    const bool noted = db->setNote(id, "written while locked");
    const qint64 added = db->insert(sampleShot(QStringLiteral("/s/second.png")));
    const bool tagged = db->setTags(id, {"kept"});
    otherProcess.join();

    EXPECT_TRUE(noted);
    EXPECT_NE(added, 0);
    EXPECT_TRUE(tagged);
    const std::optional<Shot> s = db->shot(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->note, QStringLiteral("written while locked"));
    EXPECT_EQ(s->tags, QStringList({"kept"}));
    EXPECT_EQ(s->bytes, 1) << "the other process's write landed too";
    // The note's words are found through the text index, so the index update also waited and
    // landed.
    EXPECT_TRUE(db->searchIDs(QStringLiteral("written locked"))->contains(id));
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join('\n').toStdString();
}

TEST_F(DatabaseTest, AnOlderTextIndexIsMadeAgainWithEveryEntry)
{
    // The last text is empty, and that row gets a note instead, so the queries also match note
    // text. The queries cover single letters, prefixes, a two-word prefix, a miss and a file name.
    const char *texts[] = {"invoice total due", "meeting notes", "Tidy tickets", "in the inbox", ""};
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i) {
        ids.append(db->insert(sampleShot(QStringLiteral("/s/%1.png").arg(i), 1700000000.0 + i)));
        ASSERT_TRUE(db->setOCR(ids.last(), QString::fromLatin1(texts[i]), {}));
    }
    ASSERT_TRUE(db->setNote(ids[4], QStringLiteral("tax note")));
    const QStringList queries = {"i", "in", "invoice t", "t", "ti", "note", "zebra", "4.png"};
    const auto results = [&] {
        QList<std::optional<QSet<qint64>>> found;
        for (const QString &query : queries)
            found.append(db->searchIDs(query));
        return found;
    };
    const auto before = results();
    const QHash<qint64, QString> excerpts = db->searchSnippets(QStringLiteral("t"));
    const QString definition = QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'shots_fts'");
    EXPECT_TRUE(RawConnection(path).value(definition).contains(QStringLiteral("prefix=")));
    // Database is closed before the index is replaced behind it.
    db.reset();

    // The index as catalogues were made before it kept prefixes.
    ASSERT_TRUE(RawConnection(path).exec(QStringLiteral(
        "BEGIN; CREATE VIRTUAL TABLE old_fts USING fts5(name, appName, ocr, note, tags, tokenize='unicode61');"
        "INSERT INTO old_fts (rowid, name, appName, ocr, note, tags) SELECT rowid, name, appName, ocr, note, tags FROM shots_fts;"
        "DROP TABLE shots_fts; ALTER TABLE old_fts RENAME TO shots_fts; COMMIT")));
    ASSERT_FALSE(RawConnection(path).value(definition).contains(QStringLiteral("prefix=")));
    RawConnection reader(path);
    ASSERT_EQ(reader.value(QStringLiteral("SELECT count(*) FROM shots_fts")), QStringLiteral("5"));

    db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_TRUE(RawConnection(path).value(definition).contains(QStringLiteral("prefix=")));
    EXPECT_EQ(results(), before);
    EXPECT_EQ(db->searchSnippets(QStringLiteral("t")), excerpts);
    // A connection opened before reads the new index too, and a write goes on from it.
    EXPECT_EQ(reader.value(QStringLiteral("SELECT count(*) FROM shots_fts WHERE shots_fts MATCH 'i*'")), QStringLiteral("2"));
    ASSERT_TRUE(db->setNote(ids[1], QStringLiteral("ticket")));
    // "tic" now matches the new note "ticket" and the existing text "Tidy tickets", showing writes
    // go on against the rebuilt index.
    EXPECT_EQ(db->searchIDs(QStringLiteral("tic")), QSet<qint64>({ids[1], ids[2]}));
    const QString schemaNow = schema().join(QLatin1Char('\n'));
    db.reset();
    db = Database::open(path);
    // A second open must leave the schema text unchanged, so the rebuild happens only once.
    EXPECT_EQ(schema().join(QLatin1Char('\n')), schemaNow) << "made once";
}

// With the text index renamed away, every write that also updates shots_fts fails. Each must
// return false and leave shots untouched: ocrDone stays false and the path stays the same, which
// shows the row change was rolled back with the failed index write.
TEST_F(DatabaseTest, AFailedReindexRollsTheWholeWriteBack)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/atomic.png")));
    ASSERT_TRUE(db->setNote(id, "original"));
    RawConnection other(path);
    ASSERT_TRUE(other.exec(QStringLiteral("ALTER TABLE shots_fts RENAME TO hidden_fts")));

    EXPECT_FALSE(db->setNote(id, "secret replacement"));
    EXPECT_FALSE(db->setTags(id, {"lost"}));
    EXPECT_FALSE(db->setOCR(id, "password hunter2", {"Password"}));
    EXPECT_FALSE(db->setPath(id, "/elsewhere/x.png", true));
    EXPECT_FALSE(db->setApp(id, "Other", "other.id", true));
    EXPECT_FALSE(db->remove(id, true));
    EXPECT_EQ(db->insert(sampleShot(QStringLiteral("/s/never.png"))), 0);

    const std::optional<Shot> s = db->shot(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->note, QStringLiteral("original"));
    EXPECT_EQ(s->path, QStringLiteral("/s/atomic.png"));
    EXPECT_FALSE(s->ocrDone);
    EXPECT_TRUE(db->ignoredPaths().isEmpty());
    EXPECT_EQ(db->indexedPaths(), QSet<QString>({"/s/atomic.png"}));

    ASSERT_FALSE(g_log.isEmpty());
    for (const QString &line : g_log) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Lumbrix SQL error: "))) << line.toStdString();
        // Each log line is the prefix, the SQLite message, " — " and the statement. The values
        // written (the note, tags and text) must not appear.
        EXPECT_TRUE(line.contains(QStringLiteral(" — "))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2")) || line.contains(QStringLiteral("secret")))
            << "bound values never reach the log: " << line.toStdString();
    }
    // Once the table is renamed back, search finds the original note, so the index was left
    // consistent.
    ASSERT_TRUE(other.exec(QStringLiteral("ALTER TABLE hidden_fts RENAME TO shots_fts")));
    EXPECT_EQ(db->searchIDs(QStringLiteral("original")), QSet<qint64>({id}));
}

// Log lines are compared whole: the SQLite message, then the statement text with "?" placeholders.
// A failed read returns its empty result, and a failed write returns false and leaves the flag
// unset.
TEST_F(DatabaseTest, FailuresAreLoggedWithTheStatementAndGiveTheEmptyResult)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/log.png")));
    RawConnection other(path);
    ASSERT_TRUE(other.exec(QStringLiteral("DROP TABLE ignored")));
    g_log.clear();
    EXPECT_TRUE(db->ignoredPaths().isEmpty());
    EXPECT_EQ(g_log, QStringList({"Lumbrix SQL error: no such table: ignored — SELECT path FROM ignored"}));

    // A step that fails is reported too, with the statement text and no values.
    ASSERT_TRUE(other.exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE OF favorite ON shots BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    g_log.clear();
    EXPECT_FALSE(db->setFavorite(id, true));
    EXPECT_FALSE(db->shot(id)->favorite);
    EXPECT_EQ(g_log, QStringList({"Lumbrix SQL error: refused — UPDATE shots SET favorite = ? WHERE id = ?"}));
}

TEST(DatabaseOpenTest, ADamagedCatalogueIsRefusedAndLeftAsItIs)
{
    testing_support::TempHome home;
    const QString path = home.path(QStringLiteral("data/Lumbrix/lumbrix.sqlite"));
    {
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        db->transaction([&] {
            for (int i = 0; i < 400; ++i) {
                Shot shot = sampleShot(QStringLiteral("/s/%1.png").arg(i));
                // 400 rows with 200-character texts make the file larger than 64 KiB. That way,
                // truncating it to half or overwriting 8 KiB in the middle damages pages that hold
                // data. The transaction's result is not checked here.
                db->setOCR(db->insert(shot), QString(200, QLatin1Char('t')), {});
            }
            return true;
        });
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    ASSERT_GT(whole.size(), 64 * 1024);

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray overwritten = whole;
    // 8192 bytes starting at the midpoint are replaced with one fixed byte value.
    overwritten.replace(whole.size() / 2, 8192, QByteArray(8192, '\x5a'));
    const Case cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"partly overwritten", overwritten},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
        LumbrixError error;
        EXPECT_FALSE(Database::open(path, &error));
        EXPECT_EQ(error.message, "Cannot open database at " + path);
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // The damaged bytes must be unchanged, and no non-empty -wal file may exist. Refusing the
        // file wrote nothing beside it either.
        EXPECT_TRUE(after.readAll() == c.bytes) << "nothing was written to it";
        EXPECT_FALSE(QFileInfo::exists(path + "-wal") && QFileInfo(path + "-wal").size() > 0);
    }
    // Putting the intact bytes back and opening again reads all 400 rows, so the refused opens
    // left nothing behind that would block a later open.
    ASSERT_TRUE(testing_support::writeFile(path, whole));
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->allShots().size(), 400);
}

// Once the row is removed, setPath, setOCR and changeTags return false without logging, and none
// of them brings a row back.
TEST_F(DatabaseTest, PathAndTextOfARowThatIsGoneAreNotRecorded)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/here.png")));
    ASSERT_TRUE(db->remove(id, false));
    EXPECT_FALSE(db->setPath(id, QStringLiteral("/lib/here.png"), true));
    EXPECT_FALSE(db->setOCR(id, QStringLiteral("text"), {}));
    EXPECT_FALSE(db->changeTags(id, [](QStringList tags) { return tags << QStringLiteral("x"); }));
    EXPECT_TRUE(db->allShots().isEmpty());
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join('\n').toStdString();
}

// changeTags hands the function the tags as stored now, including the other connection's change,
// not an earlier read. Removing "work" from "work,theirs" and adding "mine" gives "theirs, mine",
// and the text index follows.
TEST_F(DatabaseTest, TagChangesStartFromTheRowAsItIsNow)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/tags.png")));
    RawConnection other(path);
    ASSERT_TRUE(other.exec(QStringLiteral("UPDATE shots SET tags = 'work,theirs' WHERE id = %1").arg(id)));
    EXPECT_TRUE(db->changeTags(id, [](QStringList tags) {
        tags.removeAll(QStringLiteral("work"));
        return tags << QStringLiteral("mine");
    }));
    EXPECT_EQ(db->shot(id)->tags, QStringList({"theirs", "mine"}));
    EXPECT_EQ(db->searchIDs(QStringLiteral("mine")), QSet<qint64>({id})) << "the text entry follows";
}

// transactionAt runs the function only while the row with that id is at that path. After the other
// connection moves the row, the old path and a wrong id both return false without running it, so
// runs stays 0. The new path runs the write.
TEST_F(DatabaseTest, WorkForAPathIsDroppedWhenTheRowHasMoved)
{
    const qint64 id = db->insert(sampleShot(QStringLiteral("/s/old.png")));
    int runs = 0;
    auto write = [&] {
        ++runs;
        return db->setHash(id, 7);
    };
    RawConnection other(path);
    ASSERT_TRUE(other.exec(QStringLiteral("UPDATE shots SET path = '/lib/new.png' WHERE id = %1").arg(id)));
    EXPECT_FALSE(db->transactionAt(id, QStringLiteral("/s/old.png"), write));
    EXPECT_FALSE(db->transactionAt(id + 1, QStringLiteral("/s/old.png"), write));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(db->shot(id)->phash, 0);
    EXPECT_TRUE(db->transactionAt(id, QStringLiteral("/lib/new.png"), write));
    EXPECT_EQ(db->shot(id)->phash, 7);
}
