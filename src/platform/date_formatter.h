// Dates and times in the styles of the user's locale, through ICU, so that a
// "medium date, short time" reads as it does in other programs of the desktop.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace date_formatter {

enum class Style { none, shortStyle, medium, longStyle, full };

// Formats in the process's time zone; an empty text when ICU cannot.
QString format(const QDateTime &dateTime, Style date, Style time, const QLocale &locale = QLocale());

} // namespace date_formatter
