#include "maintenance/near_duplicate_groups.h"

#include <QColorSpace>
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

// The whole picture of a file as it is decoded, in one format whatever the
// file's: null when it cannot be read. The colour space a file names (PNG
// gamma and chromaticity chunks that another tool wrote on saving it again)
// is left out: the pixels are what a copy shares.
QImage wholePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    image.setColorSpace(QColorSpace());
    return image;
}

// Compares the files themselves, each decoded once per candidate group.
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
        const QImage &whole = this->whole(first);
        return !whole.isNull() && whole == this->whole(member);
    }

    // Alike everywhere at the scale of the glyphs: a copy, whatever its two
    // readings say.
    bool sameEverywhere(const Shot &first, const Shot &member)
    {
        return look_alike::sameEverywhere(whole(first), whole(member));
    }

private:
    const QImage &detail(const Shot &shot)
    {
        auto found = m_details.find(shot.id);
        if (found == m_details.end())
            found = m_details.insert(shot.id, look_alike::detail(shot.path));
        return *found;
    }

    // The two pictures last decoded whole are held while the shots of a group
    // are compared with one another; the others, a few megabytes each, are
    // not kept.
    const QImage &whole(const Shot &shot)
    {
        // The one not asked for last makes room, so that a pair's two stay.
        for (int i = 0; i < 2; ++i) {
            if (m_wholes[i].id == shot.id) {
                m_older = 1 - i;
                return m_wholes[i].picture;
            }
        }
        Whole &room = m_wholes[m_older];
        m_older = 1 - m_older;
        room = {shot.id, wholePicture(shot.path)};
        return room.picture;
    }

    struct Whole {
        std::optional<qint64> id;
        QImage picture;
    };

    QHash<qint64, QImage> m_details;
    Whole m_wholes[2];
    int m_older = 0;
};

// Each shot's words, worked out once per group.
class TextJudge {
public:
    bool otherText(const Shot &first, const Shot &member)
    {
        return text_likeness::otherWords(words(first), words(member));
    }

    bool otherNumbers(const Shot &first, const Shot &member)
    {
        return text_likeness::otherNumbers(words(first), words(member));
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
            m_positions = perceptual::nearComponents(shots, maintenance_lists::nearDuplicateTolerance);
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
    // Each candidate on its own worker: its files are decoded once for all
    // its pairs, and candidates share no file.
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
                } else if (!texts.otherText(first, member)) {
                    // Numbers read otherwise (a look-alike digit, a cut one, a
                    // figure of two digits in place of another) may be a
                    // misreading or another ticket or card: the picture at
                    // the scale of its glyphs tells which.
                    verdict.alike = judge ? judge(first, member)
                                          : files(first, member)
                            && (!texts.otherNumbers(first, member) || files.sameEverywhere(first, member));
                } else {
                    // Two readings of one picture may differ more than the
                    // misreadings the texts allow for (a re-encode, a resize
                    // or a crop read again): a copy shows it at the scale of
                    // its glyphs, alike everywhere, where another receipt,
                    // seat or message differs in the tiles of its words.
                    verdict.alike = judge ? false : files(first, member) && files.sameEverywhere(first, member);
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
