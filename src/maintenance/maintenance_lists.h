// What the maintenance sheets list: the cleanup suggestions, the shots to
// purge, the shots to shrink and the near duplicates to throw away. Pure
// functions of the shots, the clock and a sheet's state; safe on any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/shot.h"

namespace maintenance_lists {

// Hashes at most this many bits apart count as near duplicates.
inline constexpr int nearDuplicateTolerance = 6;

// --- Cleanup suggestions ---------------------------------------------------

struct CleanupCandidate {
    Shot shot;
    QString reason;

    bool operator==(const CleanupCandidate &) const = default;
};

QString nearDuplicateReason();
// What a sheet of near duplicates says of the `count` shots it could not
// compare because their text is not read yet (NearDuplicateGroups::of):
// nothing when there are none; `recognising` tells whether text recognition
// is switched on, without which they would wait for ever.
QString waitingForText(qsizetype count, bool recognising);
QString oldInboxReason();
QString lowInformationReason();

// The reason to propose one shot at `now`, when any: `nearDuplicate` tells
// that its group of near duplicates has a newer first member. A later rule
// replaces an earlier one; favourites are never proposed.
std::optional<QString> cleanupReason(const Shot &shot, bool nearDuplicate, TimeStamp now);
// Every shot with a reason, in the order of `shots`. `groups` are the near
// duplicates of `shots` (perceptual::groups with the tolerance above).
QList<CleanupCandidate> cleanupCandidates(const QList<Shot> &shots, const QList<QList<Shot>> &groups, TimeStamp now);
// The same as places in `shots`, with their reasons.
QList<std::pair<qsizetype, QString>> cleanupPositions(const QList<Shot> &shots, const QList<QList<Shot>> &groups,
                                                      TimeStamp now);

// --- Purge -----------------------------------------------------------------

// Older than `days` whole days of 86,400 seconds before `now`, strictly; not
// a favourite; when `inboxOnly`, not filed.
bool isPurged(const Shot &shot, TimeStamp now, int days, bool inboxOnly);
// The shots to purge, oldest first; equal dates keep the order of `shots`.
QList<Shot> purgeMatches(const QList<Shot> &shots, TimeStamp now, int days, bool inboxOnly);
// The same as places in `shots`.
QList<qsizetype> purgePositions(const QList<Shot> &shots, TimeStamp now, int days, bool inboxOnly);

// --- Shrink ----------------------------------------------------------------

// The file's extension: what follows the last dot of its name, if any.
QStringView extensionOf(const QString &path);
// Not stored as HEIC (the file's extension in any case; a file without one
// counts) and, when `filedOnly`, filed.
bool isShrinkCandidate(const Shot &shot, bool filedOnly);
// The shots to shrink, largest first; equal sizes keep the order of `shots`.
QList<Shot> shrinkCandidates(const QList<Shot> &shots, bool filedOnly);
// The same as places in `shots`.
QList<qsizetype> shrinkPositions(const QList<Shot> &shots, bool filedOnly);

// --- Near duplicates ---------------------------------------------------------

// Keepers chosen by the user, by the id of their group's first member.
using Keepers = QHash<qint64, qint64>;

// The id of the shot a group keeps: the one chosen for it while it is still a
// member of the group, else the group's first (newest) member. A choice that
// left the group must not leave the group without a keeper.
qint64 keeperOf(const QList<Shot> &group, const Keepers &keepers);
// Every member but the keeper, group by group in order.
QList<Shot> doomed(const QList<QList<Shot>> &groups, const Keepers &keepers);

qint64 totalBytes(const QList<Shot> &shots);

// The shots of a library by id, to find a listed shot again as it is now
// before acting on it. Reads `shots`, which must outlive it.
class CurrentShots {
public:
    explicit CurrentShots(const QList<Shot> &shots);
    // The shot with `id` while it is still catalogued at `path`, else null.
    const Shot *find(qint64 id, const QString &path) const;

private:
    const QList<Shot> &m_shots;
    QHash<qint64, qsizetype> m_positions;
};
// The shots at `positions`, in that order.
QList<Shot> shotsAt(const QList<Shot> &shots, const QList<qsizetype> &positions);

} // namespace maintenance_lists
