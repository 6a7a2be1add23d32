#include "store/library_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

#include <numeric>

#include "core/database.h"
#include "core/loop_pool.h"
#include "core/shot_file.h"
#include "store/catalogue_writes.h"
#include "store/file_reach.h"
#include "store/folder_listing.h"
#include "store/new_shot.h"
#include "store/vanished_files.h"

namespace library_scan {
namespace {

struct Candidate {
    QString path;
    bool filed = false;
};

bool isImageName(const QString &fileName)
{
    return shot_file::hasImageExtension(fileName);
}

// A catalogued file the listings saw, with what its row says of it.
struct Known {
    QString path;
    Database::IndexedFile row;
};

struct Verdict {
    enum class Kind { same, stamped, rewritten } kind = Kind::same;
    qint64 modifiedNs = 0; // stamped: the time the row lacks
    FileRecord file;       // rewritten: the file as it is now
};

// Whether the file is still the one its row describes. A row without a
// modification time (an older catalogue's, or one whose file moved) is
// compared by size alone, and takes the time while the size agrees.
Verdict compare(const Known &known)
{
    const std::optional<shot_file::Stamp> now = shot_file::stamp(known.path);
    // Gone since it was listed: the next scan finds it missing.
    if (!now)
        return {};
    const qint64 recorded = known.row.modifiedNs;
    if (now->bytes == known.row.bytes && (recorded == 0 || recorded == now->modifiedNs)) {
        if (recorded == 0 && now->modifiedNs != 0)
            return {Verdict::Kind::stamped, now->modifiedNs, {}};
        return {};
    }
    const std::optional<FileRecord> file = readFile(known.path);
    if (!file)
        return {};
    return {Verdict::Kind::rewritten, 0, *file};
}

struct Described {
    Shot shot;
    qint64 modifiedNs = 0;
};

} // namespace

std::optional<FileRecord> readFile(const QString &path)
{
    const std::optional<shot_file::Stamp> stamp = shot_file::stamp(path);
    if (!stamp)
        return std::nullopt;
    const QSize pixels = shot_file::dimensions(path);
    return FileRecord{stamp->bytes, pixels.width(), pixels.height(), stamp->modifiedNs};
}

bool recordRewritten(Database &db, qint64 id, const QString &path, const FileRecord &file)
{
    return db.transactionAt(id, path, [&] {
        return db.setFileReplaced(id, file.bytes, file.width, file.height, file.modifiedNs);
    });
}

Listing list(Database &db, const Request &request)
{
    const QHash<QString, Database::IndexedFile> catalogued = db.indexedFiles();
    const QSet<QString> ignored = db.ignoredPaths();
    QSet<QString> listed; // catalogued files seen by the listings
    listed.reserve(catalogued.size());
    QList<Known> seen;
    seen.reserve(catalogued.size());
    QSet<QString> queued;
    QList<Candidate> candidates;
    auto consider = [&](const QString &path, const QString &name, bool filed) {
        if (const auto known = catalogued.constFind(path); known != catalogued.constEnd()) {
            // A file in two watched folders is listed twice.
            if (!listed.contains(path)) {
                listed.insert(path);
                seen.append({known.key(), known.value()});
            }
            return;
        }
        if (!isImageName(name) || ignored.contains(path) || queued.contains(path))
            return;
        if (!filed && !shot_file::isScreenCapture(path))
            return;
        queued.insert(path);
        candidates.append({path, filed});
    };
    for (const QString &source : request.sources) {
        folder_listing::forEachFile(QDir::cleanPath(source), false,
                                    [&](const QString &path, const QString &name) { consider(path, name, false); });
    }
    if (!request.root.isEmpty()) {
        folder_listing::forEachFile(QDir::cleanPath(request.root), true,
                                    [&](const QString &path, const QString &name) { consider(path, name, true); });
    }

    Listing listing;
    // File metadata is read on all cores. The size and time a row keeps are
    // taken before the rest: a write after them shows at the next scan.
    const TimeStamp indexedAt = request.now;
    const QList<Described> described = QtConcurrent::blockingMapped(
        &loop_pool::instance(), candidates, std::function<Described(const Candidate &)>([indexedAt](const Candidate &c) {
            const std::optional<shot_file::Stamp> stamp = shot_file::stamp(c.path);
            Described d{new_shot::describe(c.path, c.filed, indexedAt), stamp ? stamp->modifiedNs : 0};
            if (stamp)
                d.shot.bytes = stamp->bytes;
            return d;
        }));
    listing.fresh.reserve(described.size());
    listing.freshModifiedNs.reserve(described.size());
    for (const Described &d : described) {
        listing.fresh.append(d.shot);
        listing.freshModifiedNs.append(d.modifiedNs);
    }

    // A known path is not a known file: a tool may have written it in steps,
    // or another picture over it, since its row took its size.
    const QList<Verdict> verdicts = QtConcurrent::blockingMapped(&loop_pool::instance(), seen,
                                                                 std::function<Verdict(const Known &)>(compare));
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const Verdict &verdict = verdicts.at(i);
        const Known &known = seen.at(i);
        if (verdict.kind == Verdict::Kind::stamped)
            listing.stamped.append({known.row.id, known.row.bytes, verdict.modifiedNs});
        else if (verdict.kind == Verdict::Kind::rewritten)
            listing.rewritten.append({known.row.id, known.path, verdict.file});
    }

    QStringList unlisted;
    for (auto it = catalogued.constBegin(); it != catalogued.constEnd(); ++it) {
        if (!listed.contains(it.key()))
            unlisted << it.key();
    }
    const QStringList missing = QtConcurrent::blockingFiltered(
        &loop_pool::instance(), unlisted,
        std::function<bool(const QString &)>([](const QString &path) { return !QFileInfo::exists(path); }));
    // A file counts as gone only where its folder can be read: an unmounted
    // drive keeps its rows, with their tags, notes and text.
    FileReach reach(request.watchedRoots, request.absentVolumes);
    for (const QString &path : missing) {
        if (reach.state(path) == FileReach::State::gone)
            listing.gone.insert(catalogued.value(path).id, path);
    }
    return listing;
}

Writes write(Database &db, const Listing &listing, TimeStamp now)
{
    Writes written;
    const QList<Shot> &fresh = listing.fresh;
    const QHash<qint64, QString> &gone = listing.gone;
    QList<qsizetype> order(fresh.size());
    std::iota(order.begin(), order.end(), 0);
    catalogue_writes::inChunks(db, order, [&](qsizetype i) {
        const Shot &shot = fresh.at(i);
        // Only rows made here count as added: a file listed as new may have
        // taken an existing row meanwhile (a shrunk shot's copy, a filed one).
        if (const qint64 id = db.insertNew(shot, listing.freshModifiedNs.value(i))) {
            written.added.append(shot);
            written.added.last().id = id;
        }
    });
    catalogue_writes::inChunks(db, listing.rewritten, [&](const Rewritten &file) {
        if (recordRewritten(db, file.id, file.path, file.file)) {
            written.rewritten.append(file.id);
            written.rewrittenPaths.append(file.path);
        }
    });
    catalogue_writes::inChunks(db, listing.stamped, [&](const Stamped &row) {
        db.setModified(row.id, row.bytes, row.modifiedNs);
    });

    const vanished_files::Misses recorded = db.misses();
    const vanished_files::Outcome outcome = vanished_files::confirm(recorded, gone, now);
    // Written only when it changed: a scan that found everything in place
    // leaves the catalogue as it was, and nobody reloads for it.
    if (!(outcome.waiting == recorded))
        db.setMisses(outcome.waiting);
    catalogue_writes::inChunks(db, outcome.confirmed, [&](qint64 id) {
        // The other process may have moved the file and its row meanwhile.
        const std::optional<Shot> row = db.shot(id);
        if (row && row->path == gone.value(id) && !QFileInfo::exists(row->path) && db.remove(id, false))
            ++written.removed;
    });
    written.nextDue = vanished_files::nextDue(outcome.waiting, now);
    return written;
}

} // namespace library_scan
