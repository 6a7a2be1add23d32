/*
 * Maps shot text one character at a time so it shows literally. Controls become their pictures,
 * characters that could break or reorder lines become the replacement character, and tooltips are
 * escaped as HTML.
 */
#include "inspector/plain_text.h"

namespace plain_text {

QString visible(const QString &text, bool keepLines)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (keepLines && (u == u'\n' || u == u'\t')) {
            shown.append(c);
        } else if (u < 0x20) {
            // The offset lands in the picture block: U+0007 becomes U+2407, and with keepLines
            // false a newline also ends up here, as U+240A.
            shown.append(QChar(char16_t(0x2400 + u)));
        } else if (u == 0x7F) {
            shown.append(QChar(char16_t(0x2421)));
        } else if ((u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029
                   // Direction overrides and isolates would reorder what follows them.
                   || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            shown.append(QChar(char16_t(0xFFFD)));
        } else {
            shown.append(c);
        }
    }
    return shown;
}

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(visible(text, true).toHtmlEscaped());
}

} // namespace plain_text
