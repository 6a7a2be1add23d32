#include "database.h"

#include "core/loop_pool.h"
#include "core/thumbnail_files.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The other process holds the write lock only for one short transaction; waiting
// for it beats losing the write.
constexpr int kBusyTimeoutMs = 5000;

#define LUMBRIX_SHOT_COLUMNS                                                                      \
    "id,path,name,date,added,bytes,width,height,appName,captureType,filed,ocr,ocrDone,note,tags," \
    "favorite,sensitive,phash,barcodes,bundleID,shownName,appAttributionTrusted,modified"

constexpr const char kShotsTable[] = "CREATE TABLE IF NOT EXISTS shots (\n"
                                     "    id INTEGER PRIMARY KEY,\n"
                                     "    path TEXT UNIQUE NOT NULL,\n"
                                     "    name TEXT NOT NULL,\n"
                                     "    date REAL NOT NULL,\n"
                                     "    added REAL NOT NULL,\n"
                                     "    bytes INTEGER NOT NULL DEFAULT 0,\n"
                                     "    width INTEGER NOT NULL DEFAULT 0,\n"
                                     "    height INTEGER NOT NULL DEFAULT 0,\n"
                                     "    appName TEXT NOT NULL DEFAULT '',\n"
                                     "    captureType TEXT NOT NULL DEFAULT '',\n"
                                     "    filed INTEGER NOT NULL DEFAULT 0,\n"
                                     "    ocr TEXT NOT NULL DEFAULT '',\n"
                                     "    ocrDone INTEGER NOT NULL DEFAULT 0,\n"
                                     "    note TEXT NOT NULL DEFAULT '',\n"
                                     "    tags TEXT NOT NULL DEFAULT '',\n"
                                     "    favorite INTEGER NOT NULL DEFAULT 0\n"
                                     ")";

// The index also keeps every word under its first one and two letters: a
// search runs on every keystroke, its last word is a prefix, and a prefix of
// one or two letters would otherwise merge the entries of every word it
// begins, in the whole library, each time.
#define LUMBRIX_TEXT_INDEX "fts5(name, appName, ocr, note, tags, tokenize='unicode61', prefix='1 2')"

constexpr const char *kSchema[] = {
    "PRAGMA journal_mode=WAL",
    kShotsTable,
    "CREATE VIRTUAL TABLE IF NOT EXISTS shots_fts USING " LUMBRIX_TEXT_INDEX,
    "ALTER TABLE shots ADD COLUMN sensitive TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE shots ADD COLUMN phash INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE shots ADD COLUMN barcodes TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE shots ADD COLUMN codesDone INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE shots ADD COLUMN bundleID TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE shots ADD COLUMN shownName TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE shots ADD COLUMN appAttributionTrusted INTEGER NOT NULL DEFAULT 0",
    // The file's modification time (nanoseconds) when the row took its size;
    // 0 where that is not known: rows of older catalogues, and rows whose file
    // moved, until a scan finds the file of the size the row has.
    "ALTER TABLE shots ADD COLUMN modified INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE IF NOT EXISTS ignored (path TEXT PRIMARY KEY)",
    "CREATE INDEX IF NOT EXISTS shots_date ON shots(date)",
    "CREATE INDEX IF NOT EXISTS shots_filed ON shots(filed)",
    "CREATE TABLE IF NOT EXISTS misses (id INTEGER PRIMARY KEY, path TEXT NOT NULL, since REAL NOT NULL)",
    // The pipelines ask for their next batch on the main thread after every
    // capture: without these, each asks walks every row of the library.
    "CREATE INDEX IF NOT EXISTS shots_pending_ocr ON shots(date) WHERE ocrDone = 0",
    "CREATE INDEX IF NOT EXISTS shots_pending_codes ON shots(date) WHERE codesDone = 0",
    "CREATE INDEX IF NOT EXISTS shots_pending_hash ON shots(date) WHERE phash = 0",
};

constexpr const char kAllShots[] = "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots ORDER BY date DESC";
constexpr const char kShotsBetween[] = "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots WHERE id BETWEEN ? AND ?";
constexpr const char kIDBounds[] = "SELECT min(id), max(id) FROM shots";
constexpr const char kBeginRead[] = "BEGIN";
constexpr const char kShotByID[] = "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots WHERE id = ?";
constexpr const char kIndexedPaths[] = "SELECT path FROM shots";
constexpr const char kIgnoredPaths[] = "SELECT path FROM ignored";
constexpr const char kPathByID[] = "SELECT path FROM shots WHERE id = ?";
constexpr const char kPendingOCR[] =
    "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots WHERE ocrDone = 0 ORDER BY date DESC LIMIT ?";
constexpr const char kPendingCodes[] =
    "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots WHERE codesDone = 0 ORDER BY date DESC LIMIT ?";
constexpr const char kPendingHash[] =
    "SELECT " LUMBRIX_SHOT_COLUMNS " FROM shots WHERE phash = 0 ORDER BY date DESC LIMIT ?";
constexpr const char kAllTags[] = "SELECT tags FROM shots WHERE tags <> ''";
constexpr const char kSearchIDs[] = "SELECT rowid FROM shots_fts WHERE shots_fts MATCH ?";
constexpr const char kSearchIDsBetween[] =
    "SELECT rowid FROM shots_fts WHERE shots_fts MATCH ? AND rowid BETWEEN ? AND ?";
constexpr const char kSearchIDsWithSnippets[] =
    "SELECT rowid, CASE WHEN rowid BETWEEN ? AND ? THEN snippet(shots_fts, 2, char(2), char(3), '…', 10) END\n"
    "FROM shots_fts WHERE shots_fts MATCH ?";
constexpr const char kSearchSnippets[] = "SELECT rowid, snippet(shots_fts, 2, char(2), char(3), '…', 10)\n"
                                         "FROM shots_fts WHERE shots_fts MATCH ?";
constexpr const char kSearchSnippetsOf[] = "SELECT rowid, snippet(shots_fts, 2, char(2), char(3), '…', 10)\n"
                                           "FROM shots_fts WHERE shots_fts MATCH ? AND rowid BETWEEN ? AND ?";
constexpr const char kDataVersion[] = "PRAGMA data_version";

constexpr const char kInsert[] =
    "INSERT OR IGNORE INTO shots\n"
    "(path,name,date,added,bytes,width,height,appName,captureType,filed,ocr,ocrDone,note,tags,favorite,"
    "bundleID,appAttributionTrusted,modified)\n"
    "VALUES (?,?,?,?,?,?,?,?,?,?,'',0,'',?,0,?,?,?)";
constexpr const char kIDByPath[] = "SELECT id FROM shots WHERE path = ?";
// A moved file may have been copied, which sets another modification time.
constexpr const char kSetPath[] = "UPDATE shots SET path = ?, name = ?, filed = ?, modified = 0 WHERE id = ?";
constexpr const char kSetNote[] = "UPDATE shots SET note = ? WHERE id = ?";
constexpr const char kSetTags[] = "UPDATE shots SET tags = ? WHERE id = ?";
constexpr const char kSetOCR[] = "UPDATE shots SET ocr = ?, ocrDone = 1, sensitive = ? WHERE id = ?";
constexpr const char kSetApp[] =
    "UPDATE shots SET appName = ?, bundleID = ?, appAttributionTrusted = ? WHERE id = ?";
constexpr const char kSetFavorite[] = "UPDATE shots SET favorite = ? WHERE id = ?";
constexpr const char kSetBytes[] = "UPDATE shots SET bytes = ? WHERE id = ?";
constexpr const char kSetShownName[] = "UPDATE shots SET shownName = ? WHERE id = ?";
constexpr const char kSetCodes[] = "UPDATE shots SET barcodes = ?, codesDone = 1 WHERE id = ?";
constexpr const char kSetHash[] = "UPDATE shots SET phash = ? WHERE id = ?";
constexpr const char kSetFileReplaced[] =
    "UPDATE shots SET bytes = ?, width = ?, height = ?, modified = ?, ocr = '', ocrDone = 0, sensitive = '',\n"
    "phash = 0, barcodes = '', codesDone = 0 WHERE id = ?";
constexpr const char kSetModified[] = "UPDATE shots SET modified = ? WHERE id = ? AND bytes = ? AND modified = 0";
constexpr const char kDeleteFTS[] = "DELETE FROM shots_fts WHERE rowid = ?";
constexpr const char kInsertFTS[] =
    "INSERT INTO shots_fts (rowid, name, appName, ocr, note, tags) VALUES (?,?,?,?,?,?)";
constexpr const char kIgnore[] = "INSERT OR IGNORE INTO ignored (path) VALUES (?)";
constexpr const char kDeleteShot[] = "DELETE FROM shots WHERE id = ?";
constexpr const char kUnignore[] = "DELETE FROM ignored WHERE path = ?";
constexpr const char kBegin[] = "BEGIN IMMEDIATE";
constexpr const char kCommit[] = "COMMIT";
constexpr const char kRollback[] = "ROLLBACK";
constexpr const char kSavepoint[] = "SAVEPOINT lumbrix_write";
constexpr const char kRelease[] = "RELEASE lumbrix_write";
constexpr const char kRollbackToSavepoint[] = "ROLLBACK TO lumbrix_write";
constexpr const char kIndexedPathIDs[] = "SELECT id, path FROM shots";
constexpr const char kIndexedFiles[] = "SELECT id, path, bytes, modified FROM shots";
constexpr const char kMisses[] = "SELECT id, path, since FROM misses";
constexpr const char kClearMisses[] = "DELETE FROM misses";
constexpr const char kInsertMiss[] = "INSERT INTO misses (id, path, since) VALUES (?,?,?)";

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text)
        return QString(QLatin1String(""));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// The column's text; when it equals `known`, a copy of `known` sharing its storage.
QString columnText(sqlite3_stmt *stmt, int column, const QString *known)
{
    if (!known)
        return columnText(stmt, column);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text)
        return QString(QLatin1String(""));
    const qsizetype bytes = sqlite3_column_bytes(stmt, column);
    // UTF-16 never takes more code units than UTF-8 takes bytes.
    if (known->size() <= bytes && QAnyStringView::equal(QStringView(*known), QUtf8StringView(text, bytes)))
        return *known;
    return QString::fromUtf8(text, bytes);
}

// The line Database::headlineOf() keeps is looked for in this many bytes of
// the text: a row shows less than that of it.
constexpr qsizetype headlineBytes = 512;

QString headlineOfUtf8(const char *text, qsizetype bytes)
{
    qsizetype take = std::min(bytes, headlineBytes);
    // Never a cut inside a character's bytes.
    while (take > 0 && take < bytes && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80)
        --take;
    Shot probe;
    probe.ocr = QString::fromUtf8(text, take);
    QString headline = probe.ocrHeadline();
    // A text of blanks alone still reads as a text.
    if (headline.isEmpty() && !probe.ocr.isEmpty())
        return probe.ocr.left(1);
    return headline;
}

// The recognised-text column as `texts` keeps it; shares `known` when equal.
QString columnOCR(sqlite3_stmt *stmt, int column, const QString *known, Database::Texts texts)
{
    if (texts == Database::Texts::whole)
        return columnText(stmt, column, known);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text)
        return QString(QLatin1String(""));
    QString headline = headlineOfUtf8(text, sqlite3_column_bytes(stmt, column));
    if (known && *known == headline)
        return *known;
    return headline;
}

bool columnFlag(sqlite3_stmt *stmt, int column)
{
    return sqlite3_column_int64(stmt, column) == 1;
}

QStringList splitDroppingEmpty(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void readShot(sqlite3_stmt *stmt, const Shot *known, Shot &s, Database::Texts texts)
{
    s.id = sqlite3_column_int64(stmt, 0);
    s.path = columnText(stmt, 1, known ? &known->path : nullptr);
    s.name = columnText(stmt, 2, known ? &known->name : nullptr);
    s.date = sqlite3_column_double(stmt, 3);
    s.added = sqlite3_column_double(stmt, 4);
    s.bytes = sqlite3_column_int64(stmt, 5);
    s.width = static_cast<int>(sqlite3_column_int64(stmt, 6));
    s.height = static_cast<int>(sqlite3_column_int64(stmt, 7));
    s.appName = columnText(stmt, 8, known ? &known->appName : nullptr);
    s.captureType = columnText(stmt, 9, known ? &known->captureType : nullptr);
    s.filed = columnFlag(stmt, 10);
    s.ocr = columnOCR(stmt, 11, known ? &known->ocr : nullptr, texts);
    s.ocrDone = columnFlag(stmt, 12);
    s.note = columnText(stmt, 13, known ? &known->note : nullptr);
    s.tags = splitDroppingEmpty(columnText(stmt, 14));
    s.favorite = columnFlag(stmt, 15);
    s.sensitive = splitDroppingEmpty(columnText(stmt, 16));
    s.phash = sqlite3_column_int64(stmt, 17);
    const QString barcodes = columnText(stmt, 18);
    if (!barcodes.isEmpty())
        s.barcodes = barcodes.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    s.bundleID = columnText(stmt, 19, known ? &known->bundleID : nullptr);
    s.shownName = columnText(stmt, 20, known ? &known->shownName : nullptr);
    s.appAttributionTrusted = columnFlag(stmt, 21);
    s.modifiedNs = sqlite3_column_int64(stmt, 22);
}

QString lastPathComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The database's own consistency check, read-only: every page reachable and
// well formed. A file that is no database at all fails it too.
bool passesQuickCheck(sqlite3 *connection, const QString &path)
{
    sqlite3_stmt *stmt = nullptr;
    bool ok = false;
    QString problem;
    if (sqlite3_prepare_v2(connection, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        ok = result && std::strcmp(result, "ok") == 0;
        if (!ok)
            problem = QString::fromUtf8(result ? result : "no result");
    } else {
        problem = QString::fromUtf8(sqlite3_errmsg(connection));
    }
    sqlite3_finalize(stmt);
    if (!ok)
        qWarning().noquote() << QStringLiteral("Lumbrix: the catalogue at %1 failed its check (%2); it is left as it is")
                                    .arg(path, problem);
    return ok;
}

// A catalogue made before the index kept prefixes gets its index made again,
// in one transaction: until it commits, readers see the old one.
void upgradeTextIndex(sqlite3 *connection, const QString &path)
{
    const auto single = [connection](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        QByteArray value;
        if (sqlite3_prepare_v2(connection, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return value;
    };
    constexpr const char definition[] = "SELECT sql FROM sqlite_master WHERE name = 'shots_fts'";
    if (single(definition).contains("prefix="))
        return;
    // The other process may have begun the same; it is read again under the lock.
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    const QByteArray found = single(definition);
    if (found.isEmpty() || found.contains("prefix=")) {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    qInfo().noquote() << QStringLiteral("Lumbrix: making the text index of the catalogue at %1 again, for faster search (%2 shots)")
                             .arg(path, QString::fromUtf8(single("SELECT count(*) FROM shots_fts")));
    constexpr const char rebuild[] =
        "CREATE VIRTUAL TABLE shots_fts_rebuilt USING " LUMBRIX_TEXT_INDEX ";\n"
        "INSERT INTO shots_fts_rebuilt (rowid, name, appName, ocr, note, tags)\n"
        "    SELECT rowid, name, appName, ocr, note, tags FROM shots_fts;\n"
        "DROP TABLE shots_fts;\n"
        "ALTER TABLE shots_fts_rebuilt RENAME TO shots_fts;\n"
        "COMMIT";
    char *message = nullptr;
    if (sqlite3_exec(connection, rebuild, nullptr, nullptr, &message) != SQLITE_OK) {
        // Searches still work on the old index; the next start tries again.
        qWarning().noquote() << QStringLiteral("Lumbrix: the text index of the catalogue at %1 was left as it was (%2)")
                                    .arg(path, QString::fromUtf8(message ? message : "unknown error"));
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
}

LumbrixError cannotOpen(const QString &path)
{
    return {QStringLiteral("Lumbrix"), 1, QStringLiteral("Cannot open database at ") + path};
}

// Creates `folder` and its missing ancestors with `mode` for the folder itself.
bool makeFolder(const QString &folder, mode_t mode, LumbrixError *error)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makeFolder(parent, 0777, error))
        return false;
    if (::mkdir(native.constData(), mode) == 0 || errno == EEXIST)
        return true;
    const int code = errno;
    if (error)
        *error = {QStringLiteral("POSIX"), code,
                  QStringLiteral("Cannot create folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(code)))};
    return false;
}

} // namespace

// A cached statement borrowed for one use; reset when the borrow ends so that no
// read transaction stays open (it would freeze the data version).
class Database::Statement {
public:
    Statement(Database &database, const char *sql)
        : m_db(database)
        , m_sql(sql)
    {
        auto found = m_db.m_cache.find(sql);
        if (found != m_db.m_cache.end() && !found->second.inUse) {
            m_cached = &found->second;
            m_cached->inUse = true;
            m_stmt = m_cached->stmt;
            return;
        }
        const bool cacheable = found == m_db.m_cache.end();
        if (sqlite3_prepare_v3(m_db.db, sql, -1, cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr)
            != SQLITE_OK) {
            m_db.logError(sql);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            return;
        }
        if (cacheable) {
            m_cached = &m_db.m_cache[sql];
            m_cached->stmt = m_stmt;
            m_cached->inUse = true;
        }
    }

    ~Statement()
    {
        if (!m_stmt)
            return;
        if (m_cached) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            m_cached->inUse = false;
        } else {
            sqlite3_finalize(m_stmt);
        }
    }

    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepared() const { return m_stmt != nullptr; }
    sqlite3_stmt *handle() const { return m_stmt; }

    bool bind(std::initializer_list<Value> args)
    {
        int position = 1;
        for (const Value &value : args) {
            int rc = SQLITE_OK;
            if (const auto *text = std::get_if<QString>(&value)) {
                const QByteArray utf8 = text->toUtf8();
                rc = sqlite3_bind_text(m_stmt, position, utf8.constData(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
            } else if (const auto *integer = std::get_if<qint64>(&value)) {
                rc = sqlite3_bind_int64(m_stmt, position, *integer);
            } else if (const auto *flag = std::get_if<bool>(&value)) {
                rc = sqlite3_bind_int(m_stmt, position, *flag ? 1 : 0);
            } else if (const auto *real = std::get_if<double>(&value)) {
                rc = sqlite3_bind_double(m_stmt, position, *real);
            } else {
                rc = sqlite3_bind_null(m_stmt, position);
            }
            if (rc != SQLITE_OK) {
                m_db.logError(m_sql);
                return false;
            }
            ++position;
        }
        return true;
    }

    // SQLITE_ROW or SQLITE_DONE, or an error code, which is logged.
    int step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_db.logError(m_sql);
        return rc;
    }

private:
    Database &m_db;
    const char *m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    Cached *m_cached = nullptr;
};

QString Database::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Lumbrix/lumbrix.sqlite");
}

std::unique_ptr<Database> Database::open(const QString &path, LumbrixError *error)
{
    LumbrixError failure;
    // The catalogue holds recognised text, which can hold secrets: owner only.
    if (!makeFolder(QFileInfo(path).absolutePath(), 0700, &failure)) {
        if (error)
            *error = failure;
        return nullptr;
    }

    const QByteArray native = QFile::encodeName(path);
    // SQLite would create the file world-readable; its journal files copy this mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);

    sqlite3 *connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(native.constData(), &connection, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        if (error)
            *error = cannotOpen(path);
        return nullptr;
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);

    // A truncated or partly overwritten file would otherwise read as a smaller
    // or empty library, and the next scan would forget every shot it lost.
    // Checked before the schema statements, which would write to it.
    if (!passesQuickCheck(connection, path)) {
        sqlite3_close(connection);
        if (error)
            *error = cannotOpen(path);
        return nullptr;
    }

    // Schema statements fail harmlessly on a catalogue that already has them
    // (duplicate columns); only a file that is no database at all is fatal.
    for (const char *statement : kSchema) {
        const int rc = sqlite3_exec(connection, statement, nullptr, nullptr, nullptr);
        if (rc == SQLITE_NOTADB) {
            sqlite3_close(connection);
            if (error)
                *error = cannotOpen(path);
            return nullptr;
        }
    }
    upgradeTextIndex(connection, path);
    return std::unique_ptr<Database>(new Database(connection));
}

namespace {

sqlite3 *openChecked(const QString &path, int flags, QString *reason)
{
    sqlite3 *connection = nullptr;
    if (const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, flags, nullptr);
        rc != SQLITE_OK) {
        if (reason)
            *reason = QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
        sqlite3_close(connection);
        return nullptr;
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    return connection;
}

} // namespace

std::unique_ptr<Database> Database::openWriter(const QString &path, QString *reason)
{
    // Never creates the file: open() made and checked it.
    sqlite3 *connection = openChecked(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, reason);
    return connection ? std::unique_ptr<Database>(new Database(connection)) : nullptr;
}

std::unique_ptr<Database> Database::openReader(const QString &path, QString *reason)
{
    sqlite3 *connection = openChecked(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, reason);
    return connection ? std::unique_ptr<Database>(new Database(connection)) : nullptr;
}

std::unique_ptr<Database> Database::openEmpty()
{
    sqlite3 *connection = nullptr;
    if (sqlite3_open_v2(":memory:", &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return nullptr;
    }
    // The tables exist, so that reads find nothing instead of failing; then
    // every write fails as it would on a read-only connection.
    for (const char *statement : kSchema)
        sqlite3_exec(connection, statement, nullptr, nullptr, nullptr);
    sqlite3_exec(connection, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return std::unique_ptr<Database>(new Database(connection));
}

Database::Database(sqlite3 *connection)
    : db(connection)
{
}

Database::~Database()
{
    for (auto &entry : m_cache)
        sqlite3_finalize(entry.second.stmt);
    sqlite3_close(db);
}

void Database::logError(const char *sql) const
{
    // Only the statement text: bound values carry recognised text.
    qWarning().noquote() << QStringLiteral("Lumbrix SQL error: ") + QString::fromUtf8(sqlite3_errmsg(db))
            + QStringLiteral(" — ") + QString::fromUtf8(sql);
}

bool Database::run(const char *sql, std::initializer_list<Value> args)
{
    Statement statement(*this, sql);
    if (!statement.prepared() || !statement.bind(args))
        return false;
    return statement.step() == SQLITE_DONE;
}

bool Database::runChanging(const char *sql, std::initializer_list<Value> args)
{
    return run(sql, args) && sqlite3_changes(db) > 0;
}

template<typename Work>
bool Database::inWriteTransaction(Work &&work)
{
    if (!sqlite3_get_autocommit(db)) {
        // Inside transaction(): a failed write undoes only itself.
        if (!run(kSavepoint, {}))
            return false;
        if (work() && run(kRelease, {}))
            return true;
        run(kRollbackToSavepoint, {});
        run(kRelease, {});
        return false;
    }
    if (!run(kBegin, {}))
        return false;
    if (work() && run(kCommit, {}))
        return true;
    run(kRollback, {});
    return false;
}

QList<Shot> Database::shots(const char *sql, std::initializer_list<Value> args, const QList<Shot> *previous,
                            bool *complete, Texts texts)
{
    QList<Shot> result;
    if (complete)
        *complete = false;
    Statement statement(*this, sql);
    if (!statement.prepared() || !statement.bind(args))
        return result;
    // The earlier list is mostly in the same order: its next shot is tried
    // first, a map by id only when that fails.
    qsizetype next = 0;
    std::optional<QHash<qint64, qsizetype>> positionOfID;
    if (previous)
        result.reserve(previous->size());
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        const Shot *known = nullptr;
        if (previous) {
            const qint64 id = sqlite3_column_int64(statement.handle(), 0);
            qsizetype position = -1;
            if (next < previous->size() && previous->at(next).id == id) {
                position = next;
            } else {
                if (!positionOfID) {
                    positionOfID.emplace();
                    positionOfID->reserve(previous->size());
                    for (qsizetype i = 0; i < previous->size(); ++i)
                        positionOfID->insert(previous->at(i).id, i);
                }
                position = positionOfID->value(id, -1);
            }
            if (position >= 0) {
                known = &previous->at(position);
                next = position + 1;
            }
        }
        readShot(statement.handle(), known, result.emplaceBack(), texts);
    }
    if (complete)
        *complete = rc == SQLITE_DONE;
    return result;
}

QSet<QString> Database::paths(const char *sql)
{
    QSet<QString> result;
    Statement statement(*this, sql);
    if (!statement.prepared())
        return result;
    while (statement.step() == SQLITE_ROW)
        result.insert(columnText(statement.handle(), 0));
    return result;
}

QString Database::headlineOf(const QString &text)
{
    // One character more than the bytes can hold, so that no pair of
    // surrogates is split before the cut.
    const QByteArray utf8 = text.left(headlineBytes + 1).toUtf8();
    return headlineOfUtf8(utf8.constData(), utf8.size());
}

bool Database::readsShots()
{
    // Preparing checks every name against the schema, and reads no row.
    sqlite3_stmt *stmt = nullptr;
    const bool prepared = sqlite3_prepare_v2(db, kShotsBetween, -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return prepared;
}

QList<Shot> Database::allShots(Texts texts)
{
    return shots(kAllShots, {}, nullptr, nullptr, texts);
}

QList<Shot> Database::allShots(const QList<Shot> &previous, Texts texts)
{
    return shots(kAllShots, {}, &previous, nullptr, texts);
}

QList<Shot> Database::allShotsSideBySide(const QString &path, int helpers, Texts texts)
{
    qint64 low = 0, high = -1;
    {
        Statement bounds(*this, kIDBounds);
        if (bounds.prepared() && bounds.step() == SQLITE_ROW && sqlite3_column_type(bounds.handle(), 0) != SQLITE_NULL) {
            low = sqlite3_column_int64(bounds.handle(), 0);
            high = sqlite3_column_int64(bounds.handle(), 1);
        }
    }
    // A small library is read faster than the helpers open.
    constexpr qint64 readAlone = 4096;
    if (helpers <= 0 || high - low < readAlone)
        return allShots(texts);

    // More stretches than connections, so that one that reads slower (its
    // rows hold more text, its thread gets less time) takes fewer of them.
    const int connections = helpers + 1;
    const qint64 stretches = qint64(connections) * 4;
    const qint64 span = (high - low) / stretches + 1;
    std::vector<QList<Shot>> read(static_cast<size_t>(stretches));
    std::atomic<qint64> next{0};
    struct Reader {
        std::unique_ptr<Database> own;
        Database *db = nullptr;
        qint32 versionBefore = 0;
        bool ok = false;
        bool failed = false;
    };
    std::vector<Reader> readers(static_cast<size_t>(connections));
    std::vector<int> indices(static_cast<size_t>(connections));
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(&loop_pool::instance(), indices, [&](int index) {
        Reader &reader = readers[size_t(index)];
        if (index == 0) {
            reader.db = this;
        } else {
            reader.own = openReader(path);
            reader.db = reader.own.get();
        }
        if (!reader.db)
            return;
        reader.versionBefore = reader.db->dataVersion();
        // One read transaction for all its stretches: one state of the file.
        if (!reader.db->run(kBeginRead, {}))
            return;
        reader.ok = true;
        for (qint64 k = next++; k < stretches; k = next++) {
            const qint64 from = low + k * span;
            bool complete = false;
            read[size_t(k)] =
                reader.db->shots(kShotsBetween, {from, std::min(high, from + span - 1)}, nullptr, &complete, texts);
            // A stretch read in part would leave its other rows out of the
            // library: the whole list is read again below.
            if (!complete) {
                reader.failed = true;
                break;
            }
        }
        reader.db->run(kCommit, {});
    });

    // A connection's data version changes with every commit of another one
    // after it was asked last: unchanged on each, none committed between the
    // first connection's start and the last one's end. A helper that could
    // not open or begin took no stretch; one whose read failed did.
    bool oneState = readers[0].ok;
    for (Reader &reader : readers) {
        if (reader.failed || (reader.ok && reader.db->dataVersion() != reader.versionBefore))
            oneState = false;
    }
    if (!oneState)
        return allShots(texts);

    // Into the catalogue's order: newest first, of equal dates the later row first.
    struct Place {
        TimeStamp date;
        qint64 id;
        Shot *shot;
    };
    std::vector<Place> places;
    for (QList<Shot> &stretch : read) {
        for (Shot &shot : stretch)
            places.push_back(Place{shot.date, shot.id, &shot});
    }
    std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        return a.date > b.date || (a.date == b.date && a.id > b.id);
    });
    QList<Shot> result;
    result.reserve(qsizetype(places.size()));
    for (const Place &place : places)
        result.append(std::move(*place.shot));
    return result;
}

std::optional<Shot> Database::shot(qint64 id)
{
    QList<Shot> found = shots(kShotByID, {id});
    if (found.isEmpty())
        return std::nullopt;
    return std::move(found.first());
}

bool Database::transaction(const std::function<bool()> &work)
{
    if (!sqlite3_get_autocommit(db))
        return work();
    if (!run(kBegin, {}))
        return work();
    if (work() && run(kCommit, {}))
        return true;
    run(kRollback, {});
    return false;
}

bool Database::transactionAt(qint64 id, const QString &path, const std::function<bool()> &work)
{
    return transaction([&] {
        const std::optional<Shot> row = shot(id);
        return row && row->path == path && work();
    });
}

QHash<QString, qint64> Database::indexedPathIDs()
{
    QHash<QString, qint64> result;
    Statement statement(*this, kIndexedPathIDs);
    if (!statement.prepared())
        return result;
    while (statement.step() == SQLITE_ROW)
        result.insert(columnText(statement.handle(), 1), sqlite3_column_int64(statement.handle(), 0));
    return result;
}

QHash<QString, Database::IndexedFile> Database::indexedFiles()
{
    QHash<QString, IndexedFile> result;
    Statement statement(*this, kIndexedFiles);
    if (!statement.prepared())
        return result;
    while (statement.step() == SQLITE_ROW) {
        sqlite3_stmt *row = statement.handle();
        result.insert(columnText(row, 1),
                      {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3)});
    }
    return result;
}

std::optional<qint64> Database::idOfPath(const QString &path)
{
    Statement lookup(*this, kIDByPath);
    if (!lookup.prepared() || !lookup.bind({path}) || lookup.step() != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(lookup.handle(), 0);
}

QSet<QString> Database::indexedPaths()
{
    return paths(kIndexedPaths);
}

QSet<QString> Database::ignoredPaths()
{
    return paths(kIgnoredPaths);
}

QHash<qint64, Database::Miss> Database::misses()
{
    QHash<qint64, Miss> result;
    Statement statement(*this, kMisses);
    if (!statement.prepared())
        return result;
    while (statement.step() == SQLITE_ROW) {
        result.insert(sqlite3_column_int64(statement.handle(), 0),
                      {columnText(statement.handle(), 1), sqlite3_column_double(statement.handle(), 2)});
    }
    return result;
}

QList<Shot> Database::pendingOCR(int limit)
{
    return shots(kPendingOCR, {qint64(limit)});
}

QList<Shot> Database::pendingCodes(int limit)
{
    return shots(kPendingCodes, {qint64(limit)});
}

QList<Shot> Database::pendingHash(int limit)
{
    return shots(kPendingHash, {qint64(limit)});
}

QStringList Database::allTags()
{
    QSet<QString> distinct;
    {
        Statement statement(*this, kAllTags);
        if (!statement.prepared())
            return {};
        while (statement.step() == SQLITE_ROW) {
            for (const QString &tag : columnText(statement.handle(), 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
                distinct.insert(tag);
        }
    }
    return sortedTags(distinct);
}

// Tags sorted by code point: UTF-16 order puts supplementary characters before
// U+E000..U+FFFF, UCS-4 order does not.
QStringList Database::sortedTags(const QSet<QString> &distinct)
{
    QStringList tags(distinct.begin(), distinct.end());
    std::sort(tags.begin(), tags.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return tags;
}

QStringList Database::tagsOf(const QList<Shot> &shots)
{
    QSet<QString> distinct;
    for (const Shot &shot : shots) {
        for (const QString &tag : shot.tags)
            distinct.insert(tag);
    }
    return sortedTags(distinct);
}

QString Database::matchExpression(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && isBlank(query[start]))
        ++start;
    while (end > start && isBlank(query[end - 1]))
        --end;
    if (start == end)
        return QString();
    QStringList terms;
    for (QString piece : query.mid(start, end - start).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        piece.remove(QLatin1Char('"'));
        terms.append(QLatin1Char('"') + piece + QStringLiteral("\"*"));
    }
    return terms.join(QLatin1Char(' '));
}

std::optional<QSet<qint64>> Database::searchIDs(const QString &query)
{
    std::optional<Found> found = search(query, {});
    if (!found)
        return std::nullopt;
    return QSet<qint64>(found->ids.begin(), found->ids.end());
}

std::optional<Database::Found> Database::search(const QString &query, const QList<qint64> &excerptsOf)
{
    const QString expression = matchExpression(query);
    if (expression.isNull())
        return std::nullopt;
    // Every excerpt in the range is made, asked for or not: the range stays
    // short, so that a sort whose first cells lie far apart in the catalogue
    // does not make an excerpt for most of it.
    constexpr qint64 span = 256;
    qint64 low = 1, high = 0;
    for (const qint64 id : excerptsOf) {
        const qint64 newLow = low > high ? id : std::min(low, id);
        const qint64 newHigh = low > high ? id : std::max(high, id);
        if (newHigh - newLow >= span)
            break;
        low = newLow;
        high = newHigh;
    }
    const bool withSnippets = !excerptsOf.isEmpty();
    Found found;
    Statement statement(*this, withSnippets ? kSearchIDsWithSnippets : kSearchIDs);
    if (!statement.prepared()
        || !(withSnippets ? statement.bind({low, high, expression}) : statement.bind({expression})))
        return found;
    // Room for about as many matches as the last search had: grown by
    // doubling instead, the list of a large library would pass the size from
    // which memory is mapped afresh for every search (and written to anew,
    // one page fault each 4 kB).
    std::vector<qint64> rows;
    rows.reserve(m_lastMatchCount + m_lastMatchCount / 8);
    while (statement.step() == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(statement.handle(), 0);
        rows.push_back(id);
        if (withSnippets && id >= low && id <= high) {
            found.covered.append(id);
            QString snippet = columnText(statement.handle(), 1);
            if (!snippet.isEmpty())
                found.snippets.insert(id, std::move(snippet));
        }
    }
    m_lastMatchCount = rows.size();
    found.ids = IdSet(std::move(rows));
    return found;
}

std::optional<IdSet> Database::searchBetween(const QString &query, qint64 low, qint64 high)
{
    const QString expression = matchExpression(query);
    if (expression.isNull())
        return std::nullopt;
    std::vector<qint64> rows;
    Statement statement(*this, kSearchIDsBetween);
    if (!statement.prepared() || !statement.bind({expression, low, high}))
        return IdSet();
    while (statement.step() == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(statement.handle(), 0));
    return IdSet(std::move(rows));
}

void Database::prepareSearch()
{
    // A letter that begins words in most texts, with excerpts as a search
    // field asks for them and without, and over a range, as quick find does.
    (void)search(QStringLiteral("a"), {1});
    (void)search(QStringLiteral("a"), {});
    (void)searchBetween(QStringLiteral("a"), 1, 1);
}

QHash<qint64, QString> Database::searchSnippets(const QString &query)
{
    QHash<qint64, QString> snippets;
    const QString expression = matchExpression(query);
    if (expression.isNull())
        return snippets;
    Statement statement(*this, kSearchSnippets);
    if (!statement.prepared() || !statement.bind({expression}))
        return snippets;
    while (statement.step() == SQLITE_ROW) {
        QString snippet = columnText(statement.handle(), 1);
        if (!snippet.isEmpty())
            snippets.insert(sqlite3_column_int64(statement.handle(), 0), std::move(snippet));
    }
    return snippets;
}

QHash<qint64, QString> Database::searchSnippets(const QString &query, const QList<qint64> &ids)
{
    QHash<qint64, QString> snippets;
    const QString expression = matchExpression(query);
    if (expression.isNull() || ids.isEmpty())
        return snippets;
    // Rows are asked for by ranges of nearby ids: the full-text index seeks to
    // a rowid range, while a list of single ids would repeat the whole match
    // for each of them.
    constexpr qint64 gap = 64;
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const QSet<qint64> wanted(ids.cbegin(), ids.cend());
    qsizetype first = 0;
    while (first < sorted.size()) {
        qsizetype last = first;
        while (last + 1 < sorted.size() && sorted[last + 1] - sorted[last] <= gap)
            ++last;
        Statement statement(*this, kSearchSnippetsOf);
        if (!statement.prepared() || !statement.bind({expression, sorted[first], sorted[last]}))
            return snippets;
        while (statement.step() == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(statement.handle(), 0);
            QString snippet = columnText(statement.handle(), 1);
            if (!snippet.isEmpty() && wanted.contains(id))
                snippets.insert(id, std::move(snippet));
        }
        first = last + 1;
    }
    return snippets;
}

qint64 Database::changeCount()
{
    return sqlite3_total_changes64(db);
}

qint32 Database::dataVersion()
{
    Statement statement(*this, kDataVersion);
    if (!statement.prepared() || statement.step() != SQLITE_ROW)
        return 0;
    return static_cast<qint32>(sqlite3_column_int64(statement.handle(), 0));
}

bool Database::reindex(qint64 id)
{
    const std::optional<Shot> s = shot(id);
    if (!s)
        return true;
    return run(kDeleteFTS, {id})
        && run(kInsertFTS, {id, s->name, s->appName, s->ocr, s->note, s->tags.join(QLatin1Char(','))});
}

qint64 Database::insert(const Shot &s)
{
    return inserted(s, 0).id;
}

qint64 Database::insertNew(const Shot &s, qint64 modifiedNs)
{
    const Inserted row = inserted(s, modifiedNs);
    return row.created ? row.id : 0;
}

Database::Inserted Database::inserted(const Shot &s, qint64 modifiedNs)
{
    Inserted row;
    const bool committed = inWriteTransaction([&] {
        if (!run(kInsert, {s.path, s.name, s.date, s.added, s.bytes, qint64(s.width), qint64(s.height), s.appName,
                           s.captureType, s.filed, s.tags.join(QLatin1Char(',')), s.bundleID,
                           s.appAttributionTrusted, modifiedNs}))
            return false;
        // An ignored insert changes no row.
        row.created = sqlite3_changes(db) > 0;
        {
            Statement lookup(*this, kIDByPath);
            if (!lookup.prepared() || !lookup.bind({s.path}))
                return false;
            const int rc = lookup.step();
            if (rc == SQLITE_ROW)
                row.id = sqlite3_column_int64(lookup.handle(), 0);
            else if (rc != SQLITE_DONE)
                return false;
        }
        return row.id == 0 || reindex(row.id);
    });
    return committed ? row : Inserted{};
}

bool Database::setPath(qint64 id, const QString &path, bool filed)
{
    QString before;
    const bool moved = inWriteTransaction([&] {
        if (const std::optional<Shot> row = shot(id))
            before = row->path;
        return runChanging(kSetPath, {path, lastPathComponent(path), filed, id}) && reindex(id);
    });
    // Thumbnails name the file by its path: the old path's would show it under
    // a name that is no longer its own.
    if (moved && before != path)
        thumbnail_files::forget(before);
    return moved;
}

bool Database::setNote(qint64 id, const QString &note)
{
    return inWriteTransaction([&] { return run(kSetNote, {note, id}) && reindex(id); });
}

bool Database::setTags(qint64 id, const QStringList &tags)
{
    return inWriteTransaction([&] { return run(kSetTags, {tags.join(QLatin1Char(',')), id}) && reindex(id); });
}

bool Database::changeTags(qint64 id, const std::function<QStringList(QStringList tags)> &change)
{
    return inWriteTransaction([&] {
        const std::optional<Shot> row = shot(id);
        if (!row)
            return false;
        const QStringList tags = change(row->tags);
        if (tags == row->tags)
            return true;
        return run(kSetTags, {tags.join(QLatin1Char(',')), id}) && reindex(id);
    });
}

bool Database::setOCR(qint64 id, const QString &text, const QStringList &sensitive)
{
    QString path;
    const bool written = inWriteTransaction([&] {
        if (!sensitive.isEmpty()) {
            if (const std::optional<Shot> row = shot(id))
                path = row->path;
        }
        return runChanging(kSetOCR, {text, sensitive.join(QLatin1Char(',')), id}) && reindex(id);
    });
    // A thumbnail any program can read would show the secrets.
    if (written && !path.isEmpty())
        thumbnail_files::forget(path);
    return written;
}

bool Database::setApp(qint64 id, const QString &name, const QString &bundleID, bool trusted)
{
    return inWriteTransaction([&] { return run(kSetApp, {name, bundleID, trusted, id}) && reindex(id); });
}

bool Database::setFavorite(qint64 id, bool favorite)
{
    return run(kSetFavorite, {favorite, id});
}

bool Database::setBytes(qint64 id, qint64 bytes)
{
    return run(kSetBytes, {bytes, id});
}

bool Database::setShownName(qint64 id, const QString &name)
{
    return run(kSetShownName, {name, id});
}

bool Database::setCodes(qint64 id, const QStringList &payloads)
{
    return run(kSetCodes, {payloads.join(QLatin1Char('\n')), id});
}

bool Database::setHash(qint64 id, qint64 hash)
{
    return run(kSetHash, {hash, id});
}

bool Database::setFileReplaced(qint64 id, qint64 bytes, int width, int height, qint64 modifiedNs)
{
    QString path;
    const bool written = inWriteTransaction([&] {
        if (const std::optional<Shot> row = shot(id))
            path = row->path;
        return runChanging(kSetFileReplaced, {bytes, qint64(width), qint64(height), modifiedNs, id}) && reindex(id);
    });
    // The desktop's thumbnails show the old picture.
    if (written && !path.isEmpty())
        thumbnail_files::forget(path);
    return written;
}

bool Database::setModified(qint64 id, qint64 bytes, qint64 modifiedNs)
{
    return run(kSetModified, {modifiedNs, id, bytes});
}

bool Database::remove(qint64 id, bool ignorePath)
{
    QString path;
    const bool removed = inWriteTransaction([&] {
        const std::optional<Shot> s = shot(id);
        if (s)
            path = s->path;
        if (ignorePath && s && !run(kIgnore, {s->path}))
            return false;
        return run(kDeleteShot, {id}) && run(kDeleteFTS, {id});
    });
    // The file was trashed, deleted or left the library: its thumbnails go too.
    if (removed)
        thumbnail_files::forget(path);
    return removed;
}

qsizetype Database::removeAll(const QList<qint64> &ids, bool ignorePaths)
{
    // No savepoint a row, as remove() inside a transaction makes: the text
    // index writes out its pending changes at each one, which took a batch of
    // a whole library from a second to many. A statement that fails undoes
    // itself only; its row stays and the others still go.
    QStringList paths;
    const bool committed = transaction([&] {
        for (const qint64 id : ids) {
            QString path;
            {
                Statement lookup(*this, kPathByID);
                if (!lookup.prepared() || !lookup.bind({id}) || lookup.step() != SQLITE_ROW)
                    continue;
                path = columnText(lookup.handle(), 0);
            }
            // The row first: a delete refused leaves nothing else changed.
            if (!run(kDeleteShot, {id}))
                continue;
            if ((!ignorePaths || run(kIgnore, {path})) && run(kDeleteFTS, {id}))
                paths.append(path);
        }
        // Before the commit, as remove() does: whoever sees the rows gone
        // finds their thumbnails gone too.
        thumbnail_files::forget(paths);
        return true;
    });
    return committed ? paths.size() : 0;
}

bool Database::unignore(const QString &path)
{
    return run(kUnignore, {path});
}

bool Database::setMisses(const QHash<qint64, Miss> &misses)
{
    return inWriteTransaction([&] {
        if (!run(kClearMisses, {}))
            return false;
        for (auto it = misses.constBegin(); it != misses.constEnd(); ++it) {
            if (!run(kInsertMiss, {it.key(), it->path, it->since}))
                return false;
        }
        return true;
    });
}
