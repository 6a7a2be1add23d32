#include "platform/date_formatter.h"

#include <unicode/udat.h>

#include <iterator>
#include <memory>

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

} // namespace

QString format(const QDateTime &dateTime, Style date, Style time, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> formatter(
        udat_open(icuStyle(time), icuStyle(date), icuLocale(locale).constData(), nullptr, -1, nullptr, -1, &status),
        &udat_close);
    if (U_FAILURE(status) || !formatter)
        return {};
    const UDate when = UDate(dateTime.toMSecsSinceEpoch());
    UChar buffer[256];
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(formatter.get(), when, buffer, int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace date_formatter
