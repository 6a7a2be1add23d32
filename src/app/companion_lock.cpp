/*
 * Keeps the companion's lock as an open descriptor on a file locked with flock, held until the
 * object is destroyed and closes it. isHeld probes the same file with a non-blocking shared lock
 * that it drops at once.
 */
#include "app/companion_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString CompanionLock::filePath(const QString &runtimeFolder)
{
    return QDir(runtimeFolder).filePath(QStringLiteral("companion.lock"));
}

CompanionLock::~CompanionLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CompanionLock::tryAcquire(const QString &path, QString *error)
{
    if (m_fd >= 0)
        return true;
    // O_NOFOLLOW refuses a symbolic link at the lock path; mode 0600 applies only when the file is
    // created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Another holder makes this fail with `error` left untouched, which tells the caller that a
    // companion is already running rather than that something failed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The holder's process id, for a person looking at the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::write(fd, pid.constData(), size_t(pid.size()));
    m_fd = fd;
    return true;
}

bool CompanionLock::isHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK counts as held; a missing file or any other failure reads as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
