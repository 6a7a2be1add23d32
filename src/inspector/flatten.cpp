#include "inspector/flatten.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "inspector/flatten_blur.h"
#include "inspector/large_buffer.h"

namespace flatten {
namespace {

constexpr double kArmAngle = 0.82 * std::numbers::pi;
constexpr double kMinimumCrop = 0.01;
constexpr double kHighlightAlpha = 0.28;
constexpr double kOutlineAlpha = 0.35;
// The label's outline is 1.5 % of its font size, drawn over its fill.
constexpr double kOutlineShare = 0.015;
constexpr int kBarGrowth = 2;

QRectF mapped(const QRectF &normalised, double width, double height)
{
    return QRectF(normalised.x() * width, normalised.y() * height, normalised.width() * width,
                  normalised.height() * height);
}

QFont boldFont(double pixelSize)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void drawStep(QPainter &painter, const Annotation &mark, const QPointF &anchor, const Metrics &m)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink::of(mark.colorIndex).color);
    painter.drawEllipse(anchor, m.stepRadius, m.stepRadius);
    const QFont font = boldFont(m.stepFont);
    const QFontMetricsF metrics(font);
    const QString number = QString::number(mark.number);
    const double width = metrics.horizontalAdvance(number);
    const double height = metrics.height();
    // The line's box is centred on the anchor; the digits stand on its baseline.
    const QPointF baseline(anchor.x() - width / 2, anchor.y() + height / 2 - metrics.descent());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(baseline, number);
}

void drawLabel(QPainter &painter, const Annotation &mark, const QPointF &anchor, const Metrics &m)
{
    if (mark.text.isEmpty())
        return;
    const QFont font = boldFont(m.labelFont);
    const QFontMetricsF metrics(font);
    // The line hangs one font size below the anchor: its box ends there.
    const QPointF baseline(anchor.x(), anchor.y() + m.labelFont - metrics.descent());
    QPainterPath glyphs;
    glyphs.addText(baseline, font, mark.text);
    painter.setBrush(ink::of(mark.colorIndex).color);
    QPen outline(withAlpha(Qt::black, kOutlineAlpha), kOutlineShare * m.labelFont);
    painter.setPen(outline);
    painter.drawPath(glyphs);
}

// The source's pixels, nothing else: rows copied as they are when the source
// already has the surface's layout (opaque 32-bit pixels are), else drawn.
void copyPixels(const QImage &source, QImage &surface)
{
    const QImage::Format format = source.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        const size_t bytes = size_t(source.width()) * 4;
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(surface.scanLine(y), source.constScanLine(y), bytes);
        return;
    }
    surface.fill(Qt::transparent);
    QPainter painter(&surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, source);
}

} // namespace

Metrics metrics(double width)
{
    Metrics m{};
    m.lineWidth = std::max(width / 420.0, 2.0);
    m.stepRadius = std::max(width / 70.0, 14.0);
    m.stepFont = 1.25 * m.stepRadius;
    m.labelFont = std::max(width / 45.0, 18.0);
    m.blurRadius = std::max(width / 130.0, 6.0);
    return m;
}

QList<flatten_blur::Region> blurRegions(const QList<Annotation> &items, QSizeF size, double least)
{
    QList<flatten_blur::Region> regions;
    for (const Annotation &mark : items) {
        if (mark.kind != Annotation::Kind::blur)
            continue;
        const QRectF area = mapped(mark.rect(), size.width(), size.height());
        // Letters repeat about every half line: a Gaussian of half the line's
        // height keeps under a millionth of their contrast, exp(-2π²σ²/p²),
        // and leaves only each word's smudge. The width-based least blur
        // alone left large text on a narrow image readable at a glance.
        regions.append(flatten_blur::Region{area.toAlignedRect(), std::max(least, blurShareOfHeight * area.height())});
    }
    return regions;
}

double arrowArm(double lineWidth, double length)
{
    return std::max(4 * lineWidth, std::min(0.25 * length, 9 * lineWidth));
}

QPainterPath arrowPath(QPointF tail, QPointF head, double arm)
{
    QPainterPath path(tail);
    path.lineTo(head);
    const double theta = std::atan2(head.y() - tail.y(), head.x() - tail.x());
    for (double side : {-kArmAngle, kArmAngle}) {
        path.moveTo(head);
        path.lineTo(head + arm * QPointF(std::cos(theta + side), std::sin(theta + side)));
    }
    return path;
}

std::optional<QRect> cropRect(const QList<Annotation> &items, QSize size)
{
    const auto last = std::find_if(items.crbegin(), items.crend(),
                                   [](const Annotation &mark) { return mark.kind == Annotation::Kind::crop; });
    if (last == items.crend())
        return std::nullopt;
    const QRectF normalised = last->rect();
    if (!(normalised.width() > kMinimumCrop && normalised.height() > kMinimumCrop))
        return std::nullopt;
    const QRectF pixels = mapped(normalised, size.width(), size.height());
    const int left = int(std::floor(pixels.left())), top = int(std::floor(pixels.top()));
    const int right = int(std::ceil(pixels.right())), bottom = int(std::ceil(pixels.bottom()));
    const QRect rounded = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(), size));
    if (rounded.isEmpty())
        return std::nullopt;
    return rounded;
}

qint64 bytesNeeded(QSize size, const QList<Annotation> &items)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    const bool blurs = std::any_of(items.cbegin(), items.cend(),
                                   [](const Annotation &mark) { return mark.kind == Annotation::Kind::blur; });
    // Source and surface, the blur's two window copies at most as large as
    // the image, the copy's rows of three bytes and its compressed form.
    return pixels * (4 + 4 + (blurs ? 8 : 0) + 3 + 4);
}

std::optional<QImage> render(const QImage &source, const QList<Annotation> &items, qint64 limit)
{
    if (source.isNull() || bytesNeeded(source.size(), items) > limit)
        return std::nullopt;
    const double width = source.width(), height = source.height();
    const Metrics m = metrics(width);

    // A fresh surface: nothing of the source but its pixels goes into the copy.
    QImage surface = large_buffer::image(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull())
        return std::nullopt;
    copyPixels(source, surface);

    const QList<flatten_blur::Region> blurs = blurRegions(items, source.size(), m.blurRadius);
    // A blur that cannot be made must fail the copy: it would otherwise keep
    // readable text under a redacted copy's name.
    if (!blurs.isEmpty()) {
        // The source is read as it is when its pixels have the surface's layout.
        const bool sameLayout =
            source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied;
        const QImage unblurred = sameLayout ? source : surface.copy();
        if (unblurred.isNull() || !flatten_blur::blurRegions(unblurred, surface, blurs))
            return std::nullopt;
    }

    QPainter painter(&surface);
    if (!painter.isActive())
        return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Boxes keep sharp corners until the first arrow; from then on every
    // stroke has the arrow's round caps and joins.
    Qt::PenJoinStyle join = Qt::MiterJoin;
    Qt::PenCapStyle cap = Qt::FlatCap;
    for (const Annotation &mark : items) {
        const QRectF area = mapped(mark.rect(), width, height);
        const QPointF anchor(mark.start.x() * width, mark.start.y() * height);
        const QColor color = ink::of(mark.colorIndex).color;
        switch (mark.kind) {
        case Annotation::Kind::redact: {
            // Whole pixels and no smoothing: every pixel of the bar is opaque black.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(area.adjusted(-kBarGrowth, -kBarGrowth, kBarGrowth, kBarGrowth).toAlignedRect(), Qt::black);
            painter.setRenderHint(QPainter::Antialiasing, true);
            break;
        }
        case Annotation::Kind::box: {
            QPen pen(color, m.lineWidth, Qt::SolidLine, cap, join);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area);
            break;
        }
        case Annotation::Kind::arrow: {
            join = Qt::RoundJoin;
            cap = Qt::RoundCap;
            const QPointF tail = anchor;
            const QPointF head(mark.end.x() * width, mark.end.y() * height);
            const double length = std::hypot(head.x() - tail.x(), head.y() - tail.y());
            painter.setPen(QPen(color, m.lineWidth, Qt::SolidLine, cap, join));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(arrowPath(tail, head, arrowArm(m.lineWidth, length)));
            break;
        }
        case Annotation::Kind::highlight:
            painter.fillRect(area, withAlpha(color, kHighlightAlpha));
            break;
        case Annotation::Kind::step:
            drawStep(painter, mark, anchor, m);
            break;
        case Annotation::Kind::label:
            drawLabel(painter, mark, anchor, m);
            break;
        case Annotation::Kind::blur:
        case Annotation::Kind::crop:
            break;
        }
    }
    painter.end();

    // An opaque source gives an opaque copy, written without an alpha channel.
    if (!source.hasAlphaChannel())
        surface.reinterpretAsFormat(QImage::Format_RGB32);
    if (const std::optional<QRect> crop = cropRect(items, surface.size())) {
        QImage cropped = large_buffer::image(crop->size(), surface.format());
        if (cropped.isNull())
            return std::nullopt;
        const size_t bytes = size_t(crop->width()) * 4;
        for (int y = 0; y < crop->height(); ++y)
            std::memcpy(cropped.scanLine(y), surface.constScanLine(crop->top() + y) + qsizetype(crop->left()) * 4, bytes);
        return cropped;
    }
    return surface;
}

} // namespace flatten
