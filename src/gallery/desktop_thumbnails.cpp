/*
 * Reads and writes thumbnails in the shared desktop cache, naming them through thumbnail_files.
 * read tries the xx-large folder and then x-large, decodes each PNG with its text chunks, and
 * returns the first one whose URI and modification time match the source, scaled down if needed.
 * write encodes the image with those chunks plus the source's size and dimensions. It then moves
 * the PNG into the xx-large folder by writing a temporary file and renaming it over the final
 * name.
 */
#include "gallery/desktop_thumbnails.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

#include "core/shot_file.h"
#include "core/thumbnail_files.h"
#include "gallery/quick_png.h"

namespace desktop_thumbnails {

namespace {

// Ours are 640 pixels: they go where thumbnails of up to 1024 live.
const QString writtenSize = QStringLiteral("xx-large");

QString modificationTime(const QFileInfo &info)
{
    // Whole seconds since the epoch in decimal; read compares this text byte for byte with the
    // stored Thumb::MTime.
    return QString::number(info.lastModified().toSecsSinceEpoch());
}

QImage fitted(QImage image, int maxPixel)
{
    // This only ever scales down: with maxPixel 300, a 512x256 image becomes 300x150, while a
    // 200x100 image comes back unchanged.
    if (image.isNull() || (image.width() <= maxPixel && image.height() <= maxPixel))
        return image;
    return image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString folder(const QString &size)
{
    return thumbnail_files::folder(size);
}

QByteArray uri(const QString &path)
{
    return thumbnail_files::uri(path);
}

QString thumbnailPath(const QString &path, const QString &size)
{
    return thumbnail_files::pathOf(uri(path), size);
}

QImage read(const QString &path, int maxPixel)
{
    const QFileInfo source(path);
    if (!source.exists())
        return {};
    const QByteArray sourceURI = uri(path);
    const QByteArray sourceTime = modificationTime(source).toLatin1();
    // Our own size is tried first, then the smaller x-large folder that other programs fill.
    for (const QString &size : {writtenSize, QStringLiteral("x-large")}) {
        // A missing thumbnail fails at the open: no separate look-up first.
        QFile file(thumbnail_files::pathOf(sourceURI, size));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        quick_png::Texts texts;
        const QImage image = quick_png::decode(file.readAll(), &texts);
        const auto text = [&texts](const char *key) {
            for (const auto &[name, value] : std::as_const(texts)) {
                if (name == key)
                    return value;
            }
            return QByteArray();
        };
        // An undecodable file, another source's URI or an older modification time sends the loop
        // on to the next size.
        if (image.isNull() || text("Thumb::URI") != sourceURI || text("Thumb::MTime") != sourceTime)
            continue;
        // A smaller thumbnail is whole only when the source itself is that small.
        const int side = std::max(image.width(), image.height());
        // For example, a 512-pixel x-large thumbnail of a 4000-pixel source is skipped when 640 is
        // asked, but it is used if the source is itself 512 wide. Missing width and height texts
        // parse as 0 and are skipped too.
        if (side < maxPixel && size != writtenSize
            && std::max(text("Thumb::Image::Width").toInt(), text("Thumb::Image::Height").toInt()) != side)
            continue;
        return fitted(image, maxPixel);
    }
    return {};
}

bool write(const QString &path, const QImage &thumbnail, QSize original)
{
    const QFileInfo source(path);
    if (thumbnail.isNull() || !source.exists())
        return false;
    const QString dir = folder(writtenSize);
    // mkpath also creates the thumbnails folder and any missing parents.
    if (!QDir().mkpath(dir))
        return false;
    // The standard wants the folders private too.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This is the parent "thumbnails" folder.
    QFile::setPermissions(QFileInfo(dir).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray sourceURI = uri(path);
    quick_png::Texts texts = {{"Thumb::URI", sourceURI},
                              {"Thumb::MTime", modificationTime(source).toLatin1()},
                              {"Thumb::Size", QByteArray::number(source.size())},
                              {"Software", "Lumbrix"}};
    // A default QSize is invalid and means "not given". An empty size read back just leaves out
    // the width and height chunks.
    if (!original.isValid())
        original = shot_file::dimensions(path);
    if (!original.isEmpty()) {
        texts.append({"Thumb::Image::Width", QByteArray::number(original.width())});
        texts.append({"Thumb::Image::Height", QByteArray::number(original.height())});
    }
    const QByteArray png = quick_png::encode(thumbnail, texts);
    if (png.isEmpty())
        return false;

    // A temporary file is created readable by its owner only; renaming it over
    // the final name is atomic.
    QTemporaryFile temporary(dir + QStringLiteral("/lumbrix-XXXXXX.png"));
    // On a short write or a failed flush the temporary file is still owned by QTemporaryFile and
    // goes away with it.
    if (!temporary.open() || temporary.write(png) != png.size() || !temporary.flush())
        return false;
    const QString target = thumbnail_files::pathOf(sourceURI, writtenSize);
    // rename replaces any thumbnail already at the target in one step.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The file now lives under the target name, so the destructor must not remove anything by the
    // temporary name.
    temporary.setAutoRemove(false);
    return true;
}

} // namespace desktop_thumbnails
