// Scanning and indexing: new images from the watched folders and the library
// into the catalogue, vanished files out of it, and the two maintenance passes
// of start-up and the headless scan (missing hashes, sensitive text).
#include "store/store.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include "core/database.h"
#include "core/loop_pool.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/catalogue_writes.h"
#include "store/console_text.h"
#include "store/library_scan.h"
#include "store/new_shot.h"

namespace {

constexpr int rescanDelayMs = 900;
constexpr int hashAllLimit = 5000;
// A fresh screenshot is offered on the capture shelf only this long after it was taken.
constexpr TimeStamp shelfWindowSeconds = 120;

bool freshForShelf(const Shot &shot, TimeStamp now)
{
    const TimeStamp age = now - shot.date;
    return age >= 0 && age <= shelfWindowSeconds;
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
    m_pendingRescan = MainThreadTask::start(this, rescanDelayMs, [this] { scanNow(); });
}

void Store::scanNow()
{
    // The processes with a window scan on a worker; a headless run has
    // nothing to keep responsive and its report waits for the result.
    if (m_deps.scanInBackground)
        rescan();
    else
        scan();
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
    Shot shot = new_shot::describe(path, filed, now());
    attribute(shot);
    return m_db->insert(shot) != 0;
}

library_scan::Request Store::scanRequest()
{
    library_scan::Request request;
    request.sources = m_settings->sourceURLs();
    request.root = m_settings->libraryRoot();
    request.watchedRoots = watchedRoots();
    // Looked at in every scan: a volume is remembered while it is mounted.
    request.absentVolumes = m_volumes.absent(request.watchedRoots);
    request.now = now();
    return request;
}

void Store::scan()
{
    const quint64 started = ++m_scansStarted;
    const library_scan::Request request = scanRequest();
    library_scan::Listing listing = library_scan::list(*m_db, request);
    for (Shot &shot : listing.fresh)
        attribute(shot);
    finishScan(library_scan::write(*m_db, listing, request.now), false);
    scanEnded(started);
}

void Store::rescan()
{
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    // Until the catalogue passed its check nothing may write to it.
    if (!m_catalogueChecked) {
        scheduleRescan();
        return;
    }
    m_scanning = true;
    m_scanAgain = false;
    const quint64 started = ++m_scansStarted;
    if (!m_scanPool) {
        // One scan at a time, each on the same connection.
        m_scanPool = new QThreadPool(this);
        m_scanPool->setMaxThreadCount(1);
    }
    struct Listed {
        library_scan::Listing listing;
        std::shared_ptr<Database> db;
        QString failure;
    };
    const library_scan::Request request = scanRequest();
    runInBackground(
        this, m_scanPool,
        [request, db = m_scanner, path = m_cataloguePath]() mutable {
            Listed listed;
            if (!db)
                db = std::shared_ptr<Database>(Database::openWriter(path, &listed.failure));
            listed.db = db;
            if (db)
                listed.listing = library_scan::list(*db, request);
            return listed;
        },
        [this, now = request.now, started](Listed listed) {
            m_scanner = listed.db;
            if (!m_scanner) {
                readerFailed(listed.failure);
                m_scanning = false;
                scan();
                return;
            }
            // The application in front at a shot's moment is known here only;
            // a filed shot is credited to none, as described.
            for (Shot &shot : listed.listing.fresh) {
                if (!shot.filed)
                    attribute(shot);
            }
            runInBackground(
                this, m_scanPool,
                [db = m_scanner, listing = std::move(listed.listing), now] { return library_scan::write(*db, listing, now); },
                [this, started](library_scan::Writes written) {
                    m_scanning = false;
                    finishScan(written, true);
                    scanEnded(started);
                    // The rows of a large scan are let go of on a worker.
                    if (written.added.size() > 64)
                        (void)QtConcurrent::run([rows = std::move(written.added)]() mutable { rows.clear(); });
                    if (std::exchange(m_scanAgain, false))
                        rescan();
                });
        });
}

void Store::finishScan(const library_scan::Writes &written, bool inBackground)
{
    m_nextMissDue = written.nextDue;
    filesRewritten(written.rewritten, written.rewrittenPaths);
    confirmVanishedLater();
    // Without any change here or by the other process the reload would
    // publish the same library again.
    if (catalogueMark() != m_reloadedAt) {
        if (inBackground)
            reloadInBackground();
        else
            reload();
    }

    std::optional<Shot> newest;
    for (const Shot &shot : written.added) {
        if (!newest || shot.date > newest->date)
            newest = shot;
    }
    const qsizetype added = written.added.size();
    if (added >= 1)
        setStatus(added == 1 ? QStringLiteral("Added 1 shot") : QStringLiteral("Added %1 shots").arg(added));
    if (m_settings->autoFile())
        fileUnfiled(written.added);
    startOCR();
    startHashing();
    startCodes();
    if (m_didInitialScan && newest && m_deps.shelf && freshForShelf(*newest, now())) {
        // A scan on a worker publishes its shots a moment later: the shelf,
        // which shows the library's record of its shot, waits for it.
        whenPublished(newest->id, [this, id = newest->id] {
            const std::optional<Shot> published = shotWithID(id);
            if (published && freshForShelf(*published, now()))
                m_deps.shelf->show(*this, *published);
        });
    }
    m_didInitialScan = true;
}

void Store::confirmVanishedLater()
{
    if (!m_nextMissDue || (m_pendingRescan && m_pendingRescan->isPending()))
        return;
    m_pendingRescan = MainThreadTask::start(this, int(*m_nextMissDue * 1000) + 500, [this] { scanNow(); });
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
    const std::function<QStringList(const Shot &)> kindsOf = [kindsIn](const Shot &shot) {
        return kindsIn ? kindsIn(shot.ocr + QLatin1Char('\n') + shot.barcodes.join(QLatin1Char('\n'))) : QStringList();
    };
    // A library of headlines has its texts read a stretch at a time: never
    // all of them in memory at once.
    constexpr qsizetype stretch = 2048;
    int count = 0;
    QList<std::pair<Shot, QStringList>> changed;
    for (qsizetype from = 0; from < candidates.size(); from += stretch) {
        QList<Shot> part = candidates.mid(from, stretch);
        for (Shot &shot : part)
            shot = withWholeText(shot);
        const QList<QStringList> kinds = QtConcurrent::blockingMapped(&loop_pool::instance(), part, kindsOf);
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (!kinds.at(i).isEmpty())
                ++count;
            if (kinds.at(i) != part.at(i).sensitive)
                changed.append({part.at(i), kinds.at(i)});
        }
    }
    catalogue_writes::inChunks(*m_db, changed, [&](const std::pair<Shot, QStringList> &change) {
        const Shot &shot = change.first;
        // Written with the text it was derived from, never over a newer one.
        const std::optional<Shot> row = m_db->shot(shot.id);
        if (row && row->ocr == shot.ocr && row->barcodes == shot.barcodes)
            m_db->setOCR(shot.id, shot.ocr, change.second);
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
