#include "maintenance/near_duplicate_groups.h"

#include "core/perceptual.h"
#include "maintenance/maintenance_lists.h"

std::shared_ptr<NearDuplicateGroups> NearDuplicateGroups::shared()
{
    static const std::shared_ptr<NearDuplicateGroups> instance = std::make_shared<NearDuplicateGroups>();
    return instance;
}

std::shared_ptr<const NearDuplicateGroups::Groups> NearDuplicateGroups::of(const QList<Shot> &shots)
{
    std::vector<Key> keys;
    keys.reserve(size_t(shots.size()));
    for (const Shot &shot : shots)
        keys.push_back(Key{shot.id, shot.phash, shot.date});
    QList<QList<qsizetype>> positions;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_known || keys != m_keys) {
            m_positions = perceptual::groupPositions(shots, maintenance_lists::nearDuplicateTolerance);
            m_keys = std::move(keys);
            m_known = true;
        }
        positions = m_positions;
    }
    // The members' records as they are now: a name, a size or a mark may
    // have changed without changing the groups.
    return std::make_shared<const Groups>(perceptual::groupsAt(shots, positions));
}
