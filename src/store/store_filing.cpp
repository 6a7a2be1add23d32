// Filing: screenshots move out of the watched folders into the dated library
// folders, under a descriptive name, and their rows follow them.
#include "store/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/content_group.h"
#include "core/database.h"
#include "core/folder_watcher.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/filing_name.h"

QString Store::libraryName(const Shot &kept) const
{
    if (!m_settings->renameOnFile())
        return kept.name;
    // The name is made of the text: all of it, not what the library keeps.
    const Shot shot = withWholeText(kept);
    const ContentGroup group = ContentGroup::forShot(shot);
    const QString groupTitle = group.kind == ContentGroup::Kind::unknown ? QString() : group.title;
    const QString date = dateTimeOf(shot.date).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // A file name is seen by file managers, shell histories, backups and the
    // neighbours of a sync folder: text with a secret in it never titles one.
    const QString title = shot.sensitive.isEmpty() ? shot.titleGuess() : QString();
    return filing_name::build(shot.name, shot.path, date, title, groupTitle);
}

void Store::fileAll(bool /*inbox*/)
{
    fileUnfiled({});
}

void Store::fileUnfiled(const QList<Shot> &unpublished)
{
    QList<Shot> unfiled;
    for (const Shot &shot : m_library->shots()) {
        if (!shot.filed)
            unfiled << shot;
    }
    const qsizetype published = unfiled.size();
    for (const Shot &shot : unpublished) {
        if (!shot.filed && m_library->positionOf(shot.id) < 0)
            unfiled << shot;
    }
    if (unfiled.size() > published) {
        // In the catalogue's order, newest first: the first of two shots that
        // get the same name keeps it.
        std::stable_sort(unfiled.begin(), unfiled.end(), [](const Shot &a, const Shot &b) {
            return a.date > b.date || (a.date == b.date && a.id > b.id);
        });
    }
    if (!unfiled.isEmpty())
        file(unfiled);
}

namespace {

// One shot to file, worked out on the main thread.
struct FilingJob {
    qint64 id = 0;
    QString source;
    QString destination;
    // How the status names the shot.
    QString what;
};

// What became of the jobs: the rows of the filed shots, read again, how many
// could not be filed and why the last of them failed.
struct FilingOutcome {
    QList<Shot> filed;
    qsizetype failed = 0;
    // How the status names the last shot that failed, and why it failed.
    QString failedWhat;
    QString reason;
};

// Moves the file and its row after it, or neither; the caller holds the
// catalogue's write lock. The reason of a failure is returned.
QString fileOne(Database &db, const FilingJob &job, QList<qint64> &filed)
{
    // Another filing asked for a moment earlier (a second click, the other
    // process filing after its scan) may have filed the shot already: nothing
    // is left to do, and nothing failed.
    if (const std::optional<Shot> row = db.shot(job.id); row && row->filed)
        return {};
    const QString folder = QFileInfo(job.destination).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder “%1” could not be created.").arg(folder);
    FolderWatcher::noteOwnChange(job.source);
    FolderWatcher::noteOwnChange(job.destination);
    errno = 0;
    const std::optional<QString> moved = shot_file::moveWithoutReplacing(job.source, job.destination);
    if (!moved) {
        const int code = errno ? errno : (QFileInfo::exists(job.source) ? EIO : ENOENT);
        return QString::fromLocal8Bit(std::strerror(code));
    }
    const QString target = *moved;
    FolderWatcher::noteOwnChange(target);
    if (!db.setPath(job.id, target, true)) {
        // The row must keep pointing at the file: put it back.
        FolderWatcher::noteOwnChange(target);
        FolderWatcher::noteOwnChange(job.source);
        shot_file::moveWithoutReplacing(target, job.source);
        return QStringLiteral("The catalogue could not be updated.");
    }
    filed.append(job.id);
    return {};
}

QString filedText(qsizetype filed)
{
    return filed == 1 ? QStringLiteral("Filed 1 shot into the library")
                      : QStringLiteral("Filed %1 shots into the library").arg(filed);
}

// What is said of the shots that stayed, after what was done: one asked for
// three must not be told of two as if that were all.
QString failedText(const FilingOutcome &outcome)
{
    return QStringLiteral(" · could not file %1: ").arg(outcome.failed) + outcome.reason;
}

QString failureText(const FilingOutcome &outcome)
{
    const QString what = outcome.failed == 1 ? outcome.failedWhat : QStringLiteral("%1 shots").arg(outcome.failed);
    return QStringLiteral("Could not file ") + what + QStringLiteral(": ") + outcome.reason;
}

} // namespace

void Store::file(const QList<Shot> &shots, const QString &toldAs)
{
    QList<FilingJob> jobs;
    for (const Shot &shot : shots) {
        if (shot.filed)
            continue;
        jobs.append({shot.id, shot.path, m_settings->libraryLocation(dateTimeOf(shot.date), libraryName(shot)),
                     isProtected(shot) ? QStringLiteral("sensitive screenshot") : shot.name});
    }
    if (jobs.isEmpty())
        return;
    auto outcome = std::make_shared<FilingOutcome>();
    writeInBackground(
        [jobs, outcome](Database &db) {
            // Each move happens under the catalogue's write lock, held until
            // the row follows the file: a scan of the other process then never
            // finds a file in flight and catalogues it at its new place first.
            // The rows are committed together, in turns short enough for the
            // other process to write in between (copies to another disk take
            // time).
            constexpr qint64 lockTurnMs = 250;
            QList<qint64> filed;
            qsizetype next = 0;
            while (next < jobs.size()) {
                QElapsedTimer held;
                held.start();
                db.transaction([&] {
                    while (next < jobs.size() && held.elapsed() < lockTurnMs) {
                        const FilingJob &job = jobs.at(next++);
                        if (QString reason = fileOne(db, job, filed); !reason.isEmpty()) {
                            ++outcome->failed;
                            outcome->failedWhat = job.what;
                            outcome->reason = std::move(reason);
                        }
                    }
                    return true;
                });
            }
            for (const qint64 id : filed) {
                if (std::optional<Shot> row = db.shot(id))
                    outcome->filed.append(std::move(*row));
            }
        },
        [this, outcome, toldAs] {
            const qsizetype filed = outcome->filed.size();
            if (filed > 0) {
                publishRows({}, outcome->filed);
                restartWatching();
            }
            // A shot left behind is a failure however much else went well:
            // it gives way to a later success like any other.
            if (!toldAs.isEmpty()) {
                if (outcome->failed > 0)
                    setFailureStatus(toldAs + failedText(*outcome));
            } else if (filed > 0 && outcome->failed == 0) {
                setStatus(filedText(filed));
            } else if (filed > 0) {
                setFailureStatus(filedText(filed) + failedText(*outcome));
            } else if (outcome->failed > 0) {
                setFailureStatus(failureText(*outcome));
            }
        });
}
