/*
 * Makes outside text safe to show: visible() rewrites each control character in a copy, in place,
 * and toolTip() escapes the text and wraps it in rich-text tags.
 */
#include "core/shown_text.h"

namespace shown_text {

QString visible(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t code = c.unicode();
        // For example, a tab (U+0009) becomes U+2409.
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code));
        else if (code == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (code == 0x2028 || code == 0x2029)
            c = QChar(char16_t(0x2424));
        else if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return result;
}

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace shown_text
