#include "gallery/thumb_loader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRunnable>
#include <QThread>

#include <atomic>

#include "core/shot.h"
#include "core/shot_file.h"
#include "gallery/desktop_thumbnails.h"
#include "gallery/thumb_cache.h"

class ThumbLoader::Job : public QRunnable {
public:
    Job(ThumbLoader *loader, QString path, bool mayKeep, QSize fitIn)
        : m_loader(loader)
        , m_decode(loader->m_decode)
        , m_path(std::move(path))
        , m_mayKeep(mayKeep)
        , m_fitIn(fitIn)
    {
        // The loader deletes it on the main thread once its result is in, so
        // its address names this job for as long as the loader holds it.
        setAutoDelete(false);
    }

    void run() override
    {
        m_started = true;
        const QImage image = m_decode(m_path, m_mayKeep);
        QImage fitted;
        if (!image.isNull() && !m_fitIn.isEmpty())
            fitted = image.scaled(m_fitIn, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(m_loader, [loader = m_loader, path = m_path, image, fitted] {
            loader->finished(path, image, fitted);
        }, Qt::QueuedConnection);
    }

    bool started() const { return m_started; }
    // The same decode again, for a file replaced while this one read it.
    Job *again() const { return new Job(m_loader, m_path, m_mayKeep, m_fitIn); }

private:
    std::atomic_bool m_started = false;
    ThumbLoader *m_loader;
    ThumbLoader::Decode m_decode;
    QString m_path;
    bool m_mayKeep;
    QSize m_fitIn;
};

void ThumbLoader::drainAtExit(QThreadPool &pool)
{
    // Loaders shared by the process are never deleted; their decodes must end
    // before the application and the statics they use are torn down.
    static QList<QThreadPool *> pools;
    if (pools.isEmpty()) {
        qAddPostRoutine([] {
            const QDeadlineTimer deadline(exitWaitMs);
            for (QThreadPool *each : std::as_const(pools)) {
                each->clear();
                if (!each->waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))))
                    qWarning("Lumbrix: a decode did not end in time and is abandoned at exit");
            }
        });
    }
    pools.append(&pool);
}

ThumbLoader &ThumbLoader::shared()
{
    static ThumbLoader *loader = [] {
        auto *made = new ThumbLoader(ThumbCache::shared());
        drainAtExit(made->pool());
        return made;
    }();
    return *loader;
}

ThumbLoader::ThumbLoader(ThumbCache &cache, Decode decode, int threads, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
    , m_decode(decode ? std::move(decode) : Decode(&ThumbLoader::decodeFile))
{
    if (threads < 1)
        threads = std::max(1, QThread::idealThreadCount() - 1);
    m_pool.setMaxThreadCount(threads);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbLoader::~ThumbLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
    for (const Entry &entry : std::as_const(m_jobs))
        delete entry.job;
}

QImage ThumbLoader::paintable(QImage image)
{
    // The formats the painter draws without converting the whole image on
    // every paint; converted once here, off the main thread.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.isNull() || image.format() == format)
        return image;
    return image.convertToFormat(format);
}

bool ThumbLoader::mayKeep(const Shot &shot)
{
    return shot.ocrDone && shot.sensitive.isEmpty();
}

QImage ThumbLoader::decodeFile(const QString &path, bool mayKeep)
{
    QImage image = desktop_thumbnails::read(path, maxPixel);
    if (!image.isNull())
        return paintable(std::move(image));
    QSize original;
    image = shot_file::displayThumbnail(path, maxPixel, &original);
    if (!image.isNull() && mayKeep)
        desktop_thumbnails::write(path, image, original);
    return paintable(std::move(image));
}

void ThumbLoader::request(const QString &path, bool mayKeep, const void *client, QSize fitIn, Urgency urgency)
{
    if (m_cache.contains(path))
        return;
    Entry &entry = m_jobs[path];
    entry.clients.insert(client);
    m_byClient[client].insert(path);
    // Later requests first: they are what the user looks at now. A decode
    // still queued takes the place of the new request.
    const int priority = urgency == Urgency::ahead ? ++m_sequence - aheadPenalty : ++m_sequence;
    if (entry.job) {
        if (m_pool.tryTake(entry.job))
            m_pool.start(entry.job, priority);
        return;
    }
    entry.job = new Job(this, path, mayKeep, fitIn);
    m_pool.start(entry.job, priority);
}

void ThumbLoader::release(const QString &path, const void *client)
{
    auto byClient = m_byClient.find(client);
    if (byClient != m_byClient.end()) {
        byClient->remove(path);
        if (byClient->isEmpty())
            m_byClient.erase(byClient);
    }
    auto it = m_jobs.find(path);
    if (it == m_jobs.end())
        return;
    it->clients.remove(client);
    if (!it->clients.isEmpty() || !it->job)
        return;
    // Still queued: nobody needs it. Once started it runs to its end.
    if (m_pool.tryTake(it->job)) {
        delete it->job;
        m_jobs.erase(it);
    }
}

void ThumbLoader::releaseAll(const void *client)
{
    const QSet<QString> paths = m_byClient.take(client);
    for (const QString &path : paths) {
        m_byClient[client].insert(path);
        release(path, client);
    }
    m_byClient.remove(client);
}

void ThumbLoader::forgetFile(const QString &path)
{
    m_cache.remove(path);
    // A decode still queued reads the new file; one that started may have
    // read the old one.
    auto it = m_jobs.find(path);
    if (it != m_jobs.end() && it->job && it->job->started())
        it->stale = true;
    emit stale(path);
}

void ThumbLoader::finished(const QString &path, const QImage &image, const QImage &fitted)
{
    auto it = m_jobs.find(path);
    if (it != m_jobs.end() && it->stale) {
        Job *again = it->job->again();
        delete it->job;
        it->job = again;
        it->stale = false;
        m_pool.start(again, ++m_sequence);
        return;
    }
    if (it != m_jobs.end()) {
        for (const void *client : std::as_const(it->clients)) {
            auto byClient = m_byClient.find(client);
            if (byClient != m_byClient.end()) {
                byClient->remove(path);
                if (byClient->isEmpty())
                    m_byClient.erase(byClient);
            }
        }
        delete it->job;
        m_jobs.erase(it);
    }
    if (image.isNull()) {
        emit failed(path);
        return;
    }
    m_cache.store(image, path);
    emit loaded(path, fitted);
}
