// Decodes thumbnails for the views of one process, off the main thread, into
// the shared ThumbCache. One decode per path however many views ask for it; the
// newest request is decoded first; a request withdrawn before its decode began
// is dropped, so a fast scroll does not leave thousands of decodes behind it.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>

class ThumbCache;
struct Shot;

class ThumbLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maxPixel = 640;

    // Runs on a worker thread. `mayKeep` tells whether the result may be written
    // where other programs can read it.
    using Decode = std::function<QImage(const QString &path, bool mayKeep)>;

    // The loader of the process, over ThumbCache::shared().
    static ThumbLoader &shared();

    // `threads` < 1: one per core but one, so the interface keeps a core.
    explicit ThumbLoader(ThumbCache &cache, Decode decode = {}, int threads = 0, QObject *parent = nullptr);
    ~ThumbLoader() override;

    // Whether the thumbnail of `shot` may go where other programs read it: only
    // once its text was read and found free of secrets.
    static bool mayKeep(const Shot &shot);
    // The cache first, then the desktop's thumbnail cache, then the file itself.
    static QImage decodeFile(const QString &path, bool mayKeep);
    // The image in a format the painter draws directly.
    static QImage paintable(QImage image);
    // Waits for the pool's running work when the application ends (for the
    // loaders the process keeps until then), all pools together at most
    // exitWaitMs: a decode that cannot finish (a file on a hung network
    // mount) is abandoned, so that quitting always ends. Main thread.
    static void drainAtExit(QThreadPool &pool);
    static constexpr int exitWaitMs = 3000;

    ThumbCache &cache() const { return m_cache; }
    QThreadPool &pool() { return m_pool; }

    enum class Urgency {
        // Shown now: before everything asked for earlier.
        now,
        // About to come into view: after everything shown now.
        ahead,
    };
    // Asks for the thumbnail of `path` for `client`. Nothing happens when it is
    // cached already or being decoded (the client is then added to the decode,
    // which, when it has not started, is queued again as this request).
    // `mayKeep` false (see mayKeep) keeps it out of the desktop's cache. A valid `fitIn` also has the worker make a smooth copy
    // scaled to fit in it (the first request's size serves a merged decode),
    // so that the main thread never scales the image for the view.
    void request(const QString &path, bool mayKeep, const void *client, QSize fitIn = {},
                 Urgency urgency = Urgency::now);
    // The client no longer wants it: a decode no client wants any more and that
    // has not started is dropped. One that has started ends and is cached.
    void release(const QString &path, const void *client);
    void releaseAll(const void *client);

    // Decodes waiting or running.
    qsizetype pending() const { return m_jobs.size(); }

    // The file at `path` now holds another picture: its thumbnail leaves the
    // cache, a decode of it already running is done again, and the views
    // are told through `stale`.
    void forgetFile(const QString &path);

signals:
    // On the main thread, after the image was stored in the cache. `fitted`:
    // the copy made to fit in the size asked for, null when none was asked for.
    void loaded(const QString &path, const QImage &fitted);
    // The file could not be decoded (missing, unreadable).
    void failed(const QString &path);
    // What a view holds of `path` is of a file that is gone: it asks again.
    void stale(const QString &path);

private:
    class Job;
    struct Entry {
        Job *job = nullptr;
        QSet<const void *> clients;
        // The job read the file before it was replaced.
        bool stale = false;
    };

    void finished(const QString &path, const QImage &image, const QImage &fitted);

    ThumbCache &m_cache;
    Decode m_decode;
    QThreadPool m_pool;
    QHash<QString, Entry> m_jobs;
    QHash<const void *, QSet<QString>> m_byClient;
    // Requests are queued newest first, those ahead after all the others.
    static constexpr int aheadPenalty = 1 << 30;
    int m_sequence = 0;
};
