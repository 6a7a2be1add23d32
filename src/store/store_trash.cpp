// Trash and forget: the user takes shots out of the catalogue.
#include "store/store.h"

#include "core/database.h"

namespace {

// One commit for the whole action: the other process waits for the lock
// once, and sees all of the rows go at once.
void removeRows(Database &db, const QList<qint64> &ids, bool ignorePaths)
{
    db.transaction([&] {
        for (const qint64 id : ids)
            db.remove(id, ignorePaths);
        return true;
    });
}

} // namespace

void Store::trash(const QList<Shot> &shots)
{
    QStringList paths;
    QList<qint64> ids;
    paths.reserve(shots.size());
    ids.reserve(shots.size());
    for (const Shot &shot : shots) {
        paths.append(shot.path);
        ids.append(shot.id);
    }
    if (!m_deps.trash)
        return;
    const qsizetype count = shots.size();
    m_deps.trash->moveToTrash(paths, this, [this, ids, count](const desktop::TrashOutcome &outcome) {
        if (!outcome.ok()) {
            // Rows of files that did go stay until a scan finds them gone.
            setStatus(QStringLiteral("Trash failed: ") + outcome.error);
            return;
        }
        setSelection({});
        if (ids.isEmpty()) {
            setStatus(QStringLiteral("Moved 0 to Trash"));
            return;
        }
        writeInBackground([ids](Database &db) { removeRows(db, ids, false); }, [this, ids, count] {
            publishChanges(ids, {});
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
