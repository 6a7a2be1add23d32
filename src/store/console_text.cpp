/*
 * Makes outside text fit for terminal output and writes lines to stdout.
 */
#include "store/console_text.h"

#include <cstdio>

namespace console_text {

QString printable(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        // Other_Control covers the C0 controls, DEL and the C1 controls, so ESC and line feed both
        // become U+FFFD.
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return result;
}

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace console_text
