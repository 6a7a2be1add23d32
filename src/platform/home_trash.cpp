#include "platform/home_trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_bytes.h"

namespace home_trash {

namespace {

QString reason(int code)
{
    return QString::fromStdString(std::system_category().message(code));
}

// The name cut to `bytes` UTF-8 bytes on a character boundary, its extension kept.
QString shortened(const QString &name, int bytes)
{
    if (name.toUtf8().size() <= bytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    return file_bytes::prefixWithin(name.left(name.size() - extension.size()), bytes - extension.toUtf8().size())
        + extension;
}

// The n-th name tried for `base`: the name itself, then " 2" to " 9" before
// the extension, then a random tag, so that a name trashed many times costs
// a few tries, not one per earlier copy.
QString candidate(const QString &base, int attempt)
{
    if (attempt == 1)
        return base;
    const QString tag = attempt < 10 ? QString::number(attempt)
                                     : QString::number(QRandomGenerator::global()->generate(), 16);
    QString name = base;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    name.insert(dot > 0 ? dot : base.size(), QLatin1Char(' ') + tag);
    return name;
}

// A folder of the Trash, made private when it is new.
bool folder(const QString &path, struct stat *info)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::stat(name.constData(), info) == 0 && S_ISDIR(info->st_mode);
}

} // namespace

Batch::Batch()
    : m_trash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"))
    , m_deletionDate(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8())
{
    struct stat trash {};
    struct stat files {};
    struct stat info {};
    m_ready = QDir().mkpath(QFileInfo(m_trash).path()) && folder(m_trash, &trash)
        && folder(m_trash + QStringLiteral("/files"), &files) && folder(m_trash + QStringLiteral("/info"), &info)
        && files.st_dev == info.st_dev;
    m_device = files.st_dev;
}

Result Batch::move(const QString &path) const
{
    if (!m_ready)
        return {Result::elsewhere, {}};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray source = QFile::encodeName(absolute);
    struct stat file {};
    if (::lstat(source.constData(), &file) != 0)
        return {Result::failed, reason(errno)};
    // Moving between file systems would be a copy: that is the other Trashes' work.
    if (quint64(file.st_dev) != m_device)
        return {Result::elsewhere, {}};

    // Room for " NNNNNNNN" before the extension.
    const QString base = shortened(QFileInfo(absolute).fileName(), longestPlainName - 9);
    const QByteArray info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" + m_deletionDate + "\n";
    for (int attempt = 1; attempt <= 64; ++attempt) {
        const QString name = candidate(base, attempt);
        // The info file is created first, exclusively: it claims the name.
        const QByteArray infoPath = QFile::encodeName(m_trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {Result::failed, reason(errno)};
        const bool written = file_bytes::writeAll(fd, info);
        const int closed = ::close(fd);
        const QByteArray target = QFile::encodeName(m_trash + QStringLiteral("/files/") + name);
        if (!written || closed != 0
            || ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::unlink(infoPath.constData());
            if (error == EEXIST)
                continue;
            // A file system that cannot rename without replacing: Qt's way then.
            if (error == EINVAL)
                return {Result::elsewhere, {}};
            return {Result::failed, reason(error)};
        }
        return {Result::moved, {}};
    }
    return {Result::failed, reason(EEXIST)};
}

} // namespace home_trash
