// Trash and forget: the user takes shots out of the catalogue.
#include "store/store.h"

#include "core/database.h"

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
        for (const qint64 id : ids)
            m_db->remove(id, false);
        setSelection({});
        reload();
        setStatus(QStringLiteral("Moved %1 to Trash").arg(count));
    });
}

void Store::forget(const QList<Shot> &shots)
{
    for (const Shot &shot : shots)
        m_db->remove(shot.id, true);
    setSelection({});
    reload();
    setStatus(QStringLiteral("Removed %1 from the catalogue").arg(shots.size()));
}
