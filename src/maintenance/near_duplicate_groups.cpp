#include "maintenance/near_duplicate_groups.h"

#include <QImageReader>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <optional>

#include "core/loop_pool.h"
#include "core/look_alike.h"
#include "core/perceptual.h"
#include "core/text_likeness.h"
#include "maintenance/maintenance_lists.h"

namespace {

// The whole picture of a file as it is shown, in one format whatever the
// file's: null when it cannot be read.
QImage wholePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Compares the files themselves, each decoded once per group.
class FileJudge {
public:
    bool operator()(const Shot &first, const Shot &member)
    {
        return look_alike::alike(detail(first), detail(member));
    }

    // The same to the pixel: the files are decoded whole only once their
    // details are the same.
    bool identical(const Shot &first, const Shot &member)
    {
        const QImage &a = detail(first);
        if (a.isNull() || a != detail(member))
            return false;
        // A group's first shot is held whole while its members are compared
        // with it; the members, a few megabytes each, are not kept.
        if (m_wholeID != first.id) {
            m_whole = wholePicture(first.path);
            m_wholeID = first.id;
        }
        return !m_whole.isNull() && m_whole == wholePicture(member.path);
    }

private:
    const QImage &detail(const Shot &shot)
    {
        auto found = m_details.find(shot.id);
        if (found == m_details.end())
            found = m_details.insert(shot.id, look_alike::detail(shot.path));
        return *found;
    }

    QHash<qint64, QImage> m_details;
    std::optional<qint64> m_wholeID;
    QImage m_whole;
};

// Each shot's words, worked out once per group.
class TextJudge {
public:
    bool otherText(const Shot &first, const Shot &member)
    {
        return text_likeness::otherWords(words(first), words(member));
    }

private:
    const QStringList &words(const Shot &shot)
    {
        auto found = m_words.find(shot.id);
        if (found == m_words.end())
            found = m_words.insert(shot.id, text_likeness::words(shot.ocr));
        return *found;
    }

    QHash<qint64, QStringList> m_words;
};

} // namespace

std::shared_ptr<NearDuplicateGroups> NearDuplicateGroups::shared()
{
    static const std::shared_ptr<NearDuplicateGroups> instance = std::make_shared<NearDuplicateGroups>();
    return instance;
}

NearDuplicateGroups::NearDuplicateGroups()
    : NearDuplicateGroups(Judge())
{
}

NearDuplicateGroups::NearDuplicateGroups(Judge judge)
    : m_judge(std::move(judge))
{
}

std::shared_ptr<const NearDuplicateGroups::Groups> NearDuplicateGroups::of(const QList<Shot> &shots,
                                                                            qsizetype *unread)
{
    std::vector<Key> keys;
    keys.reserve(size_t(shots.size()));
    for (const Shot &shot : shots)
        keys.push_back(Key{shot.id, shot.phash, shot.date});
    QList<QList<qsizetype>> positions;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_known || keys != m_keys) {
            m_positions = perceptual::groupPositions(shots, maintenance_lists::nearDuplicateTolerance);
            m_keys = std::move(keys);
            m_known = true;
        }
        positions = m_positions;
    }
    const QList<QList<qsizetype>> groups = confirmed(shots, positions);
    if (unread)
        *unread = leftUnread(shots, positions, groups);
    // The members' records as they are now: a name, a size or a mark may
    // have changed without changing the groups.
    return std::make_shared<const Groups>(perceptual::groupsAt(shots, groups));
}

qsizetype NearDuplicateGroups::leftUnread(const QList<Shot> &shots, const QList<QList<qsizetype>> &candidates,
                                          const QList<QList<qsizetype>> &groups)
{
    QSet<qsizetype> grouped;
    for (const QList<qsizetype> &group : groups) {
        for (const qsizetype position : group)
            grouped.insert(position);
    }
    qsizetype count = 0;
    for (const QList<qsizetype> &candidate : candidates) {
        for (const qsizetype position : candidate)
            count += !shots[position].ocrDone && !grouped.contains(position);
    }
    return count;
}

QList<QList<qsizetype>> NearDuplicateGroups::confirmed(const QList<Shot> &shots,
                                                       const QList<QList<qsizetype>> &candidates)
{
    QHash<std::pair<qint64, qint64>, Verdict> known;
    {
        const std::lock_guard lock(m_mutex);
        known = m_verdicts;
    }
    // Each group on its own worker: a group's files are decoded once for
    // all its pairs, and groups share no file.
    struct Outcome {
        QList<QList<qsizetype>> groups;
        QList<std::pair<std::pair<qint64, qint64>, Verdict>> verdicts;
    };
    const Judge judge = m_judge;
    const std::function<Outcome(const QList<qsizetype> &)> confirm = [&](const QList<qsizetype> &candidate) {
        Outcome outcome;
        FileJudge files;
        TextJudge texts;
        outcome.groups = perceptual::confirmedPositions(
            shots, {candidate}, maintenance_lists::nearDuplicateTolerance, [&](qsizetype f, qsizetype m) {
                const Shot &first = shots[f];
                const Shot &member = shots[m];
                const auto key = std::make_pair(first.id, member.id);
                const auto found = known.constFind(key);
                const Verdict asNow{first.path,    member.path,     first.bytes,  member.bytes,
                                    first.ocr,     member.ocr,      first.ocrDone, member.ocrDone};
                if (found != known.constEnd() && found->sameShots(asNow))
                    return found->alike;
                Verdict verdict = asNow;
                if (!first.ocrDone || !member.ocrDone) {
                    // Shots of one layout with other text look alike to the
                    // picture comparison: until both texts are read, only
                    // the same picture to the pixel is the same shot.
                    verdict.alike = files.identical(first, member);
                } else {
                    // Other words in the same layout are another shot,
                    // however alike the pictures; the files are then not
                    // even read.
                    verdict.alike =
                        !texts.otherText(first, member) && (judge ? judge(first, member) : files(first, member));
                }
                outcome.verdicts.append({key, verdict});
                return verdict.alike;
            });
        return outcome;
    };
    const QList<Outcome> outcomes = QtConcurrent::blockingMapped(&loop_pool::instance(), candidates, confirm);
    QList<QList<qsizetype>> result;
    {
        const std::lock_guard lock(m_mutex);
        for (const Outcome &outcome : outcomes) {
            result.append(outcome.groups);
            for (const auto &[key, verdict] : outcome.verdicts)
                m_verdicts.insert(key, verdict);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QList<qsizetype> &a, const QList<qsizetype> &b) { return a.size() > b.size(); });
    return result;
}
