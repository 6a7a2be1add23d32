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

// What the listings found: new files described (not yet credited to an
// application), and catalogued rows whose files are gone.
struct Listing {
    QList<Shot> fresh;
    QHash<qint64, QString> gone;
};

// What a scan wrote.
struct Writes {
    // The new rows, with their ids.
    QList<Shot> added;
    qsizetype removed = 0;
    // Seconds until a row found missing can be forgotten.
    std::optional<TimeStamp> nextDue;
};


// Lists the watched folders and compares them with the catalogue as it is
// now, not as the last reload published it: the other process may have filed
// or renamed a shot since.
Listing list(Database &db, const Request &request);

// Catalogues `fresh` and forgets the rows of `gone` that were already missing
// at the same path in an earlier scan long enough ago.
Writes write(Database &db, const QList<Shot> &fresh, const QHash<qint64, QString> &gone, TimeStamp now);

} // namespace library_scan
