// Shrinking shots to HEIC: each image is encoded on a worker thread into a
// hidden file beside its source; on the main thread each shot then takes one
// step of its own: the copy moves to its real name, the row follows it, and
// the source goes to the Trash. A step that cannot finish is undone while the
// source is still in its place, so every file keeps exactly one row and only
// what reached the Trash counts as saved; a source that left without reaching
// the Trash leaves the copy as the one file of the shot.
// Images of several frames are left alone: a copy would keep the first one and
// the animation would go to the Trash. Quitting cancels the batch: hidden
// copies that have not taken their place yet are removed, a step whose source
// has not started for the Trash is undone, and one whose source is on its way
// is waited for and then kept or undone by where the source went.
#include "store/store.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QSet>
#include <QThreadPool>

#include "core/byte_count.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "platform/heif_image.h"

#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace {

struct ShrinkJob {
    qint64 id = 0;
    QString source;
    qint64 recordedBytes = 0;
};

// A smaller copy under a hidden name beside its source, not yet in place.
struct ShrunkCopy {
    QString hiddenPath;
    qint64 bytes = 0;
};

// A shot whose row already points at its copy while its source is sent to the
// Trash. Either the move runs and its outcome decides, or a quit gives the move
// up before it begins; never both.
struct TrashStep {
    enum class State { waiting, moving, moved, ended };
    State state = State::waiting;
    desktop::TrashOutcome outcome;
    // Main thread: keeps the step, or puts the row back on the source and
    // removes the copy; nothing means that the source was never moved.
    std::function<void(const std::optional<desktop::TrashOutcome> &)> conclude;
};

// What the worker and the main thread share: whether the batch was cancelled,
// the hidden copies written but not yet taken into place, and the steps whose
// sources are on their way to the Trash.
struct ShrinkBatch {
    std::mutex mutex;
    std::condition_variable moveEnded;
    bool cancelled = false;
    QSet<QString> hidden;
    QList<std::shared_ptr<TrashStep>> steps;

    void cancel()
    {
        const std::lock_guard lock(mutex);
        cancelled = true;
        for (const QString &path : std::as_const(hidden))
            QFile::remove(path);
        hidden.clear();
    }
    // True when the copy is still there to be taken into place; it is no
    // longer the batch's to remove.
    bool take(const QString &path)
    {
        const std::lock_guard lock(mutex);
        return hidden.remove(path);
    }
    // Registers a copy just written; false (the copy removed) once cancelled.
    bool keep(const QString &path)
    {
        const std::lock_guard lock(mutex);
        if (cancelled) {
            QFile::remove(path);
            return false;
        }
        hidden.insert(path);
        return true;
    }
    bool isCancelled()
    {
        const std::lock_guard lock(mutex);
        return cancelled;
    }

    void addStep(const std::shared_ptr<TrashStep> &step)
    {
        const std::lock_guard lock(mutex);
        steps.append(step);
    }
    // On the worker, right before the move: false when a quit gave it up.
    bool beginMove(TrashStep &step)
    {
        const std::lock_guard lock(mutex);
        if (step.state != TrashStep::State::waiting)
            return false;
        step.state = TrashStep::State::moving;
        return true;
    }
    void endMove(TrashStep &step, const desktop::TrashOutcome &outcome)
    {
        {
            const std::lock_guard lock(mutex);
            step.outcome = outcome;
            step.state = TrashStep::State::moved;
        }
        moveEnded.notify_all();
    }
    // Main thread: the outcome of a move that ended, once; nothing when the
    // step was concluded already.
    std::optional<desktop::TrashOutcome> takeOutcome(const std::shared_ptr<TrashStep> &step)
    {
        const std::lock_guard lock(mutex);
        if (step->state != TrashStep::State::moved)
            return std::nullopt;
        step->state = TrashStep::State::ended;
        steps.removeOne(step);
        return step->outcome;
    }
    // Main thread, at quit: every step ends now. A move not begun is given up;
    // a move under way is waited for, since its file is only somewhere once
    // it ends. Concluded outside the lock: concluding writes the catalogue.
    void concludeAllNow()
    {
        QList<std::pair<std::shared_ptr<TrashStep>, std::optional<desktop::TrashOutcome>>> ends;
        {
            std::unique_lock lock(mutex);
            for (const std::shared_ptr<TrashStep> &step : std::as_const(steps)) {
                moveEnded.wait(lock, [&] { return step->state != TrashStep::State::moving; });
                if (step->state == TrashStep::State::waiting)
                    ends.append({step, std::nullopt});
                else if (step->state == TrashStep::State::moved)
                    ends.append({step, step->outcome});
                step->state = TrashStep::State::ended;
            }
            steps.clear();
        }
        for (const auto &[step, outcome] : std::as_const(ends))
            step->conclude(outcome);
    }
};

struct ShrinkTally {
    int shrunk = 0;
    qint64 before = 0;
    qint64 after = 0;
    int unfinished = 0;     // jobs whose step has not ended yet
    bool allEncoded = false;
    int stayed = 0;         // sources the Trash refused: kept, with their rows
    QString trashError;     // why the first of them could not go to the Trash
    int strayed = 0;        // sources moved elsewhere than the Trash: their copies keep the rows
    QString strayError;     // where the first of them went
};

// Encodes one file; runs on a worker thread and touches nothing shared. The
// copy gets only a hidden name here: a scan skips it, and it takes a real name
// on the main thread right before its row moves to it.
std::optional<ShrunkCopy> encodeSmaller(const ShrinkJob &job, double quality)
{
    const QFileInfo source(job.source);
    // Nothing can be smaller than a recorded size of zero.
    if (job.recordedBytes <= 0 || !source.exists() || source.isDir() || shot_file::hasSeveralFrames(job.source))
        return std::nullopt;
    // Orientation is applied here because the copy carries no metadata.
    const QImage image = shot_file::decode(job.source);
    if (image.isNull())
        return std::nullopt;

    const QByteArray encoded = heif_codec::encode(image, quality);
    const qint64 bytes = encoded.size();
    if (bytes <= 0 || bytes >= job.recordedBytes)
        return std::nullopt;

    QTemporaryFile temporary(source.absolutePath() + QStringLiteral("/.lumbrix-shrink-XXXXXX.tmp"));
    if (!temporary.open() || temporary.write(encoded) != bytes || !temporary.flush()
        || ::fsync(temporary.handle()) != 0)
        return std::nullopt; // the temporary file goes with `temporary`
    temporary.setPermissions(QFile::permissions(job.source));
    temporary.setAutoRemove(false);
    return ShrunkCopy{temporary.fileName(), bytes};
}

// Why a source did not reach the Trash.
QString trashFailure(const desktop::TrashOutcome &outcome)
{
    return outcome.ok() ? QStringLiteral("The Trash is not available.") : outcome.error;
}

QString heicName(const QString &source)
{
    const QFileInfo info(source);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".heic");
}

} // namespace

void Store::recompress(const QList<Shot> &shots)
{
    QList<ShrinkJob> jobs;
    for (const Shot &shot : shots) {
        if (QFileInfo(shot.path).suffix().toLower() == QLatin1String("heic"))
            continue;
        // A shot already on its way from an earlier request is left to that one.
        if (m_shrinking.contains(shot.id))
            continue;
        m_shrinking.insert(shot.id);
        jobs.append(ShrinkJob{shot.id, shot.path, shot.bytes});
    }
    const double quality = m_settings->heicQualityForEncoding();
    auto tally = std::make_shared<ShrinkTally>();
    auto batch = std::make_shared<ShrinkBatch>();
    // A quit drops the main thread's queued steps and the workers' queued
    // moves: each step ends here instead, and nothing may stay behind.
    const QMetaObject::Connection atQuit =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [batch] {
            batch->concludeAllNow();
            batch->cancel();
        });
    tally->unfinished = int(jobs.size());
    QPointer<Store> self(this);

    // Reports once every job is encoded and every step has ended.
    QList<qint64> ids;
    for (const ShrinkJob &job : jobs)
        ids.append(job.id);
    auto reportIfDone = [self, tally, ids, atQuit] {
        if (!self || !tally->allEncoded || tally->unfinished > 0)
            return;
        QObject::disconnect(atQuit);
        // The rows of the jobs, read again, whatever became of each.
        self->publishChanges({}, ids);
        // A failure in a batch that partly succeeded is told too, with how
        // many files stayed as they were, and where a source went that is
        // not in the Trash.
        QStringList told;
        if (tally->shrunk > 0)
            told << QStringLiteral("Shrank %1").arg(tally->shrunk)
                 << QStringLiteral("saved %1").arg(byte_count::fileStyle(tally->before - tally->after));
        if (tally->stayed > 0)
            told << (told.isEmpty() ? QStringLiteral("Trash failed: ")
                                    : QStringLiteral("%1 stayed: ").arg(tally->stayed))
                    + tally->trashError;
        if (tally->strayed > 0)
            told << (told.isEmpty() ? QStringLiteral("Trash failed: ")
                                    : QStringLiteral("%1 not in the Trash: ").arg(tally->strayed))
                    + tally->strayError;
        self->setStatus(told.isEmpty() ? QStringLiteral("Nothing to shrink") : told.join(QStringLiteral(" · ")));
    };
    auto endStep = [self, tally, reportIfDone](qint64 id) {
        if (self)
            self->m_shrinking.remove(id);
        --tally->unfinished;
        reportIfDone();
    };

    // One shot's step, on the main thread after its file was encoded.
    auto apply = [self, tally, endStep, batch](const ShrinkJob &job, const std::optional<ShrunkCopy> &copy) {
        if (!copy || !batch->take(copy->hiddenPath)) {
            endStep(job.id);
            return;
        }
        if (!self) {
            QFile::remove(copy->hiddenPath);
            return;
        }
        Database &db = *self->m_db;
        // The shot may have been renamed, filed or removed while it was encoding.
        const std::optional<Shot> current = db.shot(job.id);
        const std::optional<QString> placed = current && current->path == job.source
            ? shot_file::moveWithoutReplacing(copy->hiddenPath, heicName(job.source))
            : std::nullopt;
        if (!placed) {
            QFile::remove(copy->hiddenPath);
            endStep(job.id);
            return;
        }
        const bool moved = db.transactionAt(job.id, job.source, [&] {
            return db.setPath(job.id, *placed, current->filed) && db.setBytes(job.id, copy->bytes);
        });
        if (!moved) {
            // The row stays with the source: the copy must not outlive it.
            QFile::remove(*placed);
            endStep(job.id);
            return;
        }
        emit self->thumbnailStale(job.source);

        auto step = std::make_shared<TrashStep>();
        step->conclude = [self, tally, endStep, job, copy, placed](const std::optional<desktop::TrashOutcome> &outcome) {
            if (outcome && outcome->ok() && outcome->trashed == QStringList{job.source}) {
                ++tally->shrunk;
                tally->before += job.recordedBytes;
                tally->after += copy->bytes;
            } else if (!QFileInfo::exists(job.source)) {
                // The source left its place without reaching the Trash (moved
                // and not put back): the copy is the shot's one file now, and
                // keeps its row; the failure tells where the source is.
                if (outcome) {
                    ++tally->strayed;
                    if (tally->strayError.isEmpty())
                        tally->strayError = trashFailure(*outcome);
                }
            } else {
                // The source stays: the row goes back to it and the copy goes,
                // so that the source is not catalogued a second time.
                if (outcome) {
                    ++tally->stayed;
                    if (tally->trashError.isEmpty())
                        tally->trashError = trashFailure(*outcome);
                }
                if (self) {
                    Database &db = *self->m_db;
                    if (db.transactionAt(job.id, *placed, [&] {
                            return db.setPath(job.id, job.source, db.shot(job.id)->filed)
                                && db.setBytes(job.id, job.recordedBytes);
                        }))
                        QFile::remove(*placed);
                }
            }
            endStep(job.id);
        };
        batch->addStep(step);
        std::shared_ptr<desktop::Trash> trash = self->m_deps.trash;
        QThreadPool::globalInstance()->start([batch, step, trash, source = job.source] {
            if (!batch->beginMove(*step))
                return;
            batch->endMove(*step, trash ? trash->moveHere({source}) : desktop::TrashOutcome{});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [batch, step] {
                    if (const std::optional<desktop::TrashOutcome> outcome = batch->takeOutcome(step))
                        step->conclude(outcome);
                },
                Qt::QueuedConnection);
        });
    };

    auto encodedAll = [tally, reportIfDone] {
        tally->allEncoded = true;
        reportIfDone();
    };

    QThreadPool::globalInstance()->start([jobs, quality, apply, encodedAll, batch] {
        for (const ShrinkJob &job : jobs) {
            if (batch->isCancelled())
                break;
            std::optional<ShrunkCopy> copy = encodeSmaller(job, quality);
            if (copy && !batch->keep(copy->hiddenPath))
                break;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [apply, job, copy] { apply(job, copy); },
                                      Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), encodedAll, Qt::QueuedConnection);
    });
}
