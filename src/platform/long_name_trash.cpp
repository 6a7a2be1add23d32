/*
 * Moves a file into the home Trash directly when its name is too long for the usual route.
 * moveToTrash shortens the name, then, for each candidate name, claims the info file exclusively,
 * writes it with writeAll, and renames the file in without replacing anything. A failed rename
 * removes that info file again. needed tells callers beforehand whether a name must take this
 * route.
 */
#include "platform/long_name_trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace long_name_trash {

namespace {

QString reason(int code)
{
    return QString::fromStdString(std::system_category().message(code));
}

// The name cut to `bytes` UTF-8 bytes on a character boundary, its extension kept.
QString shortened(const QString &name, int bytes)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is kept only when the dot is not the first character and the extension, dot
    // included, is at most 16 characters; "a.tar.gz" keeps ".gz".
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString base = name.left(name.size() - extension.size());
    const int room = bytes - int(extension.toUtf8().size());
    // One UTF-16 unit is dropped at a time until the UTF-8 form fits. When the cut leaves a high
    // surrogate at the end, its partner is gone, so it goes too.
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + extension;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A partial write advances done and writes the rest; EINTR retries the same call.
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        done += put;
    }
    return true;
}

} // namespace

bool needed(const QString &path)
{
    // This counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 bytes
    // and need this route.
    return QFileInfo(path).fileName().toUtf8().size() > longestPlainName;
}

QString moveToTrash(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return QStringLiteral("Cannot create the Trash folder");
    struct stat source {};
    struct stat target {};
    // lstat is used so that a symbolic link is compared and moved itself, not its target.
    if (::lstat(QFile::encodeName(absolute).constData(), &source) != 0)
        return reason(errno);
    if (::stat(QFile::encodeName(trash).constData(), &target) != 0)
        return reason(errno);
    // Moving between file systems would be a copy: not for a file the Trash may lose.
    if (source.st_dev != target.st_dev)
        return reason(ENAMETOOLONG);

    // Room for " NNN" before the extension.
    const QString base = shortened(QFileInfo(absolute).fileName(), longestPlainName - 4);
    const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        QString name = base;
        if (attempt > 1) {
            const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
            // Attempt 2 on "shot.png" gives "shot 2.png"; the 4 bytes kept free by shortening
            // cover up to " 999".
            name.insert(dot > 0 ? dot : base.size(), QLatin1Char(' ') + QString::number(attempt));
        }
        // The info file is created first, exclusively: it claims the name.
        const QByteArray infoPath = QFile::encodeName(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return reason(errno);
        const bool written = writeAll(fd, info);
        const int closed = ::close(fd);
        const QByteArray filePath = QFile::encodeName(trash + QStringLiteral("/files/") + name);
        // RENAME_NOREPLACE fails with EEXIST rather than overwrite a file already in files, so the
        // loop goes on to the next name.
        if (!written || closed != 0
            || ::renameat2(AT_FDCWD, QFile::encodeName(absolute).constData(), AT_FDCWD, filePath.constData(),
                           RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::unlink(infoPath.constData());
            if (error == EEXIST)
                continue;
            return reason(error);
        }
        // An empty text means the move succeeded.
        return {};
    }
    // Reached only when all 999 names, the plain one and 998 numbered ones, were taken.
    return reason(EEXIST);
}

} // namespace long_name_trash
