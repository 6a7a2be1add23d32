#include "core/perceptual.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/shot_file.h"

namespace {

// The hash only needs a small overview of the image.
constexpr int kThumbnailPixels = 64;
constexpr int kColumns = 9;
constexpr int kRows = 8;
// Beyond this many blocks a block is too narrow to narrow anything down.
constexpr int kBlockLimit = 16;
// A block's key keeps at most this many of its bits: wider blocks are
// narrowed down to buckets of a few candidates all the same.
constexpr int kKeyBits = 16;

// The candidates by the bits of one block of their hashes: one bucket per
// key, each holding its candidates' positions (ascending) and hashes side by
// side in two flat arrays, filled by counting, so that building it and
// walking a bucket touch memory in order.
class BlockIndex {
public:
    BlockIndex(const std::vector<qint64> &hashes, int shift, int width)
        : m_shift(shift)
        , m_mask((quint64(1) << std::min(width, kKeyBits)) - 1)
        , m_start(size_t(m_mask) + 2, 0)
        , m_positions(hashes.size())
        , m_hashes(hashes.size())
    {
        for (const qint64 hash : hashes)
            ++m_start[key(hash) + 1];
        for (size_t k = 1; k < m_start.size(); ++k)
            m_start[k] += m_start[k - 1];
        std::vector<quint32> next(m_start.begin(), m_start.end() - 1);
        for (size_t i = 0; i < hashes.size(); ++i) {
            const quint32 at = next[key(hashes[i])]++;
            m_positions[at] = quint32(i);
            m_hashes[at] = hashes[i];
        }
    }

    // Calls `found(j)` for every candidate after `position` whose hash is
    // within `tolerance` bits of the seed's, among those whose block differs
    // from the seed's in at most `radius` (0 or 1) bits. A candidate may be
    // found more than once.
    template <typename Found>
    void forLaterNear(qint64 seed, quint32 position, int tolerance, int radius, Found found) const
    {
        const size_t k = key(seed);
        inBucket(k, seed, position, tolerance, found);
        if (radius < 1)
            return;
        for (size_t bit = 1; bit <= m_mask; bit <<= 1)
            inBucket(k ^ bit, seed, position, tolerance, found);
    }

private:
    size_t key(qint64 hash) const { return size_t((quint64(hash) >> m_shift) & m_mask); }

    template <typename Found>
    void inBucket(size_t k, qint64 seed, quint32 position, int tolerance, Found &found) const
    {
        const auto first = m_positions.begin() + m_start[k];
        const auto last = m_positions.begin() + m_start[k + 1];
        for (auto it = std::upper_bound(first, last, position); it != last; ++it) {
            if (perceptual::distance(seed, m_hashes[size_t(it - m_positions.begin())]) <= tolerance)
                found(*it);
        }
    }

    int m_shift;
    quint64 m_mask;
    std::vector<quint32> m_start;
    std::vector<quint32> m_positions;
    std::vector<qint64> m_hashes;
};

// The blocks of the index for a tolerance: two hashes at most `tolerance`
// bits apart agree exactly on one of tolerance + 1 blocks of bits; from four
// bits on, four blocks of 16 bits with one of them at most one bit apart cut
// the search further: 17 buckets of a key that narrow hold fewer candidates
// than one bucket of a key half as wide. Empty when blocks would be too
// narrow to narrow anything down.
struct Probe {
    int radius = 0;
    std::vector<BlockIndex> blocks;
};

Probe probeFor(const std::vector<qint64> &hashes, int tolerance)
{
    Probe probe;
    probe.radius = tolerance >= 4 && tolerance < 8 ? 1 : 0;
    const int blocks = probe.radius == 1 ? 4 : tolerance + 1;
    if (tolerance < 0 || blocks > kBlockLimit || hashes.empty())
        return probe;
    probe.blocks.reserve(size_t(blocks));
    int shift = 0;
    for (int b = 0; b < blocks; ++b) {
        const int width = 64 / blocks + (b < 64 % blocks ? 1 : 0);
        probe.blocks.emplace_back(hashes, shift, width);
        shift += width;
    }
    return probe;
}

// The candidates are walked in slices of this many.
constexpr qsizetype kSlice = 2048;

// Calls `each(s)` for each of `slices` slices, on up to three helper threads
// beside the calling one once there are enough of them (a small library is
// done sooner than threads start).
void inSlices(qsizetype slices, const std::function<void(qsizetype)> &each)
{
    std::atomic<qsizetype> next = 0;
    const auto work = [&] {
        for (qsizetype s = next++; s < slices; s = next++)
            each(s);
    };
    QThreadPool helpers;
    if (slices >= 8) {
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
        helpers.setMaxThreadCount(threads);
        for (int t = 0; t < threads; ++t)
            helpers.start(work);
    }
    work();
    helpers.waitForDone();
}

// Sets joined pair by pair, each named by one of its members.
class Joined {
public:
    explicit Joined(size_t count)
        : m_parent(count)
    {
        for (size_t i = 0; i < count; ++i)
            m_parent[i] = i;
    }

    size_t root(size_t i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }

    // The earlier member names the set, so sets keep the list's order.
    void join(size_t a, size_t b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            m_parent[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<size_t> m_parent;
};

// The sets of two or more of `joined`'s `count` members, each in order, in the
// order of their first members.
QList<QList<qsizetype>> setsOf(Joined &joined, size_t count)
{
    std::vector<qsizetype> at(count, -1);
    QList<QList<qsizetype>> sets;
    std::vector<size_t> sizes(count, 0);
    for (size_t i = 0; i < count; ++i)
        ++sizes[joined.root(i)];
    for (size_t i = 0; i < count; ++i) {
        const size_t r = joined.root(i);
        if (sizes[r] < 2)
            continue;
        if (at[r] < 0) {
            at[r] = sets.size();
            sets.append(QList<qsizetype>());
            sets.last().reserve(qsizetype(sizes[r]));
        }
        sets[at[r]].append(qsizetype(i));
    }
    return sets;
}

void newestFirst(const QList<Shot> &shots, QList<qsizetype> &group)
{
    std::stable_sort(group.begin(), group.end(),
                     [&shots](qsizetype a, qsizetype b) { return shots[a].date > shots[b].date; });
}

void largestFirst(QList<QList<qsizetype>> &groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const QList<qsizetype> &a, const QList<qsizetype> &b) { return a.size() > b.size(); });
}

} // namespace

namespace perceptual {

qint64 hash(const QString &path)
{
    const QImage thumbnail = shot_file::thumbnail(path, kThumbnailPixels);
    if (thumbnail.isNull())
        return 0;
    return hash(thumbnail);
}

qint64 hash(const QImage &image)
{
    if (image.isNull())
        return 0;
    QImage canvas(kColumns, kRows, QImage::Format_RGB32);
    if (canvas.isNull())
        return 0;
    canvas.fill(Qt::white);
    {
        // Transparent parts show the white underneath; the aspect ratio is not kept.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, kColumns, kRows), image);
    }
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    quint64 bits = 0;
    for (int r = 0; r < kRows; ++r) {
        const uchar *row = grey.constScanLine(r);
        for (int c = 0; c < kColumns - 1; ++c) {
            if (row[c] > row[c + 1])
                bits |= quint64(1) << (r * 8 + c);
        }
    }
    return bits == 0 ? 1 : qint64(bits);
}

int distance(qint64 a, qint64 b)
{
    // Counted in registers: without a popcnt instruction in the baseline
    // target, std::popcount is a library call, and grouping a large library
    // measures tens of millions of pairs.
    quint64 x = quint64(a) ^ quint64(b);
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}

QList<QList<qsizetype>> groupPositions(const QList<Shot> &shots, int tolerance)
{
    // Positions in `shots` of the hashed ones.
    std::vector<qsizetype> candidates;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        if (shots[p].phash != 0)
            candidates.push_back(p);
    }
    const qsizetype count = qsizetype(candidates.size());
    std::vector<bool> used(size_t(count), false);
    // The hashes side by side: measuring them must not walk the shots' records.
    std::vector<qint64> hashes;
    hashes.reserve(size_t(count));
    for (const qsizetype p : candidates)
        hashes.push_back(shots[p].phash);
    QList<QList<qsizetype>> result;

    // Every candidate before a seed is in a group already (it was a seed
    // itself or was taken by one), so a seed need only look at later ones,
    // those that the index finds near it.
    const Probe probe = probeFor(hashes, tolerance);
    const int radius = probe.radius;
    const std::vector<BlockIndex> &index = probe.blocks;
    const bool indexed = !index.empty();

    const auto addGroup = [&](qsizetype seed, const std::vector<qsizetype> &members) {
        QList<qsizetype> group;
        group.reserve(qsizetype(members.size()) + 1);
        group.append(candidates[size_t(seed)]);
        for (const qsizetype j : members) {
            used[size_t(j)] = true;
            group.append(candidates[size_t(j)]);
        }
        std::stable_sort(group.begin(), group.end(),
                         [&shots](qsizetype a, qsizetype b) { return shots[a].date > shots[b].date; });
        result.append(std::move(group));
    };
    std::vector<qsizetype> members;

    // With the index, the later neighbours of every candidate are found
    // first, slices of the candidates on several threads (the index is only
    // read), and the grouping then takes them seed by seed, leaving out those
    // taken already: what measuring each seed against the candidates left
    // gives. Walking the index is the longest wait of the duplicate review in
    // a large library. Hashes crowded together (many blank captures) would
    // make the lists of neighbours grow with the square of their number: past
    // a bound, the grouping measures seed by seed instead.
    constexpr qsizetype slice = kSlice;
    const qsizetype slices = (count + slice - 1) / slice;
    struct Neighbours {
        // For each seed of the slice, where its neighbours start in `found`.
        std::vector<quint32> start;
        std::vector<quint32> found;
    };
    std::vector<Neighbours> neighbours(indexed ? size_t(slices) : 0);
    const qsizetype bound = 8 * count + (qsizetype(1) << 20);
    std::atomic<qsizetype> foundInAll = 0;
    std::atomic<bool> crowded = false;
    const auto findNeighbours = [&](qsizetype s) {
        Neighbours &out = neighbours[size_t(s)];
        const qsizetype first = s * slice;
        const qsizetype last = std::min(count, first + slice);
        out.start.reserve(size_t(last - first) + 1);
        for (qsizetype i = first; i < last && !crowded; ++i) {
            out.start.push_back(quint32(out.found.size()));
            const size_t from = out.found.size();
            for (const BlockIndex &block : index)
                block.forLaterNear(hashes[size_t(i)], quint32(i), tolerance, radius,
                                   [&](quint32 j) { out.found.push_back(j); });
            // A neighbour sharing several blocks with the seed is found once per block.
            std::sort(out.found.begin() + qsizetype(from), out.found.end());
            out.found.erase(std::unique(out.found.begin() + qsizetype(from), out.found.end()), out.found.end());
            if ((foundInAll += qsizetype(out.found.size() - from)) > bound)
                crowded = true;
        }
        out.start.push_back(quint32(out.found.size()));
    };
    if (indexed)
        inSlices(slices, findNeighbours);
    if (indexed && !crowded) {
        for (qsizetype i = 0; i < count; ++i) {
            if (used[size_t(i)])
                continue;
            used[size_t(i)] = true;
            members.clear();
            const Neighbours &near = neighbours[size_t(i / slice)];
            const size_t at = size_t(i % slice);
            for (quint32 k = near.start[at]; k < near.start[at + 1]; ++k) {
                if (!used[near.found[k]])
                    members.push_back(qsizetype(near.found[k]));
            }
            if (!members.empty())
                addGroup(i, members);
        }
    } else {
        neighbours.clear();
        // The seed that last found each candidate: one sharing several blocks
        // with it is taken once.
        std::vector<qsizetype> foundBy(indexed ? size_t(count) : 0, -1);
        for (qsizetype i = 0; i < count; ++i) {
            if (used[size_t(i)])
                continue;
            used[size_t(i)] = true;
            const qint64 seedHash = hashes[size_t(i)];
            members.clear();
            if (indexed) {
                for (const BlockIndex &block : index) {
                    block.forLaterNear(seedHash, quint32(i), tolerance, radius, [&](quint32 j) {
                        if (!used[j] && foundBy[j] != i) {
                            foundBy[j] = i;
                            members.push_back(qsizetype(j));
                        }
                    });
                }
                // The group takes its members in the order of the list.
                std::sort(members.begin(), members.end());
            } else {
                for (qsizetype j = i + 1; j < count; ++j) {
                    if (!used[size_t(j)] && distance(seedHash, hashes[size_t(j)]) <= tolerance)
                        members.push_back(j);
                }
            }
            if (!members.empty())
                addGroup(i, members);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QList<qsizetype> &a, const QList<qsizetype> &b) { return a.size() > b.size(); });
    return result;
}

QList<QList<qsizetype>> nearComponents(const QList<Shot> &shots, int tolerance)
{
    std::vector<qsizetype> candidates;
    std::vector<qint64> hashes;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        if (shots[p].phash != 0) {
            candidates.push_back(p);
            hashes.push_back(shots[p].phash);
        }
    }
    const size_t count = candidates.size();
    Joined joined(count);
    const Probe probe = probeFor(hashes, tolerance);
    if (tolerance < 0 || count == 0)
        return {};
    if (probe.blocks.empty()) {
        for (size_t i = 0; i < count; ++i) {
            for (size_t j = i + 1; j < count; ++j) {
                if (distance(hashes[i], hashes[j]) <= tolerance)
                    joined.join(i, j);
            }
        }
    } else {
        // The pairs are found on several threads, slice by slice (the index
        // is only read), and joined after; hashes crowded together (many
        // blank captures) would make the pairs grow with the square of their
        // number: past a bound, they are joined one by one as they are found.
        const size_t slices = (count + size_t(kSlice) - 1) / size_t(kSlice);
        std::vector<std::vector<std::pair<quint32, quint32>>> pairs(slices);
        const size_t bound = 8 * count + (size_t(1) << 20);
        std::atomic<size_t> foundInAll = 0;
        std::atomic<bool> crowded = false;
        const auto forNear = [&](size_t i, const auto &found) {
            for (const BlockIndex &block : probe.blocks)
                block.forLaterNear(hashes[i], quint32(i), tolerance, probe.radius, found);
        };
        inSlices(qsizetype(slices), [&](qsizetype s) {
            std::vector<std::pair<quint32, quint32>> &out = pairs[size_t(s)];
            const size_t last = std::min(count, size_t(s + 1) * size_t(kSlice));
            for (size_t i = size_t(s) * size_t(kSlice); i < last && !crowded; ++i) {
                const size_t before = out.size();
                forNear(i, [&](quint32 j) { out.emplace_back(quint32(i), j); });
                if ((foundInAll += out.size() - before) > bound)
                    crowded = true;
            }
        });
        if (!crowded) {
            for (const auto &found : pairs) {
                for (const auto &[i, j] : found)
                    joined.join(i, j);
            }
        } else {
            pairs.clear();
            for (size_t i = 0; i < count; ++i)
                forNear(i, [&](quint32 j) { joined.join(i, j); });
        }
    }
    QList<QList<qsizetype>> result = setsOf(joined, count);
    for (QList<qsizetype> &component : result) {
        for (qsizetype &position : component)
            position = candidates[size_t(position)];
    }
    return result;
}

QList<QList<qsizetype>> confirmedPositions(const QList<Shot> &shots, const QList<QList<qsizetype>> &candidates,
                                           int tolerance, const std::function<bool(qsizetype, qsizetype)> &alike)
{
    QList<QList<qsizetype>> result;
    for (const QList<qsizetype> &candidate : candidates) {
        // In list order: the newest shots of a library come first, and a
        // group's earlier shots are the ones compared first.
        QList<qsizetype> members = candidate;
        std::sort(members.begin(), members.end());
        const size_t count = size_t(members.size());
        Joined joined(count);
        for (size_t later = 1; later < count; ++later) {
            for (size_t earlier = 0; earlier < later; ++earlier) {
                // Once in one group, a shot is not compared with its other
                // members: a copy need only be alike to one of them.
                if (joined.root(earlier) == joined.root(later))
                    continue;
                const qsizetype e = members[qsizetype(earlier)];
                const qsizetype l = members[qsizetype(later)];
                if (distance(shots[e].phash, shots[l].phash) <= tolerance && alike(e, l))
                    joined.join(earlier, later);
            }
        }
        for (QList<qsizetype> group : setsOf(joined, count)) {
            for (qsizetype &position : group)
                position = members[position];
            newestFirst(shots, group);
            result.append(std::move(group));
        }
    }
    largestFirst(result);
    return result;
}

QList<QList<Shot>> groups(const QList<Shot> &shots, int tolerance)
{
    return groupsAt(shots, groupPositions(shots, tolerance));
}

QList<QList<Shot>> groupsAt(const QList<Shot> &shots, const QList<QList<qsizetype>> &positions)
{
    QList<QList<Shot>> result;
    result.reserve(positions.size());
    for (const QList<qsizetype> &members : positions) {
        QList<Shot> group;
        group.reserve(members.size());
        for (const qsizetype p : members)
            group.append(shots[p]);
        result.append(std::move(group));
    }
    return result;
}

} // namespace perceptual
