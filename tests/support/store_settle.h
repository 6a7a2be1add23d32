// Waiting for the store's own writes: an action's rows written on their
// worker and the library built from them published.
#pragma once

#include <QThreadPool>

#include "store/store.h"
#include "support/event_wait.h"

class StoreTestAccess {
public:
    static bool writesPending(const Store &store)
    {
        return store.m_writesInFlight > 0 || store.m_patching || !store.m_patchRows.isEmpty()
            || !store.m_patchGone.isEmpty() || store.m_building;
    }
    // What the store does after this process wrote the rows.
    static void refreshShots(Store &store, const QList<qint64> &ids) { store.refreshShots(ids); }
    // The worker's check of the catalogue passed: the store's connection writes.
    static bool catalogueChecked(const Store &store) { return store.m_catalogueChecked; }
};

namespace testing_support {

// Runs the event loop until the store's writes are published; false when
// they are not within `ms` milliseconds.
inline bool settleWrites(const Store &store, int ms = 10000)
{
    const bool settled = waitFor([&] { return !StoreTestAccess::writesPending(store); }, ms);
    QCoreApplication::processEvents();
    return settled;
}

} // namespace testing_support
