#include "core/perceptual.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <bit>

#include "core/shot_file.h"

namespace {

// The hash only needs a small overview of the image.
constexpr int kThumbnailPixels = 64;
constexpr int kColumns = 9;
constexpr int kRows = 8;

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
    QList<const Shot *> candidates;
    for (const Shot &shot : shots) {
        if (shot.phash != 0)
            candidates.append(&shot);
    }
    QSet<qint64> used;
    QList<QList<Shot>> result;
    for (const Shot *seed : candidates) {
        if (used.contains(seed->id))
            continue;
        used.insert(seed->id);
        QList<Shot> group{*seed};
        for (const Shot *other : candidates) {
            if (used.contains(other->id) || distance(seed->phash, other->phash) > tolerance)
                continue;
            group.append(*other);
            used.insert(other->id);
        }
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [](const Shot &a, const Shot &b) { return a.date > b.date; });
        result.append(group);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QList<Shot> &a, const QList<Shot> &b) { return a.size() > b.size(); });
    return result;
}

} // namespace perceptual
