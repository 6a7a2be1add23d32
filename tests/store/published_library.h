// Everything a view can read of the published library, to compare what an
// action leaves with what a store reading the whole catalogue publishes.
#pragma once

#include "store/store.h"

namespace store_testing {

struct Published {
    QList<Shot> shots;
    QStringList tags;
    QList<ContentGroupCount> contentGroups;
    Store::SmartCounts smartCounts;
    QList<ShotStack> shotStacks;
    QSet<qint64> selection;
    QList<Shot> visible;
    qint64 visibleBytes = 0;
    QList<ShotSection> sections;
    QList<Shot> ordered;
    int inbox = 0;
    int sensitive = 0;

    explicit Published(const Store &store)
        : shots(store.shots()), tags(store.tags()), contentGroups(store.contentGroups()),
          smartCounts(store.smartCounts()), shotStacks(store.shotStacks()), selection(store.selection()),
          visible(store.visible()), visibleBytes(store.visibleBytes()), sections(store.sections()), ordered(store.ordered()),
          inbox(store.inboxCount()), sensitive(store.sensitiveCount())
    {
    }
    bool operator==(const Published &) const = default;
};

} // namespace store_testing
