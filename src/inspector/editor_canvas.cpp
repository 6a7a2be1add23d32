#include "inspector/editor_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "capture/scaled_font.h"
#include "inspector/annotation.h"
#include "inspector/editor_model.h"
#include "inspector/flatten.h"
#include "inspector/flatten_blur.h"

namespace {

constexpr double kLine = 3;
constexpr double kStepDiameter = 28;
constexpr double kTextPoints = 15;
// The desktop's font stands for a system font of 13 points.
constexpr double kBaseFontPoints = 13;
constexpr double kScreenBlur = 9;
constexpr double kCropLine = 2;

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
    const double half = pen.widthF() / 2;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(half, half, -half, -half));
}

QPen dashed(const QColor &color)
{
    QPen pen(color, kCropLine);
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
    return flatten::arrowPath(start, end, std::clamp(0.25 * length, 12.0, 26.0));
}

} // namespace

EditorCanvas::EditorCanvas(EditorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumSize(640, 400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model, &EditorModel::changed, this, qOverload<>(&QWidget::update));
}

QSizeF EditorCanvas::fittedSize() const
{
    return m_model.fitted(QSizeF(size()));
}

QPointF EditorCanvas::origin() const
{
    return QPointF((width() - fittedSize().width()) / 2, 0);
}

void EditorCanvas::prepareImages(const QSizeF &fitted)
{
    const QImage &image = m_model.image();
    if (image.cacheKey() != m_source.cacheKey()) {
        m_source = image;
        m_shownFor = QSize();
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (fitted * ratio).toSize().expandedTo(QSize(1, 1));
    if (pixels == m_shownFor)
        return;
    m_shownFor = pixels;
    QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_shown = QPixmap::fromImage(scaled);
    m_blurred = QPixmap();
    m_blurredMade = false;
}

void EditorCanvas::paintImage(QPainter &painter, const QSizeF &fitted)
{
    if (m_model.image().isNull())
        return;
    prepareImages(fitted);
    const QRectF target(QPointF(0, 0), fitted);
    painter.drawPixmap(target, m_shown, QRectF(m_shown.rect()));

    QRegion blurred;
    for (const Annotation &mark : m_model.items()) {
        if (mark.kind == Annotation::Kind::blur)
            blurred += shown(mark.rect(), fitted).toAlignedRect();
    }
    if (blurred.isEmpty())
        return;
    if (!m_blurredMade) {
        m_blurredMade = true;
        QImage copy = m_shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (flatten_blur::blurRegions(copy, {copy.rect()}, kScreenBlur * devicePixelRatioF())) {
            copy.setDevicePixelRatio(devicePixelRatioF());
            m_blurred = QPixmap::fromImage(copy);
        }
    }
    if (m_blurred.isNull())
        return;
    painter.save();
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
    case Annotation::Kind::redact:
        painter.fillRect(area, Qt::black);
        break;
    case Annotation::Kind::blur:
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
    default:
        painter.fillRect(area, withAlpha(color, 0.30));
        break;
    }
}

void EditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QSizeF fitted = fittedSize();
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
    m_press = event->position() - origin();
    m_dragging = false;
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF current = event->position() - origin();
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
    m_press.reset();
    const QSizeF fitted = fittedSize();
    if (m_dragging) {
        m_dragging = false;
        m_model.finishDrag(start, end, fitted);
        m_model.clearDrag();
        return;
    }
    if (m_model.tool().isText()) {
        if (const std::optional<qsizetype> block = m_model.blockAt(end, fitted))
            m_model.copy(m_model.blocks()[*block].text);
        return;
    }
    m_model.click(end, fitted);
}
