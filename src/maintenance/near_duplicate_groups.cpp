#include "maintenance/near_duplicate_groups.h"

#include <QColorSpace>
#include <QImageReader>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <future>
#include <iterator>
#include <list>
#include <numeric>
#include <unordered_map>

#include "core/loop_pool.h"
#include "core/look_alike.h"
#include "core/perceptual.h"
#include "core/text_likeness.h"
#include "maintenance/maintenance_lists.h"
#include "maintenance/near_duplicate_verdicts.h"

namespace {

// The whole picture of a file as it is decoded, in one format whatever the
// file's (a palette's colours, not its indices): null when it cannot be read.
// The colour space a file names (PNG gamma and chromaticity chunks that
// another tool wrote on saving it again) is left out: the pixels are what a
// copy shares.
QImage wholePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    image.setColorSpace(QColorSpace());
    return image;
}

// What a shot's text is compared by, worked out once per shot.
struct Reading {
    QStringList words;
    std::vector<quint32> sketch;
    // The sketch without its chain's frame.
    std::vector<quint32> telling;
    QStringList times;
};

// The pictures made of the shots' files, each made once while it is held,
// on whichever worker first asks, the others waiting for it: the least
// recently used are let go of past a budget, so that a chain of thousands
// of shots never holds them all.
template <typename Picture>
class Pictures {
public:
    using Make = std::function<Picture(const Shot &)>;
    using Bytes = std::function<size_t(const Picture &)>;

    Pictures(Make make, Bytes bytes, size_t budget)
        : m_make(std::move(make))
        , m_bytes(std::move(bytes))
        , m_budget(budget)
    {
    }

    std::shared_ptr<const Picture> of(const Shot &shot)
    {
        std::promise<std::shared_ptr<const Picture>> promise;
        std::shared_future<std::shared_ptr<const Picture>> future;
        bool mine = false;
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(shot.id);
            if (found != m_entries.end()) {
                m_order.splice(m_order.end(), m_order, found->second.place);
                future = found->second.picture;
            } else {
                future = promise.get_future().share();
                m_order.push_back(shot.id);
                m_entries.emplace(shot.id, Entry{future, std::prev(m_order.end()), 0});
                mine = true;
            }
        }
        if (!mine)
            return future.get();
        auto picture = std::make_shared<const Picture>(m_make(shot));
        promise.set_value(picture);
        const std::lock_guard lock(m_mutex);
        const auto made = m_entries.find(shot.id);
        if (made != m_entries.end()) {
            made->second.bytes = m_bytes(*picture);
            m_held += made->second.bytes;
        }
        for (auto oldest = m_order.begin(); m_held > m_budget && oldest != m_order.end();) {
            if (*oldest == shot.id) {
                ++oldest;
                continue;
            }
            const auto entry = m_entries.find(*oldest);
            m_held -= entry->second.bytes;
            m_entries.erase(entry);
            oldest = m_order.erase(oldest);
        }
        return picture;
    }

private:
    struct Entry {
        std::shared_future<std::shared_ptr<const Picture>> picture;
        std::list<qint64>::iterator place;
        size_t bytes = 0;
    };

    Make m_make;
    Bytes m_bytes;
    size_t m_budget;
    std::mutex m_mutex;
    std::unordered_map<qint64, Entry> m_entries;
    std::list<qint64> m_order;
    size_t m_held = 0;
};

} // namespace

namespace {

// Signatures held at once while a library is compared: a dense page's is a
// megabyte or two, a near-blank page's a few kilobytes.
constexpr size_t kGlyphsBudget = size_t(192) << 20;
constexpr size_t kDetailsBudget = size_t(32) << 20;
// Rows of a chain's pairs taken by one task: a chain of thousands of shots
// is measured on every worker.
constexpr qsizetype kRowsPerTask = 32;
// A chain this long is a library of one layout; a pair of words read in
// more than one of this many of its shots is its frame.
constexpr qsizetype kLongChain = 24;
constexpr qsizetype kFrameShare = 100;
// Pairs looked at between two writes of their verdicts.
constexpr qsizetype kPairsPerBatch = 512;

// A run of the rows of one chain whose pairs one task looks at.
struct Rows {
    qsizetype chain = 0;
    qsizetype first = 0;
    qsizetype last = 0;
};

// In a long chain (a library of one layout), the pairs of words that many of
// its shots share are its frame (a list of contacts, a prompt, a viewer's
// title, a command's output), not what tells one shot from another: the
// sketches without them tell shots apart first.
void leaveOutTheFrame(const QList<qsizetype> &chain, const std::vector<qsizetype> &readingAt,
                      std::vector<Reading> &readings)
{
    if (chain.size() < kLongChain)
        return;
    QHash<quint32, qsizetype> shared;
    for (const qsizetype position : chain) {
        for (const quint32 entry : readings[size_t(readingAt[size_t(position)])].sketch)
            ++shared[entry];
    }
    const qsizetype frame = std::max<qsizetype>(3, chain.size() / kFrameShare);
    for (const qsizetype position : chain) {
        Reading &reading = readings[size_t(readingAt[size_t(position)])];
        reading.telling.clear();
        std::copy_if(reading.sketch.cbegin(), reading.sketch.cend(), std::back_inserter(reading.telling),
                     [&](quint32 entry) { return shared.value(entry) < frame; });
    }
}

// Pairs as positions in the list of shots, the earlier first.
using PositionPair = std::pair<qsizetype, qsizetype>;

// What one task found: pairs known alike, and pairs whose pictures are to
// be looked at.
struct Found {
    QList<PositionPair> alike;
    QList<PositionPair> pending;
};

} // namespace

std::shared_ptr<NearDuplicateGroups> NearDuplicateGroups::shared()
{
    static const std::shared_ptr<NearDuplicateGroups> instance = [] {
        auto groups = std::make_shared<NearDuplicateGroups>();
        groups->m_inDataFolder = true;
        return groups;
    }();
    return instance;
}

QString NearDuplicateGroups::verdictFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Lumbrix/near-duplicates.sqlite");
}

NearDuplicateGroups::NearDuplicateGroups()
    : NearDuplicateGroups(Options())
{
}

NearDuplicateGroups::NearDuplicateGroups(Judge judge)
    : NearDuplicateGroups(Options{std::move(judge), {}, {}})
{
}

NearDuplicateGroups::NearDuplicateGroups(Options options)
    : m_options(std::move(options))
{
    if (!m_options.decode)
        m_options.decode = wholePicture;
}

NearDuplicateGroups::~NearDuplicateGroups() = default;

std::shared_ptr<const NearDuplicateGroups::Groups> NearDuplicateGroups::of(const QList<Shot> &shots,
                                                                            qsizetype *unread, const Stop &stop)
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
    const std::optional<QList<QList<qsizetype>>> groups = confirmed(shots, positions, stop);
    if (!groups) {
        if (unread)
            *unread = 0;
        return std::make_shared<const Groups>();
    }
    if (unread)
        *unread = leftUnread(shots, positions, *groups);
    // The members' records as they are now: a name, a size or a mark may
    // have changed without changing the groups.
    return std::make_shared<const Groups>(perceptual::groupsAt(shots, *groups));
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

std::optional<QList<QList<qsizetype>>> NearDuplicateGroups::confirmed(const QList<Shot> &shots,
                                                                      const QList<QList<qsizetype>> &candidates,
                                                                      const Stop &stop)
{
    const auto stopped = [&stop] { return stop && stop(); };
    constexpr int tolerance = maintenance_lists::nearDuplicateTolerance;
    QHash<std::pair<qint64, qint64>, Verdict> known;
    {
        const std::lock_guard lock(m_mutex);
        known = m_verdicts;
    }

    // Each candidate's members in list order, and where each shot's reading
    // is among them.
    QList<QList<qsizetype>> chains = candidates;
    std::vector<qsizetype> readingAt(size_t(shots.size()), -1);
    QList<qsizetype> members;
    for (QList<qsizetype> &chain : chains) {
        std::sort(chain.begin(), chain.end());
        for (const qsizetype position : chain) {
            readingAt[size_t(position)] = members.size();
            members.append(position);
        }
    }
    std::vector<Reading> readings(size_t(members.size()));
    std::vector<qsizetype> everyReading(readings.size());
    std::iota(everyReading.begin(), everyReading.end(), 0);
    QtConcurrent::blockingMap(&loop_pool::instance(), everyReading, [&](const qsizetype &r) {
        const Shot &shot = shots[members[r]];
        if (!shot.ocrDone)
            return;
        Reading &reading = readings[size_t(r)];
        reading.words = text_likeness::words(shot.ocr);
        reading.sketch = text_likeness::sketch(shot.ocr);
        reading.times = text_likeness::timesOfDay(shot.ocr);
    });
    if (stopped())
        return std::nullopt;
    for (const QList<qsizetype> &chain : std::as_const(chains))
        leaveOutTheFrame(chain, readingAt, readings);

    // Every pair of near hashes within a chain, rows of a long chain on
    // several workers: those whose texts are plainly other need nothing
    // more, those known need no look.
    QList<Rows> tasks;
    for (qsizetype c = 0; c < chains.size(); ++c) {
        for (qsizetype row = 0; row < chains[c].size(); row += kRowsPerTask)
            tasks.append(Rows{c, row, std::min(row + kRowsPerTask, chains[c].size())});
    }
    const std::function<Found(const Rows &)> look = [&](const Rows &rows) {
        Found found;
        const QList<qsizetype> &chain = chains[rows.chain];
        for (qsizetype i = rows.first; i < rows.last && !stopped(); ++i) {
            const qsizetype e = chain[i];
            const Shot &first = shots[e];
            const Reading &firstReading = readings[size_t(readingAt[size_t(e)])];
            for (qsizetype j = i + 1; j < chain.size(); ++j) {
                const qsizetype l = chain[j];
                const Shot &member = shots[l];
                if (perceptual::distance(first.phash, member.phash) > tolerance)
                    continue;
                if (first.ocrDone && member.ocrDone) {
                    const Reading &memberReading = readings[size_t(readingAt[size_t(l)])];
                    if (text_likeness::sharesLittle(firstReading.telling, memberReading.telling)
                        || text_likeness::plainlyOther(firstReading.words, firstReading.sketch, memberReading.words,
                                                       memberReading.sketch))
                        continue;
                }
                const auto verdict = known.constFind(std::make_pair(first.id, member.id));
                if (verdict != known.constEnd()
                    && verdict->sameShots(Verdict{first.path, member.path, first.bytes, member.bytes, first.ocr,
                                                  member.ocr, first.ocrDone, member.ocrDone})) {
                    if (verdict->alike)
                        found.alike.append({e, l});
                } else {
                    found.pending.append({e, l});
                }
            }
        }
        return found;
    };
    const QList<Found> looked = QtConcurrent::blockingMapped(&loop_pool::instance(), tasks, look);
    if (stopped())
        return std::nullopt;
    QSet<PositionPair> alike;
    QList<PositionPair> pending;
    for (const Found &found : looked) {
        for (const PositionPair &pair : found.alike)
            alike.insert(pair);
        pending.append(found.pending);
    }

    // The verdicts kept on disk, by the fingerprints of the shots' files and
    // texts as they are now.
    const QString file = m_inDataFolder ? verdictFile() : m_options.verdictFile;
    const bool onDisk = !file.isEmpty() && !m_options.judge;
    QHash<qsizetype, quint64> prints;
    std::vector<signed char> verdicts(size_t(pending.size()), -1);
    if (onDisk) {
        QList<qsizetype> printed;
        {
            QSet<qsizetype> seen;
            // Every candidate once a process, so that verdicts of shots gone
            // or changed are dropped; else those with a pair to settle.
            const std::lock_guard diskLock(m_diskMutex);
            if (!m_pruned || !m_disk || m_disk->path() != file) {
                for (const qsizetype position : std::as_const(members))
                    seen.insert(position);
            } else {
                for (const PositionPair &pair : std::as_const(pending)) {
                    seen.insert(pair.first);
                    seen.insert(pair.second);
                }
            }
            printed = QList<qsizetype>(seen.cbegin(), seen.cend());
        }
        const QList<quint64> fingerprints = QtConcurrent::blockingMapped(
            &loop_pool::instance(), printed,
            std::function<quint64(const qsizetype &)>(
                [&shots](const qsizetype &position) { return NearDuplicateVerdicts::fingerprint(shots[position]); }));
        for (qsizetype i = 0; i < printed.size(); ++i)
            prints.insert(printed[i], fingerprints[i]);
        const std::lock_guard diskLock(m_diskMutex);
        if (!m_disk || m_disk->path() != file) {
            m_disk = std::make_unique<NearDuplicateVerdicts>(file);
            m_pruned = false;
        }
        if (!m_pruned) {
            m_disk->keepOnly(QSet<quint64>(fingerprints.cbegin(), fingerprints.cend()));
            m_pruned = true;
        }
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const quint64 a = prints.value(pending[i].first);
            const quint64 b = prints.value(pending[i].second);
            if (a == 0 || b == 0)
                continue;
            if (const std::optional<bool> kept = m_disk->find(a, b))
                verdicts[size_t(i)] = *kept ? 1 : 0;
        }
    }
    if (stopped())
        return std::nullopt;

    // The rest are looked at, pair by pair on every worker, each file
    // decoded once while its pictures are held.
    const Decode decode = m_options.decode;
    const Judge judge = m_options.judge;
    Pictures<look_alike::Glyphs> glyphs(
        [&decode](const Shot &shot) { return look_alike::Glyphs(decode(shot.path)); },
        [](const look_alike::Glyphs &picture) { return picture.bytes(); }, kGlyphsBudget);
    Pictures<QImage> details([](const Shot &shot) { return look_alike::detail(shot.path); },
                             [](const QImage &picture) { return size_t(picture.sizeInBytes()); }, kDetailsBudget);
    QList<qsizetype> toLook;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (verdicts[size_t(i)] < 0)
            toLook.append(i);
    }
    const std::function<void(const qsizetype &)> lookAt = [&](const qsizetype &i) {
        if (stopped())
            return;
        const Shot &first = shots[pending[i].first];
        const Shot &member = shots[pending[i].second];
        bool same = false;
        if (!first.ocrDone || !member.ocrDone) {
            // Shots of one layout with other text look alike to any picture
            // comparison: until both texts are read, only the same picture
            // to the pixel is the same shot. The files are decoded whole
            // only once their details are the same.
            const auto a = details.of(first);
            const auto b = details.of(member);
            if (!a->isNull() && *a == *b) {
                const QImage whole = decode(first.path);
                same = !whole.isNull() && whole == decode(member.path);
            }
        } else if (judge) {
            same = judge(first, member);
        } else {
            // Texts that share most of their words, read alike or not: the
            // picture at the scale of the glyphs tells a copy (differing
            // nowhere text stands) from another word, name, figure, ticked
            // box or row. A clock moves on between two shots of one screen.
            const Reading &a = readings[size_t(readingAt[size_t(pending[i].first)])];
            const Reading &b = readings[size_t(readingAt[size_t(pending[i].second)])];
            const bool clockMoved = !a.times.isEmpty() && !b.times.isEmpty() && a.times != b.times;
            same = look_alike::sameWhereTextStands(
                look_alike::differences(*glyphs.of(first), *glyphs.of(member), true), clockMoved);
        }
        verdicts[size_t(i)] = same ? 1 : 0;
    };
    // A batch at a time, each batch's verdicts kept on disk as it ends: a
    // sheet closed, or a process quit, before the end keeps what was done.
    for (qsizetype from = 0; from < toLook.size() && !stopped(); from += kPairsPerBatch) {
        QList<qsizetype> batch = toLook.mid(from, kPairsPerBatch);
        QtConcurrent::blockingMap(&loop_pool::instance(), batch, lookAt);
        if (!onDisk)
            continue;
        QList<std::pair<NearDuplicateVerdicts::Pair, bool>> toKeep;
        for (const qsizetype i : std::as_const(batch)) {
            if (verdicts[size_t(i)] >= 0)
                toKeep.append({{prints.value(pending[i].first), prints.value(pending[i].second)},
                               verdicts[size_t(i)] == 1});
        }
        const std::lock_guard diskLock(m_diskMutex);
        if (m_disk)
            m_disk->add(toKeep);
    }

    // Kept: what was settled, also when stopped, so that the work is not
    // done again.
    {
        const std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (verdicts[size_t(i)] < 0)
                continue;
            const Shot &first = shots[pending[i].first];
            const Shot &member = shots[pending[i].second];
            const bool same = verdicts[size_t(i)] == 1;
            Verdict verdict{first.path, member.path, first.bytes, member.bytes, first.ocr, member.ocr,
                            first.ocrDone, member.ocrDone, same};
            m_verdicts.insert(std::make_pair(first.id, member.id), verdict);
            if (same)
                alike.insert(pending[i]);
        }
    }
    if (stopped())
        return std::nullopt;

    return perceptual::confirmedPositions(shots, chains, tolerance, [&alike](qsizetype e, qsizetype l) {
        return alike.contains({std::min(e, l), std::max(e, l)});
    });
}
