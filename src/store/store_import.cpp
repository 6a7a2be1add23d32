// Import: files the user picked or dropped are catalogued where they lie.
#include "store/store.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <memory>

#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/new_shot.h"

namespace {

// What the worker found of the files asked for.
struct Looked {
    QList<Shot> shots;
    // Names of what is not a regular file (a folder, a pipe, a device).
    QStringList refused;
};

QString importStatus(int imported, const QStringList &refused)
{
    QString status = imported > 0 ? QStringLiteral("Imported %1").arg(imported)
                                  : QStringLiteral("Nothing new to import");
    if (refused.isEmpty())
        return status;
    const QString what = refused.size() == 1
        ? QStringLiteral("“%1” is not a file").arg(refused.first())
        : QStringLiteral("“%1” and %2 others are not files").arg(refused.first()).arg(refused.size() - 1);
    return status + QStringLiteral(" (") + what + QLatin1Char(')');
}

} // namespace

void Store::importFiles(const QList<QUrl> &urls, const QString &doneStatus)
{
    // A library can be published through the reading connection before the
    // worker's check of the catalogue is over (a rescan meanwhile): written
    // through then, the imports would fail.
    if (!libraryLoaded()) {
        // The catalogue is still being read: the files are taken once it is.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = connect(this, &Store::shotsChanged, this, [this, urls, doneStatus, waiting] {
            if (!libraryLoaded())
                return;
            disconnect(*waiting);
            importFiles(urls, doneStatus);
        });
        return;
    }
    if (!m_catalogueChecked) {
        // Read but not checked yet: the check's end may publish nothing new,
        // so the files wait with the other writes for it.
        m_writesBeforeCheck.append([this, urls, doneStatus] { importFiles(urls, doneStatus); });
        return;
    }
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && shot_file::hasImageExtension(path) && !paths.contains(path))
            paths.append(path);
    }
    const QString libraryPrefix = QDir::cleanPath(m_settings->libraryRoot()) + QLatin1Char('/');
    // The files are looked at on a worker: a slow disk, or many files, must
    // not hold the window. A named pipe is never opened: it would block.
    auto work = [paths, libraryPrefix, added = now()] {
        Looked looked;
        for (const QString &path : paths) {
            if (!new_shot::isRegularFile(path)) {
                if (QFileInfo::exists(path))
                    looked.refused.append(QFileInfo(path).fileName());
                continue;
            }
            looked.shots.append(new_shot::describe(path, path.startsWith(libraryPrefix), added));
        }
        return looked;
    };
    ++m_writesInFlight;
    runInBackground(this, QThreadPool::globalInstance(), std::move(work), [this, doneStatus](Looked looked) {
        --m_writesInFlight;
        for (Shot &shot : looked.shots)
            attribute(shot);
        // The rows are written in one commit and read back on the writing
        // worker.
        auto imported = std::make_shared<QList<Shot>>();
        writeInBackground(
            [shots = looked.shots, imported](Database &db) {
                QList<qint64> ids;
                db.transaction([&] {
                    for (const Shot &shot : shots) {
                        db.unignore(shot.path);
                        if (db.idOfPath(shot.path))
                            continue;
                        if (const qint64 id = db.insert(shot))
                            ids.append(id);
                    }
                    return true;
                });
                for (const qint64 id : ids) {
                    if (std::optional<Shot> row = db.shot(id))
                        imported->append(std::move(*row));
                }
            },
            [this, imported, refused = looked.refused, doneStatus] {
                publishRows({}, *imported);
                setStatus(doneStatus.isEmpty() ? importStatus(int(imported->size()), refused) : doneStatus);
                startOCR();
            });
    });
}

void Store::refreshAfterCapture()
{
    // Queued, so that whatever the capture left pending on the main thread
    // runs first. The capture's row is put into the library on its own.
    MainThreadTask::start(this, 0, [this] {
        startOCR();
        startHashing();
        startCodes();
    });
}
