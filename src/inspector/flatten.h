// Burns the editor's marks into the pixels of a shot's image: the blurred
// regions first, then the other marks in drawing order, then the last crop.
// Every size follows from the image's width, so marks keep their proportion
// to the image whatever its resolution. Safe on any thread.
#pragma once

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>

#include "inspector/annotation.h"
#include "inspector/flatten_blur.h"

namespace flatten {

// Sizes in pixels of an image `width` pixels wide.
struct Metrics {
    double lineWidth;   // boxes and arrows
    double stepRadius;
    double stepFont;    // pixel size of a step's number
    double labelFont;   // pixel size of a label
    double blurRadius;  // the least standard deviation of a blur

    bool operator==(const Metrics &) const = default;
};
Metrics metrics(double width);

// The share of a blurred region's height that its blur's standard deviation
// takes: text as tall as the region blurs into one smudge per word, whatever
// its size.
inline constexpr double blurShareOfHeight = 0.5;
// The blur marks of `items` on a picture of `size` pixels (the image, or the
// editor's picture of it on screen), each to be blurred by that share of its
// height and never less than `least`. The copy and the editor both blur what
// this gives, so that what the editor shows is what the copy hides.
QList<flatten_blur::Region> blurRegions(const QList<Annotation> &items, QSizeF size, double least);

// Arm length of an arrow's head for a line width and an arrow length.
double arrowArm(double lineWidth, double length);
// The arrow's line from tail to head and the two arms at the head, 0.82π
// either side of the arrow's direction.
QPainterPath arrowPath(QPointF tail, QPointF head, double arm);

// The crop that applies: the last crop mark, when its normalised rectangle is
// wider and taller than 0.01, in pixels of a width × height image, rounded
// outwards and kept inside the image. Nothing when no crop applies.
std::optional<QRect> cropRect(const QList<Annotation> &items, QSize size);

// What the render may hold at once: the source, the surface, the blur's work
// memory and the copy's rows.
inline constexpr qint64 allocationLimit = 1024LL * 1024 * 1024;
qint64 bytesNeeded(QSize size, const QList<Annotation> &items);

// The marked image, of the source's size unless a crop applies, without any
// of the source's metadata; nothing when the image is null, the work would
// need more than `limit` bytes, or the blur or the surface cannot be made.
std::optional<QImage> render(const QImage &source, const QList<Annotation> &items,
                             qint64 limit = allocationLimit);

} // namespace flatten
