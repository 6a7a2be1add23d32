#include "platform/date_formatter.h"

#include <unicode/udat.h>

#include <iterator>
#include <memory>
#include <vector>

namespace date_formatter {
namespace {

UDateFormatStyle icuStyle(Style style)
{
    switch (style) {
    case Style::none:
        return UDAT_NONE;
    case Style::shortStyle:
        return UDAT_SHORT;
    case Style::medium:
        return UDAT_MEDIUM;
    case Style::longStyle:
        return UDAT_LONG;
    case Style::full:
        return UDAT_FULL;
    }
    return UDAT_NONE;
}

QByteArray icuLocale(const QLocale &locale)
{
    // Qt calls the POSIX locale "C"; ICU knows it as en_US_POSIX.
    if (locale.language() == QLocale::C)
        return "en_US_POSIX";
    return locale.name().toLatin1();
}

// Opening a formatter loads the locale's patterns, which costs far more than
// formatting (a gallery formats a time for every new cell it shows): each
// thread keeps the formatters it opened, as ICU's are not shared across threads.
UDateFormat *formatterFor(Style date, Style time, const QLocale &locale)
{
    struct Opened {
        Style date, time;
        QByteArray locale;
        std::unique_ptr<UDateFormat, decltype(&udat_close)> formatter;
    };
    thread_local std::vector<Opened> opened;
    const QByteArray name = icuLocale(locale);
    for (const Opened &entry : opened) {
        if (entry.date == date && entry.time == time && entry.locale == name)
            return entry.formatter.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> formatter(
        udat_open(icuStyle(time), icuStyle(date), name.constData(), nullptr, -1, nullptr, -1, &status), &udat_close);
    if (U_FAILURE(status) || !formatter)
        return nullptr;
    // A handful of styles and locales are used; the bound only guards against a caller that varies them.
    if (opened.size() >= 16)
        opened.erase(opened.begin());
    opened.push_back(Opened{date, time, name, std::move(formatter)});
    return opened.back().formatter.get();
}

} // namespace

QString format(const QDateTime &dateTime, Style date, Style time, const QLocale &locale)
{
    UDateFormat *formatter = formatterFor(date, time, locale);
    if (!formatter)
        return {};
    const UDate when = UDate(dateTime.toMSecsSinceEpoch());
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(formatter, when, buffer, int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace date_formatter
