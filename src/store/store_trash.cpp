// Trash and forget: the user takes shots out of the catalogue.
#include "store/store.h"

#include <QThreadPool>

#include "core/database.h"

namespace {

// One commit for the whole action: the other process waits for the lock
// once, and sees all of the rows go at once.
void removeRows(Database &db, const QList<qint64> &ids, bool ignorePaths)
{
    db.removeAll(ids, ignorePaths);
}

// One failure as it was; several with how many of the files stayed, and
// the first few of them by name.
QString trashFailure(const desktop::TrashOutcome &outcome, qsizetype asked)
{
    const QStringList failures = outcome.failures.isEmpty() ? QStringList{outcome.error} : outcome.failures;
    if (failures.size() == 1)
        return QStringLiteral("Trash failed: ") + failures.first();
    constexpr qsizetype named = 3;
    QString told = QStringLiteral("Trash failed for %1 of %2 files: ").arg(failures.size()).arg(asked)
        + QStringList(failures.mid(0, named)).join(QStringLiteral("; "));
    if (failures.size() > named)
        told += QStringLiteral("; and %1 more").arg(failures.size() - named);
    return told;
}

} // namespace

void Store::trash(const QList<Shot> &shots, std::function<void(const desktop::TrashOutcome &)> told)
{
    QStringList paths;
    QList<qint64> ids;
    paths.reserve(shots.size());
    ids.reserve(shots.size());
    for (const Shot &shot : shots) {
        paths.append(shot.path);
        ids.append(shot.id);
    }
    trashFiles(paths, ids, std::move(told));
}

void Store::trashSelection()
{
    // A few shots are copied at once; a selection of the whole library is
    // gathered on a worker, from the gallery's list as it is now.
    constexpr qsizetype fewShots = 64;
    if (m_selection.size() <= fewShots) {
        trash(selectedShots());
        return;
    }
    setStatus(QStringLiteral("Moving %1 to Trash\u2026").arg(m_selection.size()));
    struct Chosen {
        QStringList paths;
        QList<qint64> ids;
    };
    // The list held here keeps its records as they are while the worker reads them.
    auto gather = [shown = visible(), selection = m_selection] {
        Chosen chosen;
        chosen.paths.reserve(selection.size());
        chosen.ids.reserve(selection.size());
        for (const Shot &shot : shown) {
            if (selection.contains(shot.id)) {
                chosen.paths.append(shot.path);
                chosen.ids.append(shot.id);
            }
        }
        return chosen;
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(gather),
                    [this](const Chosen &chosen) { trashFiles(chosen.paths, chosen.ids); });
}

void Store::trashFiles(const QStringList &paths, const QList<qint64> &ids,
                       std::function<void(const desktop::TrashOutcome &)> told)
{
    if (!m_deps.trash)
        return;
    const qsizetype count = ids.size();
    m_deps.trash->moveToTrash(paths, this, [this, ids, count, told](const desktop::TrashOutcome &outcome) {
        if (told)
            told(outcome);
        if (!outcome.ok()) {
            // Rows of files that did go stay until a scan finds them gone.
            setFailureStatus(trashFailure(outcome, count));
            return;
        }
        setSelection({});
        if (ids.isEmpty()) {
            setStatus(QStringLiteral("Moved 0 to Trash"));
            return;
        }
        // The set of the rows that go is made on the writer too: at a whole
        // library it takes longer than a frame.
        auto gone = std::make_shared<QSet<qint64>>();
        writeInBackground(
            [ids, gone](Database &db) {
                removeRows(db, ids, false);
                *gone = QSet<qint64>(ids.begin(), ids.end());
            },
            [this, gone, count] {
                publishGone(std::move(*gone));
                setStatus(QStringLiteral("Moved %1 to Trash").arg(count));
            });
    });
}

void Store::forget(const QList<Shot> &shots)
{
    QList<qint64> ids;
    ids.reserve(shots.size());
    for (const Shot &shot : shots)
        ids.append(shot.id);
    setSelection({});
    writeInBackground([ids](Database &db) { removeRows(db, ids, true); }, [this, ids] {
        publishChanges(ids, {});
        setStatus(QStringLiteral("Removed %1 from the catalogue").arg(ids.size()));
    });
}
