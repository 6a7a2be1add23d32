// Rows whose files a scan did not find. The other process may have moved a
// file and be waiting for the write lock to record its new path while this
// process scans; its row must not be forgotten meanwhile. So a row is
// forgotten only when its file is missing at the same path in two scans some
// seconds apart. The first misses are kept in the catalogue, where the scans
// of both processes and of a one-off headless run find them.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/database.h"

namespace vanished_files {

// Longer than the other process waits for the write lock.
inline constexpr TimeStamp confirmAfterSeconds = 10;

using Misses = QHash<qint64, Database::Miss>;

struct Outcome {
    // Rows missing at the same path at least confirmAfterSeconds ago.
    QList<qint64> confirmed;
    // The misses to keep for the next scan; rows not found missing now are
    // no longer waiting, nor are the confirmed ones.
    Misses waiting;
};

// `recorded`: the misses kept by earlier scans; `missing`: row id -> path,
// the rows this scan found without a file.
Outcome confirm(const Misses &recorded, const QHash<qint64, QString> &missing, TimeStamp now);

// Seconds until the first waiting row can be confirmed; nothing when no row
// waits.
std::optional<TimeStamp> nextDue(const Misses &waiting, TimeStamp now);

} // namespace vanished_files

// The name the tests and callers know the wait by.
struct VanishedFiles {
    static constexpr TimeStamp confirmAfterSeconds = vanished_files::confirmAfterSeconds;
};
