/*
 * Works out what the maintenance sheets list from a list of shots and a clock: cleanup reasons,
 * shots to purge or shrink, and the members of near-duplicate groups that are not kept. Each list
 * comes both as positions into the given shots and, through shotsAt, as copies of those shots.
 * Purge and shrink positions are ordered by a key set beside each position, and the sort is
 * stable, so ties keep the input order. CurrentShots indexes the shots by id so that a listed shot
 * is found again only while its path still matches.
 */
#include "maintenance/maintenance_lists.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A day in TimeStamp units. The purge rule below treats these as 86,400 seconds.
constexpr TimeStamp day = 86400;
// An unfiled shot older than this is an old Inbox item.
constexpr TimeStamp oldInboxAge = 30 * day;
// A small capture without text older than this is of little use.
constexpr TimeStamp lowInformationAge = 7 * day;
// The bound is inclusive: a shot of 99,999 bytes counts as small, and one of 100,000 bytes does
// not.
constexpr qint64 lowInformationMaxBytes = 99999;

// A shot whose recognition has not run yet never counts. For example, an 8-day-old shot of 50,000
// bytes with recognised but empty text, no codes and no secrets counts. The same shot dated
// exactly 7 days before `now` does not, because the age test is strict.
bool isLowInformation(const Shot &shot, TimeStamp now)
{
    // Empty text alone also fits a failed recognition or a shot that holds
    // only a code, and a shot with secrets in it says something: those need
    // a look before they are offered for the Trash.
    return shot.ocrDone && shot.ocr.isEmpty() && shot.barcodes.isEmpty() && shot.sensitive.isEmpty()
        && shot.date < now - lowInformationAge && shot.bytes <= lowInformationMaxBytes;
}

// The positions ordered by their keys, equal keys in the order given. The
// keys sit beside the positions: sorting tens of thousands of places by a
// field of their records would fetch a record from memory at every step.
template <typename Key, typename Compare>
QList<qsizetype> sortedPositions(std::vector<std::pair<Key, qsizetype>> keyed, Compare compare)
{
    // The comparison sees only the keys. A stable sort is needed so that equal dates or sizes stay
    // in the order of `shots`.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&compare](const auto &a, const auto &b) { return compare(a.first, b.first); });
    QList<qsizetype> positions;
    positions.reserve(qsizetype(keyed.size()));
    for (const auto &[key, position] : keyed)
        positions.append(position);
    return positions;
}

} // namespace

namespace maintenance_lists {

QString nearDuplicateReason()
{
    return QStringLiteral("Near duplicate");
}

QString waitingForText(qsizetype count, bool recognising)
{
    // Zero or a negative count gives an empty text. tellWaitingForText then hides its label, or
    // never creates it.
    if (count <= 0)
        return {};
    if (!recognising) {
        return count == 1 ? QStringLiteral("1 screenshot is not compared: its text is not read while \"Recognize "
                                           "text in screenshots\" is off.")
                          : QStringLiteral("%1 screenshots are not compared: their text is not read while "
                                           "\"Recognize text in screenshots\" is off.")
                                .arg(count);
    }
    return count == 1 ? QStringLiteral("1 screenshot waits for its text to be read before it is compared.")
                      : QStringLiteral("%1 screenshots wait for their text to be read before they are compared.")
                            .arg(count);
}

QString oldInboxReason()
{
    return QStringLiteral("Old Inbox item");
}

QString lowInformationReason()
{
    return QStringLiteral("Low-information capture");
}

// The checks run in a fixed order and the first one that fits gives the reason. An unfiled,
// 40-day-old, small capture without text is reported as low-information, not as an old Inbox item.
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
    QList<CleanupCandidate> candidates;
    for (auto &[position, reason] : cleanupPositions(shots, groups, now))
        candidates.append(CleanupCandidate{shots[position], std::move(reason)});
    return candidates;
}

QList<std::pair<qsizetype, QString>> cleanupPositions(const QList<Shot> &shots, const QList<QList<Shot>> &groups,
                                                      TimeStamp now)
{
    // Members are marked from index 1 on, so a group's first member is never proposed as a near
    // duplicate. A shot is matched to the groups by id alone.
    QSet<qint64> nearDuplicates;
    for (const QList<Shot> &group : groups) {
        for (qsizetype i = 1; i < group.size(); ++i)
            nearDuplicates.insert(group[i].id);
    }
    QList<std::pair<qsizetype, QString>> candidates;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        const Shot &shot = shots[p];
        if (std::optional<QString> reason = cleanupReason(shot, nearDuplicates.contains(shot.id), now))
            candidates.append({p, std::move(*reason)});
    }
    return candidates;
}

bool isPurged(const Shot &shot, TimeStamp now, int days, bool inboxOnly)
{
    // The cutoff is computed in double. With days = 30, a shot must be dated strictly before now −
    // 2,592,000.
    return shot.date < now + double(days) * -day && !shot.favorite && !(inboxOnly && shot.filed);
}

QList<Shot> purgeMatches(const QList<Shot> &shots, TimeStamp now, int days, bool inboxOnly)
{
    return shotsAt(shots, purgePositions(shots, now, days, inboxOnly));
}

QList<qsizetype> purgePositions(const QList<Shot> &shots, TimeStamp now, int days, bool inboxOnly)
{
    std::vector<std::pair<TimeStamp, qsizetype>> matches;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        if (isPurged(shots[p], now, days, inboxOnly))
            matches.emplace_back(shots[p].date, p);
    }
    // Ascending dates give oldest first.
    return sortedPositions(std::move(matches), std::less<>());
}

QStringView extensionOf(const QString &path)
{
    // What QFileInfo::suffix() gives, without building one for each of a
    // library's files.
    const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot gives an empty view. For "a/b.c/file", only "file" is searched, so the
    // dot in the folder is ignored.
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

bool isShrinkCandidate(const Shot &shot, bool filedOnly)
{
    return extensionOf(shot.path).compare(QLatin1String("heic"), Qt::CaseInsensitive) != 0
        && (!filedOnly || shot.filed);
}

QList<Shot> shrinkCandidates(const QList<Shot> &shots, bool filedOnly)
{
    return shotsAt(shots, shrinkPositions(shots, filedOnly));
}

QList<qsizetype> shrinkPositions(const QList<Shot> &shots, bool filedOnly)
{
    std::vector<std::pair<qint64, qsizetype>> candidates;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        if (isShrinkCandidate(shots[p], filedOnly))
            candidates.emplace_back(shots[p].bytes, p);
    }
    // Descending byte counts give largest first.
    return sortedPositions(std::move(candidates), std::greater<>());
}

qint64 keeperOf(const QList<Shot> &group, const Keepers &keepers)
{
    if (group.isEmpty())
        return 0;
    // A choice is looked up by the group's first id, and it is used only if that id is still a
    // member. An empty group gives 0.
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

CurrentShots::CurrentShots(const QList<Shot> &shots) : m_shots(shots)
{
    m_positions.reserve(shots.size());
    // With duplicate ids, the last position replaces earlier ones.
    for (qsizetype i = 0; i < shots.size(); ++i)
        m_positions.insert(shots[i].id, i);
}

const Shot *CurrentShots::find(qint64 id, const QString &path) const
{
    const qsizetype at = m_positions.value(id, -1);
    // An unknown id, or a shot now catalogued at another path, gives null, so the caller acts on
    // nothing stale.
    if (at < 0 || m_shots[at].path != path)
        return nullptr;
    return &m_shots[at];
}

QList<Shot> shotsAt(const QList<Shot> &shots, const QList<qsizetype> &positions)
{
    QList<Shot> result;
    result.reserve(positions.size());
    // Positions are not checked; each one must index `shots`.
    for (const qsizetype p : positions)
        result.append(shots[p]);
    return result;
}

} // namespace maintenance_lists
