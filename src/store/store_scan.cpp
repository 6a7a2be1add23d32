// Scanning and indexing: new images from the watched folders and the library
// into the catalogue, vanished files out of it, and the two maintenance passes
// of start-up and the headless scan (missing hashes, sensitive text).
#include "store/store.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include "core/database.h"
#include "core/loop_pool.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/catalogue_writes.h"
#include "store/console_text.h"
#include "store/file_reach.h"
#include "store/folder_listing.h"

namespace {

constexpr int rescanDelayMs = 900;
constexpr int hashAllLimit = 5000;
// A fresh screenshot is offered on the capture shelf only this long after it was taken.
constexpr TimeStamp shelfWindowSeconds = 120;

struct Candidate {
    QString path;
    bool filed = false;
};

bool isImageName(const QString &fileName)
{
    return shot_file::hasImageExtension(fileName);
}

// What a new shot takes from its file. Safe on any thread.
Shot describe(const Candidate &candidate, TimeStamp now)
{
    Shot shot;
    shot.path = candidate.path;
    shot.name = QFileInfo(candidate.path).fileName();
    shot.date = shot_file::created(candidate.path);
    shot.added = now;
    shot.bytes = shot_file::size(candidate.path);
    const QSize pixels = shot_file::dimensions(candidate.path);
    shot.width = pixels.width();
    shot.height = pixels.height();
    shot.captureType = shot_file::captureType(candidate.path);
    shot.filed = candidate.filed;
    return shot;
}

QString hashLine(qint64 hash, const QString &name)
{
    return QStringLiteral("  %1  %2").arg(quint64(hash), 16, 16, QLatin1Char('0')).arg(console_text::printable(name));
}

} // namespace

void Store::scheduleRescan()
{
    if (m_pendingRescan)
        m_pendingRescan->cancel();
    m_pendingRescan = MainThreadTask::start(this, rescanDelayMs, [this] { scan(); });
}

void Store::restartWatching()
{
    QStringList paths = m_settings->sources();
    const QString root = m_settings->libraryRoot();
    if (QFileInfo::exists(root))
        paths << root;
    if (m_watcher)
        m_watcher->watch(paths);
}

QStringList Store::watchedRoots() const
{
    return m_settings->sourceURLs() << m_settings->libraryRoot();
}

void Store::attribute(Shot &shot)
{
    if (!shot.filed && m_tracker) {
        const AppAttribution app = m_tracker->appForCaptureAt(shot.date);
        shot.appName = app.name;
        shot.bundleID = app.bundleID;
    } else {
        shot.appName.clear();
        shot.bundleID.clear();
    }
    shot.appAttributionTrusted = !shot.appName.isEmpty();
}

bool Store::index(const QString &path, bool filed)
{
    Shot shot = describe({path, filed}, now());
    attribute(shot);
    return m_db->insert(shot) != 0;
}

void Store::scan()
{
    // The catalogue as it is now, not as the last reload published it: the
    // other process may have filed or renamed a shot since.
    const QHash<QString, qint64> catalogued = m_db->indexedPathIDs();
    const QSet<QString> ignored = m_db->ignoredPaths();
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
    for (const QString &source : m_settings->sourceURLs()) {
        folder_listing::forEachFile(QDir::cleanPath(source), false,
                                    [&](const QString &path, const QString &name) { consider(path, name, false); });
    }
    const QString root = m_settings->libraryRoot();
    if (!root.isEmpty()) {
        folder_listing::forEachFile(QDir::cleanPath(root), true,
                                    [&](const QString &path, const QString &name) { consider(path, name, true); });
    }

    // File metadata is read on all cores; the catalogue is written here.
    const TimeStamp indexedAt = now();
    const QList<Shot> described = QtConcurrent::blockingMapped(
        &loop_pool::instance(), candidates, std::function<Shot(const Candidate &)>([indexedAt](const Candidate &c) { return describe(c, indexedAt); }));
    int added = 0;
    QSet<QString> addedPaths;
    catalogue_writes::inChunks(*m_db, described, [&](const Shot &fresh) {
        Shot shot = fresh;
        attribute(shot);
        if (m_db->insert(shot) != 0) {
            ++added;
            addedPaths.insert(shot.path);
        }
    });

    forgetVanished(catalogued, listed);
    confirmVanishedLater();
    // Without any change here or by the other process the reload would
    // publish the same library again.
    reloadIfChanged();

    std::optional<Shot> newest;
    for (const Shot &shot : m_library->shots()) {
        if (addedPaths.contains(shot.path) && (!newest || shot.date > newest->date))
            newest = shot;
    }
    if (added >= 1)
        setStatus(added == 1 ? QStringLiteral("Added 1 shot") : QStringLiteral("Added %1 shots").arg(added));
    if (m_settings->autoFile())
        fileAll(true);
    startOCR();
    startHashing();
    startCodes();
    if (m_didInitialScan && newest && m_deps.shelf) {
        for (const Shot &shot : m_library->shots()) {
            if (shot.id != newest->id)
                continue;
            const TimeStamp age = now() - shot.date;
            if (age >= 0 && age <= shelfWindowSeconds)
                m_deps.shelf->show(*this, shot);
            break;
        }
    }
    m_didInitialScan = true;
}

qsizetype Store::forgetVanished(const QHash<QString, qint64> &catalogued, const QSet<QString> &listed)
{
    // Looked at in every scan: a volume is remembered while it is mounted.
    const QStringList absentVolumes = m_volumes.absent(watchedRoots());
    QStringList unlisted;
    for (auto it = catalogued.constBegin(); it != catalogued.constEnd(); ++it) {
        if (!listed.contains(it.key()))
            unlisted << it.key();
    }
    const QStringList missing = QtConcurrent::blockingFiltered(
        &loop_pool::instance(), unlisted, std::function<bool(const QString &)>([](const QString &path) { return !QFileInfo::exists(path); }));
    if (missing.isEmpty()) {
        m_vanished.confirmed({}, now());
        return 0;
    }
    // A file counts as gone only where its folder can be read: an unmounted
    // drive keeps its rows, with their tags, notes and text.
    FileReach reach(watchedRoots(), absentVolumes);
    QHash<qint64, QString> gone;
    for (const QString &path : missing) {
        if (reach.state(path) == FileReach::State::gone)
            gone.insert(catalogued.value(path), path);
    }
    const QList<qint64> confirmed = m_vanished.confirmed(gone, now());
    qsizetype removed = 0;
    catalogue_writes::inChunks(*m_db, confirmed, [&](qint64 id) {
        // The other process may have moved the file and its row meanwhile.
        const std::optional<Shot> row = m_db->shot(id);
        if (row && row->path == gone.value(id) && !QFileInfo::exists(row->path) && m_db->remove(id, false))
            ++removed;
    });
    return removed;
}

void Store::confirmVanishedLater()
{
    const std::optional<TimeStamp> due = m_vanished.nextDue(now());
    if (!due || (m_pendingRescan && m_pendingRescan->isPending()))
        return;
    m_pendingRescan = MainThreadTask::start(this, int(*due * 1000) + 500, [this] { scan(); });
}

Store::CatalogueMark Store::catalogueMark() const
{
    return {m_db->dataVersion(), m_db->changeCount()};
}

void Store::reloadIfChanged()
{
    if (catalogueMark() != m_reloadedAt)
        reload();
}

int Store::hashAllPending(bool log)
{
    const QList<Shot> batch = pendingBatch(&Database::pendingHash, hashAllLimit, m_hashFailures);
    if (batch.isEmpty()) {
        reloadIfChanged();
        return 0;
    }
    const auto hash = m_deps.analysers.perceptualHash;
    int count = 0;
    // Computed on all cores a chunk at a time, written and printed in order.
    const int chunk = catalogue_writes::chunkRows;
    for (qsizetype start = 0; start < batch.size(); start += chunk) {
        const QList<Shot> part = batch.mid(start, chunk);
        const QList<qint64> hashes = QtConcurrent::blockingMapped(
            &loop_pool::instance(), part, std::function<qint64(const Shot &)>([hash](const Shot &shot) { return hash ? qint64(hash(shot.path)) : 0; }));
        m_db->transaction([&] {
            for (qsizetype i = 0; i < part.size(); ++i) {
                if (hashes.at(i) == 0) {
                    m_hashFailures.insert(part.at(i).id);
                    continue;
                }
                const Shot &shot = part.at(i);
                if (m_db->transactionAt(shot.id, shot.path, [&] { return m_db->setHash(shot.id, hashes.at(i)); }))
                    ++count;
            }
            return true;
        });
        if (log) {
            for (qsizetype i = 0; i < part.size(); ++i)
                console_text::printLine(hashLine(hashes.at(i), part.at(i).name));
        }
    }
    std::fflush(stdout);
    reloadIfChanged();
    return count;
}

int Store::rescanSensitive()
{
    QList<Shot> candidates;
    for (const Shot &shot : m_library->shots()) {
        if (shot.ocrDone && !shot.ocr.isEmpty())
            candidates << shot;
    }
    const auto kindsIn = m_deps.analysers.sensitiveKinds;
    const QList<QStringList> kinds = QtConcurrent::blockingMapped(
        &loop_pool::instance(), candidates, std::function<QStringList(const Shot &)>([kindsIn](const Shot &shot) {
            return kindsIn ? kindsIn(shot.ocr + QLatin1Char('\n') + shot.barcodes.join(QLatin1Char('\n'))) : QStringList();
        }));
    int count = 0;
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!kinds.at(i).isEmpty())
            ++count;
        if (kinds.at(i) != candidates.at(i).sensitive)
            changed << i;
    }
    catalogue_writes::inChunks(*m_db, changed, [&](qsizetype i) {
        const Shot &shot = candidates.at(i);
        // Written with the text it was derived from, never over a newer one.
        const std::optional<Shot> row = m_db->shot(shot.id);
        if (row && row->ocr == shot.ocr && row->barcodes == shot.barcodes)
            m_db->setOCR(shot.id, shot.ocr, kinds.at(i));
    });
    reloadIfChanged();
    return count;
}

QList<Shot> Store::pendingBatch(QList<Shot> (Database::*query)(int), int limit, const QSet<qint64> &skip) const
{
    QList<Shot> rows = (m_db.get()->*query)(limit + int(skip.size()));
    rows.removeIf([&](const Shot &shot) { return skip.contains(shot.id); });
    if (rows.size() > limit)
        rows.resize(limit);
    return rows;
}
