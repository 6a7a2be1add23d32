/*
 * Keeps decoded large previews in a cache bounded by count and by bytes, and decodes them on a
 * two-thread pool. GalleryPreviewCache pairs a hash of entries with a list of paths, most recent
 * first. Each entry holds an iterator into that list, so a hit moves to the front and a removal
 * takes constant time. PreviewLoader gives each load a token, decodes on its pool and posts the
 * result back to its own thread. There only tokens still live are stored and announced.
 */
#include "gallery/preview_cache.h"

#include <QThread>

#include "core/shot_file.h"
#include "gallery/thumb_loader.h"

GalleryPreviewCache &GalleryPreviewCache::shared()
{
    static GalleryPreviewCache cache;
    return cache;
}

void GalleryPreviewCache::store(const QImage &image, const QString &path)
{
    // Four bytes per pixel and at least 1: a 1600×1200 preview costs 7,680,000, so about 13 fit in
    // the 96 MiB budget before the count of 16 applies.
    const qint64 cost = std::max<qint64>(1, qint64(image.width()) * image.height() * 4);
    auto it = m_entries.find(path);
    // A path stored again loses its old entry first, even when the new image then proves too large
    // to keep.
    if (it != m_entries.end()) {
        m_cost -= it->cost;
        m_uses.erase(it->use);
        m_entries.erase(it);
    }
    // Something larger than the whole budget is not kept at all.
    if (cost > maxCost)
        return;
    m_uses.push_front(path);
    m_entries.insert(path, Entry{image, cost, m_uses.begin()});
    m_cost += cost;
    while (m_entries.size() > maxCount || m_cost > maxCost) {
        const QString oldest = m_uses.back();
        m_uses.pop_back();
        m_cost -= m_entries.value(oldest).cost;
        m_entries.remove(oldest);
    }
}

QImage GalleryPreviewCache::image(const QString &path)
{
    auto it = m_entries.find(path);
    if (it == m_entries.end())
        return {};
    // splice relinks the node rather than copying it, so the entry's iterator stays valid.
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return it->image;
}

void GalleryPreviewCache::remove(const QString &path)
{
    auto it = m_entries.find(path);
    if (it == m_entries.end())
        return;
    m_cost -= it->cost;
    m_uses.erase(it->use);
    m_entries.erase(it);
}

void GalleryPreviewCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_cost = 0;
}

PreviewLoader &PreviewLoader::shared()
{
    static PreviewLoader *loader = [] {
        auto *made = new PreviewLoader(GalleryPreviewCache::shared());
        ThumbLoader::drainAtExit(made->m_pool);
        return made;
    }();
    return *loader;
}

PreviewLoader::PreviewLoader(GalleryPreviewCache &cache, Decode decode, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
    , m_decode(decode ? std::move(decode) : Decode([](const QString &path) { return ThumbLoader::paintable(shot_file::displayThumbnail(path, maxPixel)); }))
{
    // The page in front of the user comes before the thumbnails around it.
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::NormalPriority);
}

PreviewLoader::~PreviewLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

quint64 PreviewLoader::load(const QString &path)
{
    // Tokens start at 1, and finished acts only on those still in m_live.
    const quint64 token = ++m_nextToken;
    m_live.insert(token, path);
    // The worker captures its own copy of the decode function. Its result is queued back to this
    // object's thread, so the cache and m_live are touched there only.
    m_pool.start([this, token, path, decode = m_decode] {
        const QImage image = decode(path);
        QMetaObject::invokeMethod(this, [this, token, path, image] { finished(token, path, image); }, Qt::QueuedConnection);
    });
    return token;
}

void PreviewLoader::cancel(quint64 token)
{
    m_live.remove(token);
}

void PreviewLoader::forgetFile(const QString &path)
{
    m_cache.remove(path);
    emit stale(path);
}

void PreviewLoader::finished(quint64 token, const QString &path, const QImage &image)
{
    if (!m_live.remove(token))
        return;
    if (image.isNull()) {
        emit failed(token, path);
        return;
    }
    m_cache.store(image, path);
    emit ready(token, path);
}
