#include "platform/phone_numbers.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>
#include <vector>

namespace phone_numbers {
namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// Candidates that fail validation before the matcher gives up on the text;
// keeps a long run of digit noise from costing more than a bounded effort.
constexpr int maxTries = 200;

// UTF-16 offset of every UTF-8 byte offset of the text (one past the end included).
std::vector<qsizetype> utf16Offsets(const QByteArray &utf8)
{
    std::vector<qsizetype> offsets(size_t(utf8.size()) + 1, 0);
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < utf8.size()) {
        const uchar lead = uchar(utf8[i]);
        const int bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        for (int b = 0; b < bytes && i + b < utf8.size(); ++b)
            offsets[size_t(i + b)] = units;
        units += bytes == 4 ? 2 : 1;
        i += bytes;
    }
    offsets[size_t(utf8.size())] = units;
    return offsets;
}

} // namespace

QString regionOf(const QLocale &locale)
{
    if (locale.territory() == QLocale::AnyTerritory)
        return QStringLiteral("ZZ");
    const QString code = QLocale::territoryToCode(locale.territory());
    return code.size() == 2 ? code : QStringLiteral("ZZ");
}

QList<Found> find(const QString &text, const QString &regionCode)
{
    QList<Found> found;
    if (text.isEmpty())
        return found;
    const QByteArray utf8 = text.toUtf8();
    const std::vector<qsizetype> offsets = utf16Offsets(utf8);
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), std::string(utf8.constData(), size_t(utf8.size())),
                               regionCode.toStdString(), PhoneNumberMatcher::VALID, maxTries);
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        const qsizetype startByte = match.start();
        const qsizetype endByte = startByte + match.length();
        if (startByte < 0 || endByte > utf8.size())
            continue;
        const qsizetype start = offsets[size_t(startByte)];
        const qsizetype length = offsets[size_t(endByte)] - start;
        found.append(Found{start, length, text.mid(start, length)});
    }
    return found;
}

} // namespace phone_numbers
