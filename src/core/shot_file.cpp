#include "core/shot_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/heif_image.h"

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The file at `path` opened for reading when it is a regular file, else
// nothing. Opened without blocking, then checked: a named pipe or a device
// where an image was expected would hold the opening thread for ever.
std::unique_ptr<QFile> openRegular(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool isHeifFile(const QString &path)
{
    const std::unique_ptr<QFile> file = openRegular(path);
    return file && heif_codec::isHeif(file->read(32));
}

bool withinLimits(const QSize &size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= shot_file::maxDecodedSide
        && size.height() <= shot_file::maxDecodedSide
        && qint64(size.width()) * size.height() <= shot_file::maxDecodedPixels;
}

// A reader that trusts the content, not the name: a JPEG named .png still
// decodes, and a text file named .png does not.
void prepare(QImageReader &reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
}

QSize fitted(const QSize &size, int maxPixel)
{
    if (std::max(size.width(), size.height()) <= maxPixel)
        return size;
    QSize scaled = size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio);
    return scaled.expandedTo(QSize(1, 1));
}

// Taken: anything at the path, a dangling symbolic link included. A path that
// cannot be examined for another reason is given back as free; writing to it
// then fails rather than replacing anything.
bool taken(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

struct SplitName {
    QString folder; // with its trailing slash, or empty
    QString base;
    QString extension; // with its dot, or empty
};

SplitName split(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    SplitName parts;
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1) {
        parts.base = name.left(dot);
        parts.extension = name.mid(dot);
    } else {
        parts.base = name;
    }
    return parts;
}

constexpr int kMaxAttempts = 64;

// The capture-type mark goes with the copy; other attributes are not ours.
void copyCaptureMark(int in, int out)
{
    char value[32] = {};
    const ssize_t n = ::fgetxattr(in, shot_file::captureTypeAttribute, value, sizeof value);
    if (n > 0)
        ::fsetxattr(out, shot_file::captureTypeAttribute, value, size_t(n), 0);
}

// Copies `from` into a new hidden file in the folder of `to`: bytes,
// permission bits, modification time and capture-type mark, synced to disk.
// The hidden file's path, or nothing (and no file left) on failure.
std::optional<QString> copyToHidden(const QString &from, const QString &to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return std::nullopt;
    }
    const QString folder = to.left(to.lastIndexOf(QLatin1Char('/')) + 1);
    QString hidden;
    int out = -1;
    for (int attempt = 0; attempt < kMaxAttempts && out < 0; ++attempt) {
        hidden = folder + QStringLiteral(".lumbrix-copy-")
            + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
        out = ::open(encoded(hidden).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        ::close(in);
        return std::nullopt;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            written += w;
        }
        if (!ok)
            break;
    }
    if (ok) {
        copyCaptureMark(in, out);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        ok = ::fsync(out) == 0;
    }
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(encoded(hidden).constData());
        return std::nullopt;
    }
    return hidden;
}

enum class MoveOutcome { moved, exists, unsupported, otherDevice, failed };

MoveOutcome renameExclusive(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    switch (errno) {
    case EEXIST:
        return MoveOutcome::exists;
    case EINVAL:
    case ENOSYS:
        return MoveOutcome::unsupported;
    case EXDEV:
        return MoveOutcome::otherDevice;
    default:
        return MoveOutcome::failed;
    }
}

// For file systems without RENAME_NOREPLACE: link() refuses an existing name.
MoveOutcome linkThenUnlink(const QString &from, const QString &to)
{
    if (::link(encoded(from).constData(), encoded(to).constData()) != 0) {
        switch (errno) {
        case EEXIST:
            return MoveOutcome::exists;
        case EXDEV:
            return MoveOutcome::otherDevice;
        case EPERM:
        case EOPNOTSUPP:
        case EMLINK:
            return MoveOutcome::otherDevice; // no hard links here: copy instead
        default:
            return MoveOutcome::failed;
        }
    }
    ::unlink(encoded(from).constData());
    return MoveOutcome::moved;
}

// Gives a complete hidden file of ours its name: without replacing anything,
// and on a file system that offers neither a no-replace rename nor hard links,
// by renaming it over a name first taken exclusively.
MoveOutcome placeHidden(const QString &hidden, const QString &to)
{
    MoveOutcome outcome = renameExclusive(hidden, to);
    if (outcome == MoveOutcome::unsupported)
        outcome = linkThenUnlink(hidden, to);
    if (outcome != MoveOutcome::otherDevice)
        return outcome;
    const int reserved = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reserved < 0)
        return errno == EEXIST ? MoveOutcome::exists : MoveOutcome::failed;
    ::close(reserved);
    if (::rename(encoded(hidden).constData(), encoded(to).constData()) != 0) {
        ::unlink(encoded(to).constData());
        return MoveOutcome::failed;
    }
    return MoveOutcome::moved;
}

// Makes the new name durable before anything relies on it (the source's removal).
void syncFolderOf(const QString &path)
{
    const int folder = ::open(encoded(path.left(path.lastIndexOf(QLatin1Char('/')) + 1)).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Copies `from` to `to` or the next free name beside it. A crash leaves at
// most a hidden partial file, never a short file under a real name.
std::optional<QString> copyIntoPlace(const QString &from, const QString &to)
{
    const std::optional<QString> hidden = copyToHidden(from, to);
    if (!hidden)
        return std::nullopt;
    QString target = to;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        switch (placeHidden(*hidden, target)) {
        case MoveOutcome::moved:
            syncFolderOf(target);
            return target;
        case MoveOutcome::exists:
            target = shot_file::uniqueURL(to);
            continue;
        default:
            attempt = kMaxAttempts;
            break;
        }
    }
    ::unlink(encoded(*hidden).constData());
    return std::nullopt;
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

namespace shot_file {

const QSet<QString> &imageTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
        QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("webp"),
    };
    return types;
}

bool hasImageExtension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && imageTypes().contains(name.mid(dot + 1).toLower());
}

TimeStamp created(const QString &path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, encoded(path).constData(), 0, STATX_BTIME | STATX_MTIME, &st) != 0)
        return nowTimeStamp();
    // A copy is born when it is copied but keeps the original's modification
    // time: the earlier of the two is when the shot was taken.
    std::optional<TimeStamp> earliest;
    if (st.stx_mask & STATX_BTIME)
        earliest = TimeStamp(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec / 1e9;
    if (st.stx_mask & STATX_MTIME) {
        const TimeStamp modified = TimeStamp(st.stx_mtime.tv_sec) + st.stx_mtime.tv_nsec / 1e9;
        earliest = earliest ? std::min(*earliest, modified) : modified;
    }
    return earliest.value_or(nowTimeStamp());
}

QSize dimensions(const QString &path)
{
    if (isHeifFile(path)) {
        const QSize size = heif_codec::storedSize(path);
        return size.isValid() ? size : QSize(0, 0);
    }
    const std::unique_ptr<QFile> file = openRegular(path);
    if (!file)
        return QSize(0, 0);
    QImageReader reader(file.get());
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return QSize(0, 0);
    return size;
}

qint64 size(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

std::optional<Stamp> stamp(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<Version> version(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return Version{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                   qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

QString captureType(const QString &path)
{
    char value[32] = {};
    const ssize_t n = ::getxattr(encoded(path).constData(), captureTypeAttribute, value, sizeof value - 1);
    if (n <= 0)
        return {};
    const QString text = QString::fromUtf8(value, n);
    if (text == QLatin1String("selection") || text == QLatin1String("window") || text == QLatin1String("display"))
        return text;
    return {};
}

bool markCaptureType(const QString &path, const QString &type)
{
    const QByteArray value = type.toUtf8();
    return ::setxattr(encoded(path).constData(), captureTypeAttribute, value.constData(), size_t(value.size()), 0)
        == 0;
}

bool isScreenCapture(const QString &path)
{
    if (!captureType(path).isEmpty())
        return true;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const char *prefix : {"Screenshot", "Screen Shot", "CleanShot", "Simulator Screenshot"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

namespace {

// An animated PNG announces its frames in an "acTL" chunk before the image
// data; Qt reads such a file as its first frame alone.
bool isAnimatedPNG(QFile &file)
{
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return false;
    // A few chunks come before the image data; a file that wanders is not one.
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return false;
        const quint32 length = (quint32(uchar(header[0])) << 24) | (quint32(uchar(header[1])) << 16)
            | (quint32(uchar(header[2])) << 8) | quint32(uchar(header[3]));
        const QByteArray type = header.mid(4, 4);
        if (type == "acTL")
            return true;
        if (type == "IDAT" || type == "IEND" || !file.seek(file.pos() + qint64(length) + 4))
            return false;
    }
    return false;
}

} // namespace

bool hasSeveralFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (isAnimatedPNG(file))
        return true;
    file.seek(0);
    QImageReader reader(&file);
    return reader.imageCount() > 1;
}

QImage decode(const QString &path)
{
    if (isHeifFile(path))
        return heif_codec::decode(path, maxDecodedPixels, maxDecodedSide);
    const std::unique_ptr<QFile> file = openRegular(path);
    if (!file)
        return {};
    QImageReader reader(file.get());
    prepare(reader);
    if (!withinLimits(reader.size()))
        return {};
    return reader.read();
}

namespace {

enum class ScaleRoute { exact, quickest };

QImage scaledDecode(const QString &path, int maxPixel, ScaleRoute route, QSize *original)
{
    if (maxPixel <= 0)
        return {};
    if (isHeifFile(path)) {
        const QImage full = heif_codec::decode(path, maxDecodedPixels, maxDecodedSide);
        if (full.isNull())
            return {};
        if (original)
            *original = full.size();
        const QSize target = fitted(full.size(), maxPixel);
        return target == full.size() ? full : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const std::unique_ptr<QFile> file = openRegular(path);
    if (!file)
        return {};
    QImageReader reader(file.get());
    prepare(reader);
    const QSize stored = reader.size();
    if (!withinLimits(stored))
        return {};
    if (original)
        *original = stored;
    const QSize target = fitted(stored, maxPixel);
    if (target == stored)
        return reader.read();
    // Qt's PNG reader scales row by row while it decodes, which takes longer
    // than decoding the whole image and scaling it afterwards; the JPEG reader
    // scales inside the decoder, quicker than either.
    if (route == ScaleRoute::quickest && reader.format() == "png") {
        QImage full = reader.read();
        if (full.isNull())
            return {};
        // A palette or a bitmap is smoothed as the colours it stands for:
        // scaled as it is, it is not smoothed at all.
        if (full.format() == QImage::Format_Indexed8 || full.format() == QImage::Format_Mono
            || full.format() == QImage::Format_MonoLSB)
            full.convertTo(full.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return full.scaled(fitted(full.size(), maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The scaled size applies to the stored image; the orientation is applied
    // after it, so a rotated photo still comes out upright.
    reader.setScaledSize(target);
    return reader.read();
}

} // namespace

QImage thumbnail(const QString &path, int maxPixel)
{
    return scaledDecode(path, maxPixel, ScaleRoute::exact, nullptr);
}

QImage displayThumbnail(const QString &path, int maxPixel, QSize *original)
{
    return scaledDecode(path, maxPixel, ScaleRoute::quickest, original);
}

QString uniqueURL(const QString &path)
{
    if (!taken(path))
        return path;
    const SplitName parts = split(path);
    for (qint64 n = 2;; ++n) {
        const QString candidate = parts.folder + parts.base + QLatin1Char(' ') + QString::number(n) + parts.extension;
        if (!taken(candidate))
            return candidate;
    }
}

bool renameWithoutReplacing(const QString &from, const QString &to)
{
    MoveOutcome outcome = renameExclusive(from, to);
    if (outcome == MoveOutcome::unsupported)
        outcome = linkThenUnlink(from, to);
    return outcome == MoveOutcome::moved;
}

std::optional<QString> moveWithoutReplacing(const QString &from, const QString &to)
{
    if (samePath(from, to))
        return taken(from) ? std::optional<QString>(to) : std::nullopt;
    QString target = to;
    bool renameWorks = true;
    bool linkWorks = true;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        MoveOutcome outcome = MoveOutcome::unsupported;
        if (renameWorks) {
            outcome = renameExclusive(from, target);
            if (outcome == MoveOutcome::unsupported)
                renameWorks = false;
        }
        if (outcome == MoveOutcome::unsupported && linkWorks) {
            outcome = linkThenUnlink(from, target);
            if (outcome == MoveOutcome::otherDevice)
                linkWorks = false;
        }
        if (outcome == MoveOutcome::otherDevice || (outcome == MoveOutcome::unsupported && !linkWorks)) {
            const std::optional<QString> copied = copyIntoPlace(from, target);
            if (!copied)
                return std::nullopt;
            if (::unlink(encoded(from).constData()) != 0) {
                // The source stays: undo the copy so that the file exists once.
                ::unlink(encoded(*copied).constData());
                return std::nullopt;
            }
            return copied;
        }
        switch (outcome) {
        case MoveOutcome::moved:
            return target;
        case MoveOutcome::exists:
            target = uniqueURL(to);
            continue;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> copyWithoutReplacing(const QString &from, const QString &to)
{
    return copyIntoPlace(from, to);
}

} // namespace shot_file
