// The two halves of a scan that touch files and the catalogue: listing the
// watched folders against the catalogue, and writing what was found. Both run
// on any thread with a connection of their own; what needs the main thread
// (the application a new shot is credited to) happens between them.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/shot.h"

class Database;

namespace library_scan {

// What a scan looks at, taken on the main thread before it starts.
struct Request {
    QStringList sources;
    QString root;
    // The watched folders and the library root, and the mount points among
    // them with nothing mounted: what lies below those is out of reach.
    QStringList watchedRoots;
    QStringList absentVolumes;
    TimeStamp now = 0;
};

// A file as a row records it, read from the file.
struct FileRecord {
    qint64 bytes = 0;
    int width = 0;
    int height = 0;
    qint64 modifiedNs = 0;
};

// A catalogued file whose size or modification time no longer matches its
// row: written again in its place (a tool that writes in steps, another
// picture saved over it).
struct Rewritten {
    qint64 id = 0;
    QString path;
    FileRecord file;
};

// A row that does not know its file's modification time yet, and the time.
struct Stamped {
    qint64 id = 0;
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
};

// What the listings found: new files described (not yet credited to an
// application) with their modification times, catalogued rows whose files
// are gone, and those whose files were written again.
struct Listing {
    QList<Shot> fresh;
    QList<qint64> freshModifiedNs;
    QHash<qint64, QString> gone;
    QList<Rewritten> rewritten;
    QList<Stamped> stamped;
};

// What a scan wrote.
struct Writes {
    // The new rows, with their ids.
    QList<Shot> added;
    qsizetype removed = 0;
    // The rows whose files were read again, and their paths.
    QList<qint64> rewritten;
    QStringList rewrittenPaths;
    // Seconds until a row found missing can be forgotten.
    std::optional<TimeStamp> nextDue;
};


// Lists the watched folders and compares them with the catalogue as it is
// now, not as the last reload published it: the other process may have filed
// or renamed a shot since.
Listing list(Database &db, const Request &request);

// Catalogues the fresh files, records the rewritten ones afresh, and forgets
// the rows of `gone` that were already missing at the same path in an
// earlier scan long enough ago.
Writes write(Database &db, const Listing &listing, TimeStamp now);

// The file at `path` as a row records it; the size and time are taken before
// the pixels, so that a write in between shows at the next comparison.
std::optional<FileRecord> readFile(const QString &path);

// Records the file of row `id` afresh and forgets what was read from its
// older contents (text, codes, hash), keeping what the user gave the shot.
// False when the row is gone or no longer at `path`.
bool recordRewritten(Database &db, qint64 id, const QString &path, const FileRecord &file);

} // namespace library_scan
