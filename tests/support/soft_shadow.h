// Captions over photos as sites set them: a soft shadow under the letters.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace testing_support {

// Paints the soft shadow of `text`, set in `font` with its baseline at `at`, in `shade`: offset
// by a twenty-fourth of the font's size and blurred over about a twelfth, as dark as a shadow
// drawn twice at 85 %.
inline void paintSoftShadow(QPainter &painter, const QFont &font, QPoint at, const QString &text, const QColor &shade)
{
    const int pixels = font.pixelSize();
    const QFontMetrics metrics(font);
    const int spread = std::max(2, pixels / 12), offset = std::max(1, pixels / 24);
    const QRect box = metrics.boundingRect(text).translated(at).adjusted(-3 * spread, -3 * spread, 3 * spread, 3 * spread);
    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter shadow(&layer);
    shadow.setFont(font);
    shadow.setPen(shade);
    shadow.drawText(at - box.topLeft() + QPoint(offset, offset), text);
    shadow.end();
    // Shrunk and grown again: a blur of about `spread` pixels.
    layer = layer.scaled(std::max(1, box.width() / spread), std::max(1, box.height() / spread), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation)
                .scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setOpacity(0.85);
    painter.drawImage(box.topLeft(), layer);
    painter.drawImage(box.topLeft(), layer);
    painter.restore();
}

} // namespace testing_support
