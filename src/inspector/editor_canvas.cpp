/*
 * Paints the annotation editor's image area and turns mouse input into the model's drags, clicks
 * and text copies. The model's image is scaled smoothly on a worker pool to the fitted size in
 * device pixels. Stale or superseded scalings are dropped by comparing cache keys and the last
 * wanted size. Each paint draws the scaled image, then an overlay blurred with the copy's
 * parameters and clipped to the blur marks, then the text-block outlines, the marks and the drag
 * preview. All of this is drawn in points with the image's top-left at origin(), and mouse
 * positions are shifted by the same origin before they reach the model.
 */
#include "inspector/editor_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "capture/scaled_font.h"
#include "core/texts.h"
#include "inspector/annotation.h"
#include "inspector/editor_model.h"
#include "inspector/flatten.h"
#include "inspector/flatten_blur.h"
#include "store/main_thread_task.h"

namespace {

constexpr double kLine = 3;
constexpr double kStepDiameter = 28;
constexpr double kTextPoints = 15;
// The desktop's font stands for a system font of 13 points.
constexpr double kBaseFontPoints = 13;
constexpr double kScreenBlur = 9;
constexpr double kCropLine = 2;

// Example: the rectangle (0.5, 0.25, 0.1, 0.1) in an 800×600 fitted area becomes (400, 150, 80,
// 60).
QRectF shown(const QRectF &normalised, const QSizeF &fitted)
{
    return QRectF(normalised.x() * fitted.width(), normalised.y() * fitted.height(),
                  normalised.width() * fitted.width(), normalised.height() * fitted.height());
}

QPointF shown(const QPointF &normalised, const QSizeF &fitted)
{
    return QPointF(normalised.x() * fitted.width(), normalised.y() * fitted.height());
}

// An outline `width` wide drawn inside the rectangle's edge.
void strokeInside(QPainter &painter, const QRectF &rect, const QPen &pen)
{
    // Insetting by half the pen width keeps the stroke's outer edge on the rectangle's edge; a
    // 3-point pen insets by 1.5.
    const double half = pen.widthF() / 2;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(half, half, -half, -half));
}

QPen dashed(const QColor &color)
{
    QPen pen(color, kCropLine);
    // QPen dash lengths are in units of the pen width, so 6/2 and 4/2 give 6-point dashes with
    // 4-point gaps.
    pen.setDashPattern({6 / kCropLine, 4 / kCropLine});
    return pen;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QPainterPath screenArrow(QPointF start, QPointF end)
{
    const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
    // The head size is a quarter of the arrow's length, clamped to 12…26. For example, a 40-point
    // arrow gets 12 and a 200-point arrow gets 26.
    return flatten::arrowPath(start, end, std::clamp(0.25 * length, 12.0, 26.0));
}

} // namespace

EditorCanvas::EditorCanvas(EditorModel &model, QThreadPool *pool, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_pool(pool ? pool : QThreadPool::globalInstance())
{
    setMinimumSize(640, 400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Safe to promise because paintEvent fills the whole rectangle before drawing anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model, &EditorModel::changed, this, [this] {
        // A new image is scaled at once, not at the next paint.
        if (m_model.image().cacheKey() != m_source.cacheKey())
            prepareImages(fittedSize());
        update();
    });
}

QSizeF EditorCanvas::fittedSize() const
{
    return m_model.fitted(QSizeF(size()));
}

QPointF EditorCanvas::origin() const
{
    // The image is centred horizontally and aligned to the top. Example: a 1000-wide canvas with
    // an 800-wide fitted image puts the origin at (100, 0).
    return QPointF((width() - fittedSize().width()) / 2, 0);
}

void EditorCanvas::prepareImages(const QSizeF &fitted)
{
    const QImage &image = m_model.image();
    // A new image drops every pixmap derived from the old one, including the blurred overlay and
    // its regions.
    if (image.cacheKey() != m_source.cacheKey()) {
        m_source = image;
        m_shown = QPixmap();
        m_shownFor = QSize();
        m_blurred = QPixmap();
        m_blurredFor.clear();
    }
    if (m_source.isNull())
        return;
    // Works in device pixels and is at least 1×1. Example: a fitted 800×450 at ratio 2 asks for
    // 1600×900.
    const QSize pixels = (fitted * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
    if (pixels == m_shownFor)
        return;
    // While a scaling runs, only the latest wanted size is remembered. It is started when the
    // running one finishes, so a live resize does not queue one scaling per step.
    if (m_scaling.isValid()) {
        m_wanted = pixels;
        return;
    }
    startScaling(pixels);
}

void EditorCanvas::startScaling(QSize pixels)
{
    // A 5K shot takes tens of milliseconds to scale smoothly: never on the
    // main thread, which the sheet's first paint would otherwise wait for.
    const bool wasPreparing = isPreparing();
    m_scaling = pixels;
    m_wanted = QSize();
    if (!wasPreparing)
        emit preparingChanged();
    const qreal ratio = devicePixelRatioF();
    runInBackground(
        this, m_pool,
        [source = m_source, pixels, ratio] {
            QImage scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // In the screen's own layout, so that making the pixmap copies nothing.
            const QImage::Format format =
                scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
            scaled = std::move(scaled).convertToFormat(format);
            scaled.setDevicePixelRatio(ratio);
            return scaled;
        },
        [this, key = m_source.cacheKey(), pixels](QImage scaled) {
            m_scaling = QSize();
            // The result of an outdated image is thrown away. A fresh result also invalidates the
            // blurred overlay, which was made from the previous pixels.
            if (key == m_source.cacheKey()) {
                m_shown = QPixmap::fromImage(std::move(scaled));
                m_shownFor = pixels;
                m_blurred = QPixmap();
                m_blurredFor.clear();
            }
            // Asked for meanwhile: a new image, or a new size.
            const QSize wanted = m_wanted;
            m_wanted = QSize();
            // A changed image restarts preparation from the current fitted size. Otherwise, a size
            // asked for during the scaling gets its own scaling, unless the result already matches
            // it.
            if (key != m_source.cacheKey())
                prepareImages(fittedSize());
            else if (wanted.isValid() && wanted != m_shownFor)
                startScaling(wanted);
            // Fires only once nothing is scaling any more; a chained scaling keeps the state at
            // preparing.
            if (!isPreparing())
                emit preparingChanged();
            update();
        });
}

void EditorCanvas::paintImage(QPainter &painter, const QSizeF &fitted)
{
    if (m_model.image().isNull())
        return;
    prepareImages(fitted);
    // Until the picture is ready the area stays empty; after a resize the last
    // one is stretched until the new one comes.
    if (m_shown.isNull())
        return;
    const QRectF target(QPointF(0, 0), fitted);
    painter.drawPixmap(target, m_shown, QRectF(m_shown.rect()));

    // Each region blurred as strongly as the copy will blur it for its height,
    // so that what the sheet shows is what the copy hides.
    const qreal ratio = devicePixelRatioF();
    // Device pixels per point of the shown pixmap. Example: 1600 pixels over 800 points gives 2,
    // which scales both the blur regions and the blur radius into the pixmap's pixels.
    const double scale = m_shown.width() / std::max(1.0, fitted.width());
    QRegion blurred;
    for (const Annotation &mark : m_model.items()) {
        if (mark.kind == Annotation::Kind::blur)
            blurred += shown(mark.rect(), fitted).toAlignedRect();
    }
    if (blurred.isEmpty())
        return;
    const QList<flatten_blur::Region> regions = flatten::blurRegions(m_model.items(), fitted * scale, kScreenBlur * scale);
    // The blur is redone only when the regions differ from the last ones, so ordinary repaints
    // reuse the overlay.
    if (regions != m_blurredFor) {
        m_blurredFor = regions;
        m_blurred = QPixmap();
        const QImage unblurred = m_shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage copy = unblurred.copy();
        // When blurRegions reports failure, m_blurred stays null and the unblurred image shows,
        // without an overlay.
        if (flatten_blur::blurRegions(unblurred, copy, regions)) {
            copy.setDevicePixelRatio(ratio);
            m_blurred = QPixmap::fromImage(copy);
        }
    }
    if (m_blurred.isNull())
        return;
    painter.save();
    // The whole blurred copy is drawn, but the clip lets it through only inside the blur marks.
    painter.setClipRegion(blurred, Qt::IntersectClip);
    painter.drawPixmap(target, m_blurred, QRectF(m_blurred.rect()));
    painter.restore();
}

void EditorCanvas::paintMark(QPainter &painter, const Annotation &mark, const QSizeF &fitted) const
{
    const QColor color = ink::of(mark.colorIndex).color;
    const QRectF area = shown(mark.rect(), fitted);
    const QPointF start = shown(mark.start, fitted);
    switch (mark.kind) {
    // Colour is ignored here: redactions are always solid black.
    case Annotation::Kind::redact:
        painter.fillRect(area, Qt::black);
        break;
    case Annotation::Kind::blur:
        // Blur marks draw nothing here; paintImage already shows them as the clipped overlay.
        break;
    case Annotation::Kind::box:
        strokeInside(painter, area, QPen(color, kLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        break;
    case Annotation::Kind::arrow:
        painter.setPen(QPen(color, kLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(screenArrow(start, shown(mark.end, fitted)));
        break;
    case Annotation::Kind::highlight:
        painter.fillRect(area, withAlpha(color, 0.28));
        break;
    case Annotation::Kind::step: {
        // The disc keeps a fixed diameter in points and is centred on the clicked point, whatever
        // the image's scale.
        const QRectF disc(start.x() - kStepDiameter / 2, start.y() - kStepDiameter / 2, kStepDiameter, kStepDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(disc);
        painter.setFont(scaledFont(font(), kTextPoints / kBaseFontPoints, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(mark.number));
        break;
    }
    case Annotation::Kind::label: {
        const QFont labelFont = scaledFont(font(), kTextPoints / kBaseFontPoints, QFont::Bold);
        painter.setFont(labelFont);
        const QFontMetricsF metrics(labelFont);
        // The text's top-left stands 15 points above the clicked point.
        const QPointF baseline(start.x(), start.y() - kTextPoints + metrics.ascent());
        painter.setPen(withAlpha(Qt::black, 0.35));
        // Four copies shifted by one point in each direction, in translucent black, outline the
        // text so it reads on any background.
        for (const QPointF offset : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
            painter.drawText(baseline + offset, mark.text);
        painter.setPen(color);
        painter.drawText(baseline, mark.text);
        break;
    }
    case Annotation::Kind::crop:
        strokeInside(painter, area, dashed(color));
        break;
    }
}

void EditorCanvas::paintPreview(QPainter &painter, QPointF start, QPointF current) const
{
    const QRectF area = QRectF(start, current).normalized();
    const QColor color = ink::of(m_model.colorIndex()).color;
    const EditorTool tool = m_model.tool();
    // With the text tool, the drag selects text and does not draw, so it shows as a
    // highlight-coloured selection rectangle.
    if (tool.isText()) {
        const QColor accent = palette().color(QPalette::Highlight);
        painter.fillRect(area, withAlpha(accent, 0.12));
        strokeInside(painter, area, QPen(accent, 1));
        return;
    }
    switch (*tool.mark) {
    case Annotation::Kind::arrow:
        painter.setPen(QPen(color, kLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(screenArrow(start, current));
        break;
    case Annotation::Kind::crop:
        painter.fillRect(area, withAlpha(Qt::black, 0.18));
        strokeInside(painter, area, dashed(Qt::white));
        break;
    case Annotation::Kind::redact:
        painter.fillRect(area, withAlpha(Qt::black, 0.75));
        break;
    // Blur, box, highlight, step and label previews all show as a translucent fill in the current
    // ink.
    default:
        painter.fillRect(area, withAlpha(color, 0.30));
        break;
    }
}

void EditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Dark);
    painter.fillRect(rect(), background);
    // The message is drawn before the translation, in the whole widget, in white or black
    // depending on how light the background is.
    if (m_model.isUnreadable()) {
        // Said in the middle of the area, where the picture would be.
        painter.setPen(background.lightnessF() < 0.5 ? Qt::white : Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, texts::fileCannotBeRead());
    }
    const QSizeF fitted = fittedSize();
    // Everything after this point is drawn relative to the image's top-left corner, in points.
    painter.translate(origin());
    painter.setRenderHint(QPainter::Antialiasing);
    paintImage(painter, fitted);

    if (m_model.tool().isText()) {
        const QPen outline(withAlpha(palette().color(QPalette::Highlight), 0.45), 1);
        for (const TextBlock &block : m_model.blocks()) {
            if (!EditorModel::isBlank(block))
                strokeInside(painter, shown(block.rect, fitted), outline);
        }
    }
    // Marks are painted in list order, so later marks cover earlier ones, and the drag preview
    // goes on top of all of them.
    for (const Annotation &mark : m_model.items())
        paintMark(painter, mark, fitted);
    if (m_model.dragStart() && m_model.dragCurrent())
        paintPreview(painter, *m_model.dragStart(), *m_model.dragCurrent());
}

void EditorCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stored relative to origin(), the same coordinates the model receives. Whether this becomes a
    // drag or a click is only decided by later movement.
    m_press = event->position() - origin();
    m_dragging = false;
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF current = event->position() - origin();
    // Until the pointer first moves dragThreshold points from the press, the gesture stays a
    // click. After that, every move updates the drag, even back inside the threshold.
    if (!m_dragging && std::hypot(current.x() - m_press->x(), current.y() - m_press->y()) < EditorModel::dragThreshold)
        return;
    m_dragging = true;
    m_model.setDrag(*m_press, current);
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    const QPointF start = *m_press;
    const QPointF end = event->position() - origin();
    // The press is cleared first, so moves after a release are ignored by mouseMoveEvent.
    m_press.reset();
    const QSizeF fitted = fittedSize();
    if (m_dragging) {
        m_dragging = false;
        // The model is given the fitted size to normalise the drag's points, and the preview is
        // cleared once the mark exists.
        m_model.finishDrag(start, end, fitted);
        m_model.clearDrag();
        return;
    }
    if (m_model.tool().isText()) {
        // A click with the text tool copies the text of the block under the pointer. Clicking
        // where there is no block does nothing.
        if (const std::optional<qsizetype> block = m_model.blockAt(end, fitted))
            m_model.copy(m_model.blocks()[*block].text);
        return;
    }
    m_model.click(end, fitted);
}
