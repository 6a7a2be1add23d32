// The catalogue: one SQLite connection to the file both processes share, with
// every statement the program runs against it and the full-text search.
#pragma once

#include "core/id_set.h"
#include "core/lumbrix_error.h"
#include "core/shot.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

class Database {
public:
    // The file is "lumbrix.sqlite" in the folder "Lumbrix" of the user's data folder.
    static QString defaultPath();

    // Opens or creates the catalogue at `path`, creating its folder (mode 0700)
    // and file (mode 0600) when missing. On failure returns null and fills
    // `error`: the file system's error when the folder cannot be made, otherwise
    // domain "Lumbrix", code 1, "Cannot open database at <path>" (also for a file
    // that is not a database).
    static std::unique_ptr<Database> open(const QString &path, LumbrixError *error = nullptr);
    // A read-only connection to a catalogue that open() has already checked
    // and set up in this process: a worker's reads then cost neither a second
    // check of the whole file nor any write. Null when it cannot be opened,
    // with SQLite's reason in `reason`.
    static std::unique_ptr<Database> openReader(const QString &path, QString *reason = nullptr);
    // The same with writes allowed: a worker that writes to a catalogue this
    // process has already checked and set up (a scan, a large action's writes).
    static std::unique_ptr<Database> openWriter(const QString &path, QString *reason = nullptr);
    // An empty catalogue in memory that refuses every write: what a process
    // reads through before its catalogue file has been opened. Touches no file.
    static std::unique_ptr<Database> openEmpty();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // What a read of the whole library keeps of each recognised text: all of
    // it, or only its first line with any text (what a list row shows of it).
    // A process that shows no more of the texts than that keeps a library's
    // worth of them out of memory, and reads a shot's whole text with shot()
    // when it needs it.
    enum class Texts { whole, headline };
    // The text a Texts::headline read keeps of `text`: not empty when the text
    // is not, with the same ocrHeadline().
    static QString headlineOf(const QString &text);

    // Whether the catalogue has every table and column a read of its shots
    // asks for. A file that open() has not set up yet (in the middle of a
    // first start, or one of an early version) has not, and a read of it
    // would fail; this asks without logging anything.
    bool readsShots();

    // Reads. A failed statement gives the empty result.
    QList<Shot> allShots(Texts texts = Texts::whole);
    // The same, with the texts that equal those of the shot with the same id in
    // `previous` sharing its storage: a reload then keeps one copy of the texts
    // that did not change, and decodes and allocates only the others.
    QList<Shot> allShots(const QList<Shot> &previous, Texts texts = Texts::whole);
    // What allShots() lists, read side by side on this connection and up to
    // `helpers` more to the file at `path`, each taking stretches of row ids:
    // converting every recognised text takes seconds at 100,000 shots. All
    // read one state of the file; when another connection committed while
    // they read, or a helper's read failed part way, the list is read again
    // on this connection alone.
    QList<Shot> allShotsSideBySide(const QString &path, int helpers, Texts texts = Texts::whole);
    std::optional<Shot> shot(qint64 id);
    QSet<QString> indexedPaths();
    // The row catalogued at `path`, if any.
    std::optional<qint64> idOfPath(const QString &path);
    // Every catalogued path with its row id.
    QHash<QString, qint64> indexedPathIDs();
    // Every catalogued path with its row id and what the row knows of the
    // file: its size and modification time (0: not known yet).
    struct IndexedFile {
        qint64 id = 0;
        qint64 bytes = 0;
        qint64 modifiedNs = 0;
    };
    QHash<QString, IndexedFile> indexedFiles();
    QSet<QString> ignoredPaths();
    // Rows whose files scans found missing, with the path and the moment of
    // the first miss: kept in the catalogue, so that every process's scans,
    // one-off ones included, go on from where the last one left off.
    struct Miss {
        QString path;
        TimeStamp since = 0;
        bool operator==(const Miss &) const = default;
    };
    QHash<qint64, Miss> misses();
    QList<Shot> pendingOCR(int limit);
    QList<Shot> pendingCodes(int limit);
    QList<Shot> pendingHash(int limit);
    // Distinct tags sorted by code point (upper-case ASCII before lower-case).
    QStringList allTags();
    // The distinct tags of `shots`, in the order of allTags(): read from the
    // same rows, the two agree.
    static QStringList tagsOf(const QList<Shot> &shots);
    // `distinct` in the order of allTags().
    static QStringList sortedTags(const QSet<QString> &distinct);
    // Absent for a blank query (no text filter); empty when nothing matches.
    std::optional<QSet<qint64>> searchIDs(const QString &query);
    // What searchIDs finds, and in the same pass the snippets (as
    // searchSnippets) of the shots among `excerptsOf` that fit in one short
    // range of ids, taken in the order given: a prefix term is expanded once
    // per statement, and a second statement for the excerpts of the first
    // screen would expand it again. `covered` lists the matching shots of that
    // range, whose excerpts are then all known (none for those without one).
    struct Found {
        IdSet ids;
        QList<qint64> covered;
        QHash<qint64, QString> snippets;
    };
    std::optional<Found> search(const QString &query, const QList<qint64> &excerptsOf);
    // The matching ids from `low` to `high`: the index then reads that stretch
    // of each term's list only. Absent for a blank query.
    std::optional<IdSet> searchBetween(const QString &query, qint64 low, qint64 high);
    // Runs a search whose result nobody reads: the statements are then
    // prepared and the index's structure, the connection's cache and the
    // memory a search over the whole library needs are in place.
    void prepareSearch();
    // Shot id -> recognised-text snippet with U+0002/U+0003 around each match.
    QHash<qint64, QString> searchSnippets(const QString &query);
    // The same snippets for the given shots only: a gallery asks for the few
    // cells it shows of a result that may hold every shot.
    QHash<qint64, QString> searchSnippets(const QString &query, const QList<qint64> &ids);
    qint32 dataVersion();
    // Rows this connection has changed since it was opened; with dataVersion()
    // it tells whether the catalogue changed at all since an earlier moment.
    qint64 changeCount();

    // Writes. Each returns whether it was committed; a failed write changes
    // nothing, the shot row and its full-text entry always agree. A new path
    // or text for a row that no longer exists is a failure: the caller still
    // holds a moved file or work that nobody will record.
    // Returns the row id (new, or the existing row of the same path), 0 on failure.
    qint64 insert(const Shot &shot);
    // The id of the row it made; 0 when the path is catalogued already (a row
    // may have moved to the file since it was listed) or on failure.
    // `modifiedNs` is the file's modification time when its size was taken.
    qint64 insertNew(const Shot &shot, qint64 modifiedNs = 0);
    bool setPath(qint64 id, const QString &path, bool filed);
    bool setNote(qint64 id, const QString &note);
    bool setTags(qint64 id, const QStringList &tags);
    // Reads the row's tags and writes `change(tags)` in one transaction, so
    // that a tag the other process added meanwhile is kept. Writes nothing
    // when the list stays the same; false when the row is gone.
    bool changeTags(qint64 id, const std::function<QStringList(QStringList tags)> &change);
    bool setOCR(qint64 id, const QString &text, const QStringList &sensitive);
    bool setApp(qint64 id, const QString &name, const QString &bundleID, bool trusted);
    bool setFavorite(qint64 id, bool favorite);
    bool setBytes(qint64 id, qint64 bytes);
    bool setShownName(qint64 id, const QString &name);
    bool setCodes(qint64 id, const QStringList &payloads);
    bool setHash(qint64 id, qint64 hash);
    // The row's file now holds another picture (a newer copy took its place):
    // records its size and pixels and forgets all that was read from the old
    // one (text, the secrets in it, codes, picture hash), so that the
    // pipelines read it again. What the user gave the shot (tags, note,
    // favourite mark, shown name) stays. False when the row is gone.
    // `modifiedNs`: the file's modification time when its size was taken.
    bool setFileReplaced(qint64 id, qint64 bytes, int width, int height, qint64 modifiedNs = 0);
    // Records the file's modification time for a row that had none, while
    // the row's size is still `bytes`; a row that knows one keeps it.
    bool setModified(qint64 id, qint64 bytes, qint64 modifiedNs);
    bool remove(qint64 id, bool ignorePath);
    // The same for many rows in one commit; rows already gone are passed
    // over. Returns how many went.
    qsizetype removeAll(const QList<qint64> &ids, bool ignorePaths);
    bool unignore(const QString &path);
    // Replaces every recorded miss by `misses`.
    bool setMisses(const QHash<qint64, Miss> &misses);

    // Runs the writes of `work` as one transaction, committed when it returns
    // true; each write inside still succeeds or fails on its own. Keep it short:
    // the other process waits for the write lock meanwhile. When the lock cannot
    // be had, the writes run one by one.
    bool transaction(const std::function<bool()> &work);
    // The same, run only while the row `id` is still at `path`: work derived
    // from a file is never written to a row that has moved to another file
    // meanwhile. False, with nothing written, when the row moved or is gone.
    bool transactionAt(qint64 id, const QString &path, const std::function<bool()> &work);

    // The FTS5 expression for a user's query: every space-separated word, its
    // double quotes removed, as a quoted prefix term. Null for a blank query.
    static QString matchExpression(const QString &query);

private:
    using Value = std::variant<std::nullptr_t, QString, qint64, bool, double>;
    class Statement;
    struct Cached {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };

    explicit Database(sqlite3 *connection);

    void logError(const char *sql) const;
    bool run(const char *sql, std::initializer_list<Value> args);
    // The same, and true only when it changed at least one row.
    bool runChanging(const char *sql, std::initializer_list<Value> args);
    template<typename Work>
    bool inWriteTransaction(Work &&work);
    bool reindex(qint64 id);
    struct Inserted {
        qint64 id = 0;
        bool created = false;
    };
    Inserted inserted(const Shot &shot, qint64 modifiedNs);
    // `complete`, when given, tells whether every row was read: a statement
    // that fails part way gives the rows before the failure.
    QList<Shot> shots(const char *sql, std::initializer_list<Value> args, const QList<Shot> *previous = nullptr,
                      bool *complete = nullptr, Texts texts = Texts::whole);
    QSet<QString> paths(const char *sql);

    sqlite3 *db = nullptr;
    std::unordered_map<const char *, Cached> m_cache;
    // How many shots the last search matched: the next one, a keystroke
    // later, usually matches about as many.
    size_t m_lastMatchCount = 0;
};
