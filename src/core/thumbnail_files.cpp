/*
 * Finds and deletes entries of the shared desktop thumbnail cache. A source path becomes the file
 * URI of its absolute path, and the MD5 hex of that URI plus ".png" names its thumbnail inside the
 * folder of each size under the cache root.
 */
#include "core/thumbnail_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace thumbnail_files {

QString folder(const QString &size)
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset, empty or relative XDG_CACHE_HOME falls back to ~/.cache, so a relative value such
    // as "cache" is ignored.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/thumbnails/") + size;
}

QByteArray uri(const QString &path)
{
    // Making the path absolute first gives a relative path and its absolute form the same URI, and
    // so the same thumbnail name.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString pathOf(const QByteArray &uri, const QString &size)
{
    const QByteArray digest = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    return folder(size) + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".png");
}

void forget(const QStringList &paths)
{
    // A library of thousands of shots seldom has their thumbnails in every
    // size: only the folders there are tried, with one call a file each.
    QList<QByteArray> folders;
    for (const char *size : {"normal", "large", "x-large", "xx-large"}) {
        const QString at = folder(QString::fromLatin1(size));
        if (QFileInfo(at).isDir())
            folders.append(QFile::encodeName(at + QLatin1Char('/')));
    }
    // With no size folder present there is nothing to delete, and no path is hashed.
    if (folders.isEmpty())
        return;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QByteArray name =
            QCryptographicHash::hash(uri(path), QCryptographicHash::Md5).toHex() + QByteArrayLiteral(".png");
        for (const QByteArray &at : folders)
            ::unlink((at + name).constData());
    }
}

void forget(const QString &path)
{
    if (path.isEmpty())
        return;
    const QByteArray source = uri(path);
    // Every size is tried, whether or not its folder exists; a missing file just makes the remove
    // fail.
    for (const char *size : {"normal", "large", "x-large", "xx-large"})
        QFile::remove(pathOf(source, QString::fromLatin1(size)));
}

} // namespace thumbnail_files
