/*
 * Wraps a FifoCache of decoded images keyed by path, with one process-wide instance from shared().
 * Every method first checks that it runs on the application's thread and aborts otherwise.
 */
#include "gallery/thumb_cache.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The cache has no lock: a call from a worker thread is a programming error.
void assertMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Before a QCoreApplication exists, the check passes on any thread.
    if (app && QThread::currentThread() != app->thread())
        qFatal("ThumbCache used off the main thread");
}

} // namespace

ThumbCache &ThumbCache::shared()
{
    // A function-local static, made on the first call.
    static ThumbCache cache;
    return cache;
}

QImage ThumbCache::image(const QString &path) const
{
    assertMainThread();
    const QImage *image = m_images.find(path);
    // A miss returns a null QImage.
    return image ? *image : QImage();
}

bool ThumbCache::contains(const QString &path) const
{
    assertMainThread();
    return m_images.contains(path);
}

void ThumbCache::store(const QImage &image, const QString &path)
{
    assertMainThread();
    m_images.insert(path, image);
}

void ThumbCache::keepAtMost(qsizetype count)
{
    assertMainThread();
    m_images.setCapacity(count);
}

void ThumbCache::remove(const QString &path)
{
    assertMainThread();
    m_images.remove(path);
}
