#include "maintenance/near_duplicate_groups.h"

#include <QtConcurrent/QtConcurrentMap>

#include "core/loop_pool.h"
#include "core/look_alike.h"
#include "core/perceptual.h"
#include "core/text_likeness.h"
#include "maintenance/maintenance_lists.h"

namespace {

// Compares the files themselves, each decoded once per group.
class FileJudge {
public:
    bool operator()(const Shot &first, const Shot &member)
    {
        return look_alike::alike(detail(first), detail(member));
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

std::shared_ptr<const NearDuplicateGroups::Groups> NearDuplicateGroups::of(const QList<Shot> &shots)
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
    // The members' records as they are now: a name, a size or a mark may
    // have changed without changing the groups.
    return std::make_shared<const Groups>(perceptual::groupsAt(shots, confirmed(shots, positions)));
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
                if (found != known.constEnd() && found->firstPath == first.path && found->memberPath == member.path
                    && found->firstBytes == first.bytes && found->memberBytes == member.bytes
                    && found->firstText == first.ocr && found->memberText == member.ocr)
                    return found->alike;
                // Other words in the same layout are another shot, however
                // alike the pictures; the files are then not even read.
                const bool alike =
                    !texts.otherText(first, member) && (judge ? judge(first, member) : files(first, member));
                outcome.verdicts.append(
                    {key, Verdict{first.path, member.path, first.bytes, member.bytes, first.ocr, member.ocr, alike}});
                return alike;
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
