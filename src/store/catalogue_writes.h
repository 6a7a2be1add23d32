// Writes of one batch go to the catalogue in short transactions, so that the
// other process never waits long for the write lock and sees whole chunks.
#pragma once

#include <QList>

#include <algorithm>

#include "core/database.h"

namespace catalogue_writes {

// Rows per transaction.
inline constexpr int chunkRows = 200;

// Calls `write(item)` for every item, `chunkRows` items per transaction. A
// write that fails is rolled back on its own; the others are kept.
template<typename Item, typename Write>
void inChunks(Database &db, const QList<Item> &items, Write write)
{
    for (qsizetype start = 0; start < items.size(); start += chunkRows) {
        const qsizetype end = std::min<qsizetype>(start + chunkRows, items.size());
        db.transaction([&] {
            for (qsizetype i = start; i < end; ++i)
                write(items.at(i));
            return true;
        });
    }
}

} // namespace catalogue_writes
