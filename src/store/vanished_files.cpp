/*
 * Keeps each row's first miss time across scans and confirms the row once it has stayed missing at
 * the same path long enough. Rows absent from missing drop out of waiting.
 */
#include "store/vanished_files.h"

#include <algorithm>

namespace vanished_files {

Outcome confirm(const Misses &recorded, const QHash<qint64, QString> &missing, TimeStamp now)
{
    Outcome outcome;
    for (auto it = missing.constBegin(); it != missing.constEnd(); ++it) {
        const auto earlier = recorded.constFind(it.key());
        // A clock set back starts the wait again rather than ending it early.
        if (earlier == recorded.constEnd() || earlier->path != it.value() || earlier->since > now) {
            outcome.waiting.insert(it.key(), {it.value(), now});
            continue;
        }
        // Example: a miss recorded since 100 is confirmed at now 110, which is 10 seconds, and at
        // 109 it keeps its first time.
        if (now - earlier->since >= confirmAfterSeconds)
            outcome.confirmed << it.key();
        else
            outcome.waiting.insert(it.key(), *earlier);
    }
    return outcome;
}

std::optional<TimeStamp> nextDue(const Misses &waiting, TimeStamp now)
{
    std::optional<TimeStamp> due;
    for (const Database::Miss &miss : waiting) {
        // Overdue rows give 0 rather than a negative wait.
        const TimeStamp left = std::max<TimeStamp>(0, miss.since + confirmAfterSeconds - now);
        if (!due || left < *due)
            due = left;
    }
    return due;
}

} // namespace vanished_files
