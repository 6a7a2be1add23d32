#include "gallery/thumb_cache.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

// The cache has no lock: a call from a worker thread is a programming error.
void assertMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        qFatal("ThumbCache used off the main thread");
}

} // namespace

ThumbCache &ThumbCache::shared()
{
    static ThumbCache cache;
    return cache;
}

QImage ThumbCache::image(const QString &path) const
{
    assertMainThread();
    return m_images.value(path);
}

bool ThumbCache::contains(const QString &path) const
{
    assertMainThread();
    return m_images.contains(path);
}

void ThumbCache::store(const QImage &image, const QString &path)
{
    assertMainThread();
    auto it = m_images.find(path);
    if (it != m_images.end()) {
        *it = image;
        return;
    }
    m_images.insert(path, image);
    m_order.push_back(path);
    while (qsizetype(m_order.size()) > capacity) {
        m_images.remove(m_order.front());
        m_order.pop_front();
    }
}

void ThumbCache::remove(const QString &path)
{
    assertMainThread();
    m_images.remove(path);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), path), m_order.end());
}

QList<QString> ThumbCache::order() const
{
    return QList<QString>(m_order.begin(), m_order.end());
}
