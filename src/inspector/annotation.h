// The marks of the annotation editor: black bars, blurs, boxes, arrows,
// highlights, numbered steps, labels and the crop, in normalised image
// coordinates, and the five inks they are drawn in.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

struct Annotation {
    // In the order the editor's tool picker lists them.
    enum class Kind { redact, blur, box, arrow, highlight, step, label, crop };

    QUuid id;
    Kind kind = Kind::box;
    // 0 to 1 on both axes, origin at the top left. Rectangle kinds take the
    // two as opposite corners in either order; steps and labels use `start`.
    QPointF start;
    QPointF end;
    int colorIndex = 0;
    int number = 0;  // steps only
    QString text;    // labels only

    bool operator==(const Annotation &) const = default;

    // x = min, y = min, width and height the absolute differences.
    QRectF rect() const;

    static const QList<Kind> &allKinds();
    static QString rawValue(Kind kind);
    // Exactly the eight raw values, case and all; nothing for any other text.
    static std::optional<Kind> kindFromRaw(const QString &raw);
};

size_t qHash(const Annotation &mark, size_t seed = 0);

struct InkColor {
    QString name;
    // The same fixed colour on screen and in the saved copy, so that a
    // swatch looks like what is saved.
    QColor color;
};

namespace ink {

const std::array<InkColor, 5> &all();
// Indices outside 0...4 take the nearest end: Red below, Black above.
int clampedIndex(int colorIndex);
const InkColor &of(int colorIndex);

} // namespace ink
