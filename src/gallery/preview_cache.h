// Large previews of the paged layout: a small cache of recently shown pages
// and their decoding, at a higher priority than thumbnails, where a page that
// went away before its decode ended drops the result.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <list>

class GalleryPreviewCache {
public:
    static constexpr qsizetype maxCount = 16;
    static constexpr qint64 maxCost = 96LL * 1024 * 1024;

    static GalleryPreviewCache &shared();

    GalleryPreviewCache() = default;
    GalleryPreviewCache(const GalleryPreviewCache &) = delete;
    GalleryPreviewCache &operator=(const GalleryPreviewCache &) = delete;

    // The least recently used entries leave first.
    void store(const QImage &image, const QString &path);
    QImage image(const QString &path);
    bool contains(const QString &path) const { return m_entries.contains(path); }
    void remove(const QString &path);
    void clear();

    qsizetype count() const { return m_entries.size(); }
    qint64 totalCost() const { return m_cost; }

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator use;
    };
    QHash<QString, Entry> m_entries;
    std::list<QString> m_uses; // most recent first
    qint64 m_cost = 0;
};

class PreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maxPixel = 1600;
    using Decode = std::function<QImage(const QString &path)>;

    static PreviewLoader &shared();

    explicit PreviewLoader(GalleryPreviewCache &cache, Decode decode = {}, QObject *parent = nullptr);
    ~PreviewLoader() override;

    GalleryPreviewCache &cache() const { return m_cache; }

    // Starts a decode; the token names it until it ends or is cancelled.
    quint64 load(const QString &path);
    // The decode runs to its end but its result is neither cached nor reported.
    void cancel(quint64 token);
    // The file at `path` now holds another picture: its preview leaves the
    // cache, and the views are told through `stale` (a decode under way of
    // it is theirs to cancel).
    void forgetFile(const QString &path);

signals:
    // The preview is in the cache.
    void ready(quint64 token, const QString &path);
    // The file gave no image (missing, unreadable, too large).
    void failed(quint64 token, const QString &path);
    void stale(const QString &path);

private:
    void finished(quint64 token, const QString &path, const QImage &image);

    GalleryPreviewCache &m_cache;
    Decode m_decode;
    QThreadPool m_pool;
    QHash<quint64, QString> m_live;
    quint64 m_nextToken = 0;
};
