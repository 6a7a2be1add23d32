// Rows whose files a scan did not find. The other process may have moved a
// file and be waiting for the write lock to record its new path while this
// process scans; its row must not be forgotten meanwhile. So a row is
// forgotten only when its file is missing at the same path in two scans some
// seconds apart.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/shot.h"

class VanishedFiles {
public:
    // Longer than the other process waits for the write lock.
    static constexpr TimeStamp confirmAfterSeconds = 10;

    // `missing`: row id -> path, the rows this scan found without a file.
    // Returns those already missing at the same path at least
    // confirmAfterSeconds ago; rows not passed are no longer waiting.
    QList<qint64> confirmed(const QHash<qint64, QString> &missing, TimeStamp now);
    // Seconds until the first waiting row can be confirmed; nothing when no
    // row waits.
    std::optional<TimeStamp> nextDue(TimeStamp now) const;

private:
    struct Sighting {
        QString path;
        TimeStamp since = 0;
    };
    QHash<qint64, Sighting> m_waiting;
};
