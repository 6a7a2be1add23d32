/*
 * A write loop that survives partial and interrupted writes, and a UTF-8 byte cap for names that
 * cuts only at grapheme boundaries.
 */
#include "platform/file_bytes.h"

#include <QTextBoundaryFinder>

#include <cerrno>
#include <unistd.h>

namespace file_bytes {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 would loop forever, so it ends the write as a failure, the same
        // as any other error.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString prefixWithin(const QString &text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    // Example: "aé" with a decomposed é and a limit of 2 bytes; "a" takes 1 byte, "é" takes 3
    // more, so only "a" is kept.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        used += QStringView(text).mid(kept, at - kept).toUtf8().size();
        if (used > bytes)
            break;
        kept = at;
    }
    return text.left(kept);
}

} // namespace file_bytes
