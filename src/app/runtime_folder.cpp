/*
 * Finds and secures the folder the two processes share. path chooses a location under
 * XDG_RUNTIME_DIR or the cache folder, and ensurePrivate creates it or checks an existing one,
 * refusing anything but a directory owned by the effective user and setting its mode to 0700.
 */
#include "app/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime_folder {

bool ensurePrivate(const QString &folder, QString *error)
{
    const QByteArray name = QFile::encodeName(folder);
    // EEXIST is let through so an existing folder still goes through the checks below; a new
    // folder gets 0700 minus the umask bits, which the chmod below restores.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    // lstat rather than stat, so a symbolic link at the name is seen as a link and fails the
    // directory check.
    if (::lstat(name.constData(), &info) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(folder);
        return false;
    }
    // The 07777 mask includes the setuid, setgid and sticky bits, so a folder with mode 01700 is
    // reset to 0700 too.
    if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

std::optional<QString> path(QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    // A relative XDG_RUNTIME_DIR is ignored, just like a missing one.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        folder = QDir(runtime).filePath(QStringLiteral("lumbrix"));
    } else {
        // Qt's own fallback is a folder under /tmp named after the user, which
        // another user can create first.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        const QString parent = QDir(cache).filePath(QStringLiteral("lumbrix"));
        if (!QDir().mkpath(parent)) {
            *error = QStringLiteral("cannot create %1").arg(parent);
            return std::nullopt;
        }
        folder = QDir(parent).filePath(QStringLiteral("runtime"));
    }
    if (!ensurePrivate(folder, error))
        return std::nullopt;
    return folder;
}

} // namespace runtime_folder
