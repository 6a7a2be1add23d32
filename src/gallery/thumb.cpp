/*
 * Shows one shot's thumbnail and fetches it through a ThumbLoader only while visible. setShot and
 * showing call load(), which takes the image straight from the cache or asks the loader, naming
 * this widget as the client. The loader's loaded, failed and stale signals reach every Thumb, and
 * each one keeps only those for its own path. The key, path plus obscured flag, decides whether a
 * change needs a new load and whether an earlier failure still applies.
 */
#include "gallery/thumb.h"

#include <QPainter>

#include "core/texts.h"
#include "gallery/gallery_colors.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "platform/symbols.h"

// A default Thumb has an empty, obscured shot: it requests nothing and paints the lock.
Thumb::Thumb(QWidget *parent)
    : Thumb(Shot(), true, parent)
{
}

Thumb::Thumb(const Shot &shot, bool obscured, QWidget *parent, ThumbLoader *loader)
    : QWidget(parent)
    , m_loader(loader ? loader : &ThumbLoader::shared())
    , m_shot(shot)
    , m_obscured(obscured)
{
    // These signals carry every path the loader handles; the handlers below filter them.
    connect(m_loader, &ThumbLoader::loaded, this, &Thumb::loaded);
    connect(m_loader, &ThumbLoader::failed, this, &Thumb::failed);
    connect(m_loader, &ThumbLoader::stale, this, &Thumb::stale);
}

Thumb::~Thumb()
{
    // Gives up this widget's claim on a pending decode, so the loader keeps no entry for it.
    stopLoading();
}

QString Thumb::key() const
{
    // A path "/a.png" gives "/a.png:true" while obscured and "/a.png:false" otherwise.
    return m_shot.path + (m_obscured ? QStringLiteral(":true") : QStringLiteral(":false"));
}

void Thumb::setShot(const Shot &shot, bool obscured)
{
    const QString before = key();
    const bool otherFile = shot.path != m_shot.path;
    m_shot = shot;
    m_obscured = obscured;
    // Only the image and the obscured state are painted: the same again
    // (a view refreshed for another field of the shot) repaints nothing.
    if (key() == before)
        return;
    // A request for the old key is dropped, and clearing m_failedKey lets the new key be tried
    // even if it failed before.
    stopLoading();
    m_failedKey.clear();
    // The picture of the file shown before is not this shot's: were this
    // one's file unreadable, it would stand for it.
    if (otherFile)
        m_image = QImage();
    // A hidden widget loads on its next show event instead.
    if (isVisible())
        load();
    update();
}

void Thumb::load()
{
    // Obscured shots, shots with no path and a key that already failed ask for nothing.
    if (m_obscured || m_shot.path.isEmpty() || m_failedKey == key())
        return;
    // A cached image is shown at once, with no request to the loader.
    const QImage cached = m_loader->cache().image(m_shot.path);
    if (!cached.isNull()) {
        m_image = cached;
        update();
        return;
    }
    // m_loading remembers the path, so that failed() and stopLoading() match only this request.
    m_loading = m_shot.path;
    // mayKeep decides whether the loader may write the decoded thumbnail to the desktop thumbnail
    // store.
    m_loader->request(m_loading, ThumbLoader::mayKeep(m_shot), this);
}

void Thumb::stopLoading()
{
    if (m_loading.isEmpty())
        return;
    m_loader->release(m_loading, this);
    m_loading.clear();
}

void Thumb::loaded(const QString &path)
{
    // Another view's decode of the same file serves this one too.
    if (path != m_shot.path || m_obscured)
        return;
    m_loading.clear();
    // The loader stores the image in the cache before it emits loaded, so the lookup finds it.
    m_image = m_loader->cache().image(path);
    update();
}

void Thumb::failed(const QString &path)
{
    // Compared with m_loading rather than the shot's path, so only a failure of this view's own
    // pending request counts.
    if (path != m_loading)
        return;
    m_loading.clear();
    m_failedKey = key();
    // An image of this file decoded earlier no longer stands for it.
    m_image = QImage();
    update();
}

void Thumb::stale(const QString &path)
{
    if (path != m_shot.path)
        return;
    // The picture shown stays until the new file's arrives; a file that could
    // not be read may be readable now.
    m_failedKey.clear();
    // A running request is not doubled, and a hidden view waits for its next show.
    if (isVisible() && m_loading.isEmpty())
        load();
    update();
}

bool Thumb::unreadable() const
{
    // A failure counts only for the exact key that failed, and an obscured shot never shows as
    // unreadable.
    return !m_obscured && !m_failedKey.isEmpty() && m_failedKey == key();
}

void Thumb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void Thumb::hideEvent(QHideEvent *event)
{
    // Hiding gives up the pending decode; the next show asks again.
    stopLoading();
    QWidget::hideEvent(event);
}

void Thumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (unreadable())
        paintUnreadable(painter, rect(), font(), palette());
    else
        paint(painter, rect(), m_image, m_obscured, palette());
}

void Thumb::paintUnreadable(QPainter &painter, const QRectF &area, const QFont &font, const QPalette &palette)
{
    const QString words = texts::fileCannotBeRead();
    const QFontMetricsF metrics(font);
    // The symbol is at most 28 and at most half the shorter side: an area of 100 x 40 gives 20.
    const double side = std::min(28.0, std::min(area.width(), area.height()) * 0.5);
    const double gap = 6;
    // The words need 4 pixels of margin on each side, and height for the symbol, a 6-pixel gap and
    // one line of text; without that room, the plain photo symbol is drawn.
    const bool roomForWords = metrics.horizontalAdvance(words) <= area.width() - 8
                              && side + gap + metrics.height() <= area.height();
    if (!roomForWords) {
        paint(painter, area, QImage(), false, palette);
        return;
    }
    // The symbol, gap and line together are centred vertically.
    const double top = area.center().y() - (side + gap + metrics.height()) / 2;
    symbols::paint(painter, QStringLiteral("photo"), QRectF(area.center().x() - side / 2, top, side, side),
                   gallery_colors::tertiary(palette));
    painter.save();
    painter.setFont(font);
    painter.setPen(gallery_colors::secondary(palette));
    painter.drawText(QRectF(area.left(), top + side + gap, area.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     words);
    painter.restore();
}

void Thumb::paint(QPainter &painter, const QRectF &area, const QImage &image, bool obscured, const QPalette &palette)
{
    if (obscured) {
        painter.fillRect(area, gallery_colors::quaternaryFill(palette));
        // The lock is at most 22 and half the shorter side.
        const double side = std::min(22.0, std::min(area.width(), area.height()) * 0.5);
        symbols::paint(painter, QStringLiteral("lock.fill"),
                             QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                             gallery_colors::secondary(palette));
        return;
    }
    if (image.isNull()) {
        const double side = std::min(28.0, std::min(area.width(), area.height()) * 0.5);
        symbols::paint(painter, QStringLiteral("photo"),
                             QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                             gallery_colors::tertiary(palette));
        return;
    }
    QSizeF size = image.size();
    // Fits within the area, keeping proportions: a 400 x 300 image in a 200 x 200 area becomes 200
    // x 150, centred with 25 above and below.
    size.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}
