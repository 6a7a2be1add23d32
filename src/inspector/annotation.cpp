/*
 * Implements the geometry of annotation marks, their string names, their hash and the table of
 * five fixed inks. kindFromRaw reverses rawValue by searching allKinds, so the list, the enum and
 * the switch must all name the same eight kinds. qHash mixes every field of the struct, the kind
 * by its raw string, which keeps equal marks at equal hashes under the defaulted equality.
 */
#include "inspector/annotation.h"

#include <QHash>

#include <algorithm>
#include <cmath>

// Example: start (0.6, 0.2) and end (0.1, 0.5) give the rectangle x 0.1, y 0.2, width 0.5, height
// 0.3.
QRectF Annotation::rect() const
{
    return QRectF(std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(start.x() - end.x()),
                  std::abs(start.y() - end.y()));
}

const QList<Annotation::Kind> &Annotation::allKinds()
{
    // A function-local static, built once on first use and then shared.
    static const QList<Kind> kinds = {Kind::redact, Kind::blur, Kind::box,   Kind::arrow,
                                      Kind::highlight, Kind::step, Kind::label, Kind::crop};
    return kinds;
}

QString Annotation::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::redact: return QStringLiteral("redact");
    case Kind::blur: return QStringLiteral("blur");
    case Kind::box: return QStringLiteral("box");
    case Kind::arrow: return QStringLiteral("arrow");
    case Kind::highlight: return QStringLiteral("highlight");
    case Kind::step: return QStringLiteral("step");
    case Kind::label: return QStringLiteral("label");
    case Kind::crop: return QStringLiteral("crop");
    }
    return QString();
}

// A linear search over eight names, compared exactly.
std::optional<Annotation::Kind> Annotation::kindFromRaw(const QString &raw)
{
    for (Kind kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(const Annotation &mark, size_t seed)
{
    return qHashMulti(seed, mark.id, Annotation::rawValue(mark.kind), mark.start.x(), mark.start.y(), mark.end.x(),
                      mark.end.y(), mark.colorIndex, mark.number, mark.text);
}

namespace ink {

const std::array<InkColor, 5> &all()
{
    static const std::array<InkColor, 5> inks = {
        InkColor{QStringLiteral("Red"), QColor::fromRgbF(0.9f, 0.16f, 0.16f)},
        InkColor{QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.8f, 0.1f)},
        InkColor{QStringLiteral("Blue"), QColor::fromRgbF(0.1f, 0.48f, 0.95f)},
        InkColor{QStringLiteral("White"), QColor::fromRgbF(1.0f, 1.0f, 1.0f)},
        InkColor{QStringLiteral("Black"), QColor::fromRgbF(0.0f, 0.0f, 0.0f)},
    };
    return inks;
}

// Example: -3 gives 0 and 7 gives 4, so of() never indexes outside the array.
int clampedIndex(int colorIndex)
{
    return std::clamp(colorIndex, 0, int(all().size()) - 1);
}

const InkColor &of(int colorIndex)
{
    return all()[size_t(clampedIndex(colorIndex))];
}

} // namespace ink
