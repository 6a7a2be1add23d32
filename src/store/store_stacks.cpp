// Stacks: the shots of one recognised application, gathered by the group's key
// so that one application gives one stack, named after its newest shot.
#include "store/store.h"

#include <algorithm>

#include "core/settings.h"

namespace {

const QString stackSymbol = QStringLiteral("square.stack.3d.up");

} // namespace

void Store::rebuildStacks(const std::vector<ContentGroup> &groupAt)
{
    struct Gathered {
        QString key;
        // The newest member's group names the stack.
        ContentGroup newestGroup;
        TimeStamp newest = 0;
        QSet<qint64> ids;
    };
    QHash<QString, int> slotOfKey;
    QList<Gathered> gathered;

    // Runs of shots of one application share the group's key storage, so
    // the key is looked up only where the run changes.
    const QString *lastKey = nullptr;
    int lastSlot = -1;
    for (qsizetype i = 0; i < m_shots.size(); ++i) {
        const Shot &shot = m_shots[i];
        if (isProtected(shot))
            continue;
        const ContentGroup &group = groupAt[size_t(i)];
        if (group.kind != ContentGroup::Kind::app)
            continue;
        if (!lastKey || !(lastKey->isSharedWith(group.key) || *lastKey == group.key)) {
            auto slot = slotOfKey.constFind(group.key);
            if (slot == slotOfKey.constEnd()) {
                slot = slotOfKey.insert(group.key, int(gathered.size()));
                gathered.append({group.key, group, shot.date, {}});
            }
            lastKey = &group.key;
            lastSlot = *slot;
        }
        Gathered &stack = gathered[lastSlot];
        // Strictly newer only: among equal dates the first in catalogue order wins.
        if (shot.date > stack.newest) {
            stack.newest = shot.date;
            stack.newestGroup = group;
        }
        stack.ids.insert(shot.id);
    }

    QList<ShotStack> stacks;
    for (const Gathered &entry : std::as_const(gathered)) {
        if (entry.ids.size() < 2)
            continue;
        stacks.append(ShotStack{QStringLiteral("stack:") + entry.key, entry.newestGroup.title, stackSymbol,
                                entry.newestGroup.bundleID, entry.ids, entry.newest});
    }
    std::stable_sort(stacks.begin(), stacks.end(),
                     [](const ShotStack &a, const ShotStack &b) { return a.newest > b.newest; });
    setShotStacks(stacks);

    QHash<qint64, QString> stackByID;
    for (const ShotStack &stack : std::as_const(m_shotStacks)) {
        for (qint64 id : stack.shotIDs)
            stackByID.insert(id, stack.id);
    }
    m_stackByID = std::move(stackByID);
    invalidateVisible();
}
