// The near-duplicate groups of the library, worked out once for each list of
// shots the store publishes however often a sheet asks. Safe on any thread.
#pragma once

#include <QList>

#include <memory>
#include <mutex>

#include "core/shot.h"

class NearDuplicateGroups {
public:
    using Groups = QList<QList<Shot>>;

    // The process's: the sheets opened one after another share the work.
    static std::shared_ptr<NearDuplicateGroups> shared();

    std::shared_ptr<const Groups> of(const QList<Shot> &shots);

private:
    std::mutex m_mutex;
    // Holding the list keeps its memory: a list at the same address with the
    // same length is the same list, since any change to it would have copied it.
    QList<Shot> m_shots;
    std::shared_ptr<const Groups> m_groups;
};
