#include "store/library_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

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

} // namespace

Listing list(Database &db, const Request &request)
{
    const QHash<QString, qint64> catalogued = db.indexedPathIDs();
    const QSet<QString> ignored = db.ignoredPaths();
    QSet<QString> listed; // catalogued files seen by the listings
    listed.reserve(catalogued.size());
    QSet<QString> queued;
    QList<Candidate> candidates;
    auto consider = [&](const QString &path, const QString &name, bool filed) {
        if (catalogued.contains(path)) {
            listed.insert(path);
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
    // File metadata is read on all cores.
    const TimeStamp indexedAt = request.now;
    listing.fresh = QtConcurrent::blockingMapped(
        &loop_pool::instance(), candidates,
        std::function<Shot(const Candidate &)>([indexedAt](const Candidate &c) { return new_shot::describe(c.path, c.filed, indexedAt); }));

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
            listing.gone.insert(catalogued.value(path), path);
    }
    return listing;
}

Writes write(Database &db, const QList<Shot> &fresh, const QHash<qint64, QString> &gone, TimeStamp now)
{
    Writes written;
    catalogue_writes::inChunks(db, fresh, [&](const Shot &shot) {
        // Only rows made here count as added: a file listed as new may have
        // taken an existing row meanwhile (a shrunk shot's copy, a filed one).
        if (const qint64 id = db.insertNew(shot)) {
            written.added.append(shot);
            written.added.last().id = id;
        }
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
