// Shrinking shots to HEIC: each image is encoded on a worker thread, and the
// catalogue row moves to the smaller copy on the main thread right after it;
// the replaced files go to the Trash once every shot is done.
#include "store/store.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QThreadPool>

#include "core/byte_count.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "platform/heif_image.h"

namespace {

struct ShrinkJob {
    qint64 id = 0;
    QString source;
    qint64 recordedBytes = 0;
};

// A smaller copy, already in place beside its source.
struct ShrunkCopy {
    QString path;
    qint64 bytes = 0;
};

struct ShrinkTally {
    int shrunk = 0;
    qint64 before = 0;
    qint64 after = 0;
    QStringList sources;
};

// Encodes one file; runs on a worker thread and touches nothing shared. The
// copy is written under a temporary name and renamed to a free name, so no
// existing file is ever replaced and no half-written HEIC carries a real name.
std::optional<ShrunkCopy> encodeSmaller(const ShrinkJob &job, double quality)
{
    const QFileInfo source(job.source);
    // Nothing can be smaller than a recorded size of zero.
    if (job.recordedBytes <= 0 || !source.exists() || source.isDir())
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
    if (!temporary.open() || temporary.write(encoded) != bytes || !temporary.flush())
        return std::nullopt; // the temporary file goes with `temporary`
    temporary.setPermissions(QFile::permissions(job.source));
    temporary.close();

    const QString wanted = source.absolutePath() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".heic");
    const std::optional<QString> moved = shot_file::moveWithoutReplacing(temporary.fileName(), wanted);
    if (!moved)
        return std::nullopt;
    temporary.setAutoRemove(false);
    return ShrunkCopy{*moved, bytes};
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
    QPointer<Store> self(this);

    // Runs on the main thread after each file.
    auto apply = [self, tally](const ShrinkJob &job, const std::optional<ShrunkCopy> &copy) {
        if (!self) {
            if (copy)
                QFile::remove(copy->path);
            return;
        }
        if (!copy)
            return;
        // The shot may have been renamed, filed or removed while it was encoding.
        const std::optional<Shot> current = self->m_db->shot(job.id);
        if (!current || current->path != job.source) {
            QFile::remove(copy->path);
            return;
        }
        self->m_db->setPath(job.id, copy->path, current->filed);
        self->m_db->setBytes(job.id, copy->bytes);
        emit self->thumbnailStale(job.source);
        ++tally->shrunk;
        tally->before += job.recordedBytes;
        tally->after += copy->bytes;
        tally->sources.append(job.source);
    };

    auto finish = [self, tally, jobs] {
        if (!self)
            return;
        for (const ShrinkJob &job : jobs)
            self->m_shrinking.remove(job.id);
        if (tally->shrunk == 0) {
            self->setStatus(QStringLiteral("Nothing to shrink"));
            self->reload();
            return;
        }
        const QString report = QStringLiteral("Shrank %1 · saved %2")
                                   .arg(tally->shrunk)
                                   .arg(byte_count::fileStyle(tally->before - tally->after));
        auto done = [self, report](const desktop::TrashOutcome &) {
            // The catalogue already points at the copies, whatever the Trash said.
            if (!self)
                return;
            self->reload();
            self->setStatus(report);
        };
        if (self->m_deps.trash)
            self->m_deps.trash->moveToTrash(tally->sources, self.data(), done);
        else
            done({});
    };

    QThreadPool::globalInstance()->start([jobs, quality, apply, finish] {
        for (const ShrinkJob &job : jobs) {
            std::optional<ShrunkCopy> copy = encodeSmaller(job, quality);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [apply, job, copy] { apply(job, copy); },
                                      Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
    });
}
