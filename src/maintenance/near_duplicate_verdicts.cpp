/*
 * Keeps yes-or-no verdicts for pairs of shot fingerprints in an in-memory hash, backed by a
 * single-table SQLite file. The first call to find, add or keepOnly loads the whole table once;
 * later reads use only the hash. add writes just the new rows, while keepOnly prunes the hash and
 * then rewrites the whole table. Both go through write, which opens a fresh connection for each
 * call. Pairs are always stored smaller fingerprint first, so a lookup works in either order.
 */
#include "maintenance/near_duplicate_verdicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace {

using Pair = NearDuplicateVerdicts::Pair;

struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

struct Finaliser {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finaliser>;

// The pair is the primary key, so a pair has at most one verdict row, and WITHOUT ROWID stores
// rows directly in that key's order.
constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS verdicts (a INTEGER NOT NULL, b INTEGER NOT NULL, "
                                "alike INTEGER NOT NULL, PRIMARY KEY (a, b)) WITHOUT ROWID";

// With create set, it makes the parent folders, creates the file if it is absent and ensures the
// table exists. Otherwise it opens the file read-only and touches no schema. It returns an empty
// connection on any failure, and the deleter closes whatever handle sqlite3_open_v2 left behind.
Connection open(const QString &path, bool create)
{
    if (create) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Owner only, as the catalogue it is drawn from.
        const QByteArray native = QFile::encodeName(path);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        sqlite3 *db = nullptr;
        // The umask is narrowed only around the open call and then restored, so a new file gets no
        // group or other bits.
        const mode_t before = ::umask(077);
        const int opened = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
        ::umask(before);
        Connection connection(db);
        if (opened != SQLITE_OK)
            return {};
        // Waits up to 2000 ms on a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db, 2000);
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return {};
        return connection;
    }
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    Connection connection(db);
    if (opened != SQLITE_OK)
        return {};
    sqlite3_busy_timeout(db, 2000);
    return connection;
}

Pair ordered(quint64 a, quint64 b)
{
    // For example, (7, 3) becomes (3, 7), so find(7, 3) and find(3, 7) hit the same key.
    return a <= b ? Pair(a, b) : Pair(b, a);
}

quint64 mix(quint64 hash, const void *data, size_t size)
{
    // FNV-1a: the same value in every process, unlike qHash.
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

NearDuplicateVerdicts::NearDuplicateVerdicts(QString path)
    : m_path(std::move(path))
{
}

// The hash is FNV-1a over the path's UTF-16 bytes, then stat's size, modification seconds and
// nanoseconds and inode plus the OCR-done flag, then the recognised text. A change to any of these
// gives a new fingerprint.
quint64 NearDuplicateVerdicts::fingerprint(const Shot &shot)
{
    struct stat info {};
    if (::stat(QFile::encodeName(shot.path).constData(), &info) != 0)
        return 0;
    quint64 hash = 0xcbf29ce484222325ULL;
    hash = mix(hash, shot.path.constData(), size_t(shot.path.size()) * sizeof(QChar));
    const qint64 file[] = {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                           qint64(info.st_ino), shot.ocrDone ? 1 : 0};
    hash = mix(hash, file, sizeof(file));
    hash = mix(hash, shot.ocr.constData(), size_t(shot.ocr.size()) * sizeof(QChar));
    // 0 is kept for "cannot be read", so a real hash of 0 is moved to 1. add relies on this when
    // it skips pairs holding a 0.
    return hash == 0 ? 1 : hash;
}

void NearDuplicateVerdicts::load()
{
    if (m_loaded)
        return;
    // Set before any reading, so a missing or damaged file is not retried on every call.
    m_loaded = true;
    if (!QFileInfo::exists(m_path))
        return;
    const Connection db = open(m_path, false);
    sqlite3_stmt *raw = nullptr;
    bool readable = db && sqlite3_prepare_v2(db.get(), "SELECT a, b, alike FROM verdicts", -1, &raw, nullptr) == SQLITE_OK;
    const Statement rows(raw);
    int step = SQLITE_DONE;
    while (readable && (step = sqlite3_step(rows.get())) == SQLITE_ROW) {
        m_verdicts.insert(ordered(quint64(sqlite3_column_int64(rows.get(), 0)), quint64(sqlite3_column_int64(rows.get(), 1))),
                          sqlite3_column_int(rows.get(), 2) != 0);
    }
    // A loop that stopped on an error rather than SQLITE_DONE counts as unreadable, and the rows
    // it had already inserted are dropped with the rest.
    readable = readable && step == SQLITE_DONE;
    if (!readable) {
        // Not a file of verdicts, or a damaged one: it is made again.
        m_verdicts.clear();
        QFile::remove(m_path);
    }
}

std::optional<bool> NearDuplicateVerdicts::find(quint64 a, quint64 b)
{
    load();
    const auto found = m_verdicts.constFind(ordered(a, b));
    if (found == m_verdicts.constEnd())
        return std::nullopt;
    return *found;
}

void NearDuplicateVerdicts::add(const QList<std::pair<Pair, bool>> &found)
{
    load();
    QList<std::pair<Pair, bool>> rows;
    for (const auto &[pair, alike] : found) {
        if (pair.first == 0 || pair.second == 0)
            continue;
        const Pair key = ordered(pair.first, pair.second);
        m_verdicts.insert(key, alike);
        rows.append({key, alike});
    }
    if (!rows.isEmpty())
        write(rows, false);
}

void NearDuplicateVerdicts::keepOnly(const QSet<quint64> &current)
{
    load();
    const qsizetype before = m_verdicts.size();
    m_verdicts.removeIf([&current](const QHash<Pair, bool>::iterator &it) {
        return !current.contains(it.key().first) || !current.contains(it.key().second);
    });
    // When nothing was dropped, no write is made.
    if (m_verdicts.size() == before)
        return;
    QList<std::pair<Pair, bool>> rows;
    rows.reserve(m_verdicts.size());
    for (auto it = m_verdicts.cbegin(); it != m_verdicts.cend(); ++it)
        rows.append({it.key(), it.value()});
    // replaceAll deletes every stored row first, so the file ends up holding exactly what remains
    // in the hash.
    write(rows, true);
}

bool NearDuplicateVerdicts::write(const QList<std::pair<Pair, bool>> &rows, bool replaceAll)
{
    Connection db = open(m_path, true);
    if (!db) {
        // A damaged file is made again once.
        QFile::remove(m_path);
        db = open(m_path, true);
        if (!db)
            return false;
    }
    // IMMEDIATE takes the write lock at the start, so the DELETE and the inserts are applied
    // together or, after the ROLLBACK below, not at all.
    bool ok = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && replaceAll)
        ok = sqlite3_exec(db.get(), "DELETE FROM verdicts", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *raw = nullptr;
    ok = ok
        && sqlite3_prepare_v2(db.get(), "INSERT OR REPLACE INTO verdicts (a, b, alike) VALUES (?, ?, ?)", -1, &raw,
                              nullptr)
            == SQLITE_OK;
    const Statement insert(raw);
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        sqlite3_bind_int64(insert.get(), 1, sqlite3_int64(rows[i].first.first));
        sqlite3_bind_int64(insert.get(), 2, sqlite3_int64(rows[i].first.second));
        sqlite3_bind_int(insert.get(), 3, rows[i].second ? 1 : 0);
        ok = sqlite3_step(insert.get()) == SQLITE_DONE;
        // The reset lets the same prepared statement take the next row's bindings.
        sqlite3_reset(insert.get());
    }
    ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}
