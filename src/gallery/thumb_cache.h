// The thumbnails decoded in this process, shared by every window: at most 400,
// the oldest first stored going first. Main thread only.
#pragma once

#include <QImage>
#include <QString>

#include "gallery/fifo_cache.h"

class ThumbCache {
public:
    static constexpr qsizetype capacity = 400;

    static ThumbCache &shared();

    ThumbCache() = default;
    ThumbCache(const ThumbCache &) = delete;
    ThumbCache &operator=(const ThumbCache &) = delete;

    // The image stored for `path`, or null; a lookup moves nothing.
    QImage image(const QString &path) const;
    bool contains(const QString &path) const;
    // A replacement keeps the path's place in line; a new path joins the end
    // and pushes out the first paths once more than `capacity` are held.
    void store(const QImage &image, const QString &path);
    void remove(const QString &path);

    qsizetype count() const { return m_images.count(); }
    // A process that shows few thumbnails at a time keeps fewer than
    // `capacity`: each is up to ThumbLoader::maxPixel square, about 1 MB.
    void keepAtMost(qsizetype count);
    // The paths in the order in which they leave the cache.
    QList<QString> order() const { return m_images.order(); }

private:
    FifoCache<QString, QImage> m_images{capacity};
};
