#include "core/text_match.h"

#include <cstring>

namespace text_match {

QString lowered(const QString &text)
{
    if (hasNonAscii(text))
        return text.toLower();
    QString result = text;
    char16_t *data = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0, n = result.size(); i < n; ++i) {
        if (data[i] >= u'A' && data[i] <= u'Z')
            data[i] = char16_t(data[i] + (u'a' - u'A'));
    }
    return result;
}

// A UTF-8 substring test gives the same answer as a UTF-16 one (lone
// surrogates become U+FFFD, which no keyword holds), and memmem is much faster.
Haystack::Haystack(QStringView text)
    : m_utf8(text.toUtf8())
{
}

bool Haystack::contains(std::string_view needle) const
{
    if (needle.empty())
        return true;
    return memmem(m_utf8.constData(), size_t(m_utf8.size()), needle.data(), needle.size()) != nullptr;
}

int Haystack::count(Words words) const
{
    int n = 0;
    for (const std::string_view word : words)
        n += contains(word) ? 1 : 0;
    return n;
}

bool Haystack::containsAny(Words words) const
{
    for (const std::string_view word : words) {
        if (contains(word))
            return true;
    }
    return false;
}

bool Haystack::containsAll(Words words) const
{
    for (const std::string_view word : words) {
        if (!contains(word))
            return false;
    }
    return true;
}

qsizetype possibleDigitCount(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        n += ((u >= u'0' && u <= u'9') || u >= 0x80) ? 1 : 0;
    }
    return n;
}

bool hasNonAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return true;
    }
    return false;
}

} // namespace text_match
