/*
 * Formats a signed byte count as a size in decimal units for the current locale. It picks the
 * largest unit the magnitude reaches and rounds to that unit's number of decimals.
 */
#include "core/byte_count.h"

#include <QLocale>

#include <cmath>

namespace byte_count {

QString fileStyle(qint64 bytes)
{
    const QLocale locale;
    const bool negative = bytes < 0;
    // Taking the magnitude as a double keeps std::abs from overflowing on the most negative
    // qint64.
    const double magnitude = std::abs(double(bytes));
    const QString sign = negative ? locale.negativeSign() : QString();
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (magnitude < 1000)
        return sign + locale.toString(qint64(magnitude)) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit { const char *name; double size; int decimals; };
    static const Unit units[] = {
        {"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2},
    };
    const Unit *unit = &units[0];
    // Keeps the last unit whose size the magnitude reaches. For 1,500,000 this is MB, since it
    // passes 1e3 and 1e6 but not 1e9.
    for (const Unit &candidate : units) {
        if (magnitude >= candidate.size)
            unit = &candidate;
    }
    double value = magnitude / unit->size;
    const double scale = std::pow(10.0, unit->decimals);
    value = std::round(value * scale) / scale;
    // 999.96 KB rounds to 1000 KB: show it in the next unit, as the next unit would.
    if (value >= 1000 && unit != &units[std::size(units) - 1]) {
        ++unit;
        value = std::round(magnitude / unit->size * std::pow(10.0, unit->decimals)) / std::pow(10.0, unit->decimals);
    }
    QString number = locale.toString(value, 'f', unit->decimals);
    // Only units with decimals are trimmed, so "1.50" becomes "1.5" and "2.00" becomes "2". A KB
    // count such as "10" keeps its zero.
    if (unit->decimals > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(unit->name);
}

} // namespace byte_count
