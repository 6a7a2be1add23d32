// Two small needs of whoever writes files by hand: writing a whole buffer to a
// descriptor, and keeping a file name within the bytes a file system allows
// without cutting a character in two.
#pragma once

#include <QByteArray>
#include <QString>

namespace file_bytes {

// Writes every byte, again after an interruption; false on an error or when
// the descriptor takes nothing more.
bool writeAll(int fd, const QByteArray &bytes);

// The longest start of `text` whose UTF-8 takes at most `bytes` bytes and that
// ends between user-perceived characters (an accent stays with its letter, a
// joined emoji stays whole).
QString prefixWithin(const QString &text, qsizetype bytes);

} // namespace file_bytes
