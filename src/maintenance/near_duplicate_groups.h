// The near-duplicate groups of the library, worked out once for each list of
// shots the store publishes however often a sheet asks. Safe on any thread.
#pragma once

#include <QList>

#include <memory>
#include <mutex>
#include <vector>

#include "core/shot.h"

class NearDuplicateGroups {
public:
    using Groups = QList<QList<Shot>>;

    // The process's: the sheets opened one after another share the work.
    static std::shared_ptr<NearDuplicateGroups> shared();

    // The groups of `shots`, with the records of `shots`.
    std::shared_ptr<const Groups> of(const QList<Shot> &shots);

private:
    // What the grouping reads of each shot, in order.
    struct Key {
        qint64 id;
        qint64 phash;
        TimeStamp date;
        bool operator==(const Key &) const = default;
    };

    std::mutex m_mutex;
    // The list itself is not held: the store changes a few records of a list
    // in place, and a second owner would make it copy all of them on the
    // main thread.
    std::vector<Key> m_keys;
    QList<QList<qsizetype>> m_positions;
    bool m_known = false;
};
