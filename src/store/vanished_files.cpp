#include "store/vanished_files.h"

#include <algorithm>

QList<qint64> VanishedFiles::confirmed(const QHash<qint64, QString> &missing, TimeStamp now)
{
    QHash<qint64, Sighting> waiting;
    QList<qint64> result;
    for (auto it = missing.constBegin(); it != missing.constEnd(); ++it) {
        const auto earlier = m_waiting.constFind(it.key());
        // A clock set back starts the wait again rather than ending it early.
        if (earlier == m_waiting.constEnd() || earlier->path != it.value() || earlier->since > now) {
            waiting.insert(it.key(), {it.value(), now});
            continue;
        }
        if (now - earlier->since >= confirmAfterSeconds)
            result << it.key();
        else
            waiting.insert(it.key(), *earlier);
    }
    m_waiting = std::move(waiting);
    return result;
}

std::optional<TimeStamp> VanishedFiles::nextDue(TimeStamp now) const
{
    std::optional<TimeStamp> due;
    for (const Sighting &sighting : m_waiting) {
        const TimeStamp left = std::max<TimeStamp>(0, sighting.since + confirmAfterSeconds - now);
        if (!due || left < *due)
            due = left;
    }
    return due;
}
