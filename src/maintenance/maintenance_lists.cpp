#include "maintenance/maintenance_lists.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

constexpr TimeStamp day = 86400;
// An unfiled shot older than this is an old Inbox item.
constexpr TimeStamp oldInboxAge = 30 * day;
// A small capture without text older than this is of little use.
constexpr TimeStamp lowInformationAge = 7 * day;
constexpr qint64 lowInformationMaxBytes = 99999;

bool isLowInformation(const Shot &shot, TimeStamp now)
{
    // Empty text alone also fits a failed recognition or a shot that holds
    // only a code, and a shot with secrets in it says something: those need
    // a look before they are offered for the Trash.
    return shot.ocrDone && shot.ocr.isEmpty() && shot.barcodes.isEmpty() && shot.sensitive.isEmpty()
        && shot.date < now - lowInformationAge && shot.bytes <= lowInformationMaxBytes;
}

} // namespace

namespace maintenance_lists {

QString nearDuplicateReason()
{
    return QStringLiteral("Near duplicate");
}

QString oldInboxReason()
{
    return QStringLiteral("Old Inbox item");
}

QString lowInformationReason()
{
    return QStringLiteral("Low-information capture");
}

std::optional<QString> cleanupReason(const Shot &shot, bool nearDuplicate, TimeStamp now)
{
    if (shot.favorite)
        return std::nullopt;
    if (isLowInformation(shot, now))
        return lowInformationReason();
    if (!shot.filed && shot.date < now - oldInboxAge)
        return oldInboxReason();
    if (nearDuplicate)
        return nearDuplicateReason();
    return std::nullopt;
}

QList<CleanupCandidate> cleanupCandidates(const QList<Shot> &shots, const QList<QList<Shot>> &groups, TimeStamp now)
{
    QSet<qint64> nearDuplicates;
    for (const QList<Shot> &group : groups) {
        for (qsizetype i = 1; i < group.size(); ++i)
            nearDuplicates.insert(group[i].id);
    }
    QList<CleanupCandidate> candidates;
    for (const Shot &shot : shots) {
        if (std::optional<QString> reason = cleanupReason(shot, nearDuplicates.contains(shot.id), now))
            candidates.append(CleanupCandidate{shot, *reason});
    }
    return candidates;
}

bool isPurged(const Shot &shot, TimeStamp now, int days, bool inboxOnly)
{
    return shot.date < now + double(days) * -day && !shot.favorite && !(inboxOnly && shot.filed);
}

QList<Shot> purgeMatches(const QList<Shot> &shots, TimeStamp now, int days, bool inboxOnly)
{
    QList<Shot> matches;
    for (const Shot &shot : shots) {
        if (isPurged(shot, now, days, inboxOnly))
            matches.append(shot);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Shot &a, const Shot &b) { return a.date < b.date; });
    return matches;
}

bool isShrinkCandidate(const Shot &shot, bool filedOnly)
{
    return QFileInfo(shot.path).suffix().toLower() != QLatin1String("heic") && (!filedOnly || shot.filed);
}

QList<Shot> shrinkCandidates(const QList<Shot> &shots, bool filedOnly)
{
    QList<Shot> candidates;
    for (const Shot &shot : shots) {
        if (isShrinkCandidate(shot, filedOnly))
            candidates.append(shot);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Shot &a, const Shot &b) { return a.bytes > b.bytes; });
    return candidates;
}

qint64 keeperOf(const QList<Shot> &group, const Keepers &keepers)
{
    if (group.isEmpty())
        return 0;
    const auto chosen = keepers.constFind(group.first().id);
    if (chosen != keepers.constEnd()) {
        for (const Shot &member : group) {
            if (member.id == *chosen)
                return *chosen;
        }
    }
    return group.first().id;
}

QList<Shot> doomed(const QList<QList<Shot>> &groups, const Keepers &keepers)
{
    QList<Shot> result;
    for (const QList<Shot> &group : groups) {
        const qint64 keeper = keeperOf(group, keepers);
        for (const Shot &member : group) {
            if (member.id != keeper)
                result.append(member);
        }
    }
    return result;
}

qint64 totalBytes(const QList<Shot> &shots)
{
    qint64 total = 0;
    for (const Shot &shot : shots)
        total += shot.bytes;
    return total;
}

} // namespace maintenance_lists
