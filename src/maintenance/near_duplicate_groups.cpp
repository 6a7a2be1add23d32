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
    const std::lock_guard lock(m_mutex);
    if (m_groups && m_shots.constData() == shots.constData() && m_shots.size() == shots.size())
        return m_groups;
    m_shots = shots;
    m_groups = std::make_shared<const Groups>(perceptual::groups(shots, maintenance_lists::nearDuplicateTolerance));
    return m_groups;
}
