#include "core/perceptual.h"

#include <QPainter>
#include <QHash>

#include <algorithm>
#include <bit>
#include <vector>

#include "core/shot_file.h"

namespace {

// The hash only needs a small overview of the image.
constexpr int kThumbnailPixels = 64;
constexpr int kColumns = 9;
constexpr int kRows = 8;
// Beyond this many blocks a block is too narrow to narrow anything down.
constexpr int kBlockLimit = 16;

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
    return std::popcount(quint64(a) ^ quint64(b));
}

QList<QList<Shot>> groups(const QList<Shot> &shots, int tolerance)
{
    std::vector<const Shot *> candidates;
    for (const Shot &shot : shots) {
        if (shot.phash != 0)
            candidates.push_back(&shot);
    }
    const qsizetype count = qsizetype(candidates.size());
    std::vector<bool> used(size_t(count), false);
    // The hashes side by side: measuring them must not walk the shots' records.
    std::vector<qint64> hashes;
    hashes.reserve(size_t(count));
    for (const Shot *shot : candidates)
        hashes.push_back(shot->phash);
    QList<QList<Shot>> result;

    // Every candidate before a seed is in a group already (it was a seed
    // itself or was taken by one), so a seed need only look at later ones.
    // Two hashes at most `tolerance` bits apart agree exactly on one of
    // tolerance + 1 blocks of bits, so the later candidates worth measuring are
    // those that share a block with the seed.
    const int blocks = tolerance + 1;
    const bool indexed = tolerance >= 0 && blocks <= kBlockLimit;
    std::vector<QHash<quint64, std::vector<qsizetype>>> index;
    std::vector<int> shifts;
    std::vector<quint64> masks;
    if (indexed) {
        index.resize(size_t(blocks));
        int shift = 0;
        for (int b = 0; b < blocks; ++b) {
            const int width = 64 / blocks + (b < 64 % blocks ? 1 : 0);
            shifts.push_back(shift);
            masks.push_back(width >= 64 ? ~quint64(0) : (quint64(1) << width) - 1);
            shift += width;
        }
        for (qsizetype i = 0; i < count; ++i) {
            const quint64 bits = quint64(hashes[size_t(i)]);
            for (int b = 0; b < blocks; ++b)
                index[size_t(b)][(bits >> shifts[size_t(b)]) & masks[size_t(b)]].push_back(i);
        }
    }

    std::vector<qsizetype> members;
    for (qsizetype i = 0; i < count; ++i) {
        if (used[size_t(i)])
            continue;
        used[size_t(i)] = true;
        const Shot *seed = candidates[size_t(i)];
        members.clear();
        if (indexed) {
            const quint64 bits = quint64(hashes[size_t(i)]);
            for (int b = 0; b < blocks; ++b) {
                const std::vector<qsizetype> &bucket = index[size_t(b)][(bits >> shifts[size_t(b)]) & masks[size_t(b)]];
                // Buckets hold positions in ascending order.
                for (auto it = std::upper_bound(bucket.begin(), bucket.end(), i); it != bucket.end(); ++it) {
                    if (!used[size_t(*it)] && distance(hashes[size_t(i)], hashes[size_t(*it)]) <= tolerance)
                        members.push_back(*it);
                }
            }
            // A candidate sharing several blocks is found once per block; the
            // group takes its members in the order of the list.
            std::sort(members.begin(), members.end());
            members.erase(std::unique(members.begin(), members.end()), members.end());
        } else {
            for (qsizetype j = i + 1; j < count; ++j) {
                if (!used[size_t(j)] && distance(hashes[size_t(i)], hashes[size_t(j)]) <= tolerance)
                    members.push_back(j);
            }
        }
        if (members.empty())
            continue;
        QList<Shot> group;
        group.reserve(qsizetype(members.size()) + 1);
        group.append(*seed);
        for (const qsizetype j : members) {
            used[size_t(j)] = true;
            group.append(*candidates[size_t(j)]);
        }
        std::stable_sort(group.begin(), group.end(), [](const Shot &a, const Shot &b) { return a.date > b.date; });
        result.append(group);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QList<Shot> &a, const QList<Shot> &b) { return a.size() > b.size(); });
    return result;
}

} // namespace perceptual
