// Text that reaches a terminal: names come from outside, and a line feed or an
// escape sequence in one must not forge lines or drive the terminal.
#pragma once

#include <QString>

namespace console_text {

// Every control character replaced by U+FFFD.
QString printable(const QString &text);

// Writes `line` and a line feed to standard output as UTF-8.
void printLine(const QString &line);

} // namespace console_text
