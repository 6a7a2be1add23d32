/*
 * Saves an edited shot as a new PNG beside the original without replacing any file. The marks are
 * flattened onto the image, then the image is encoded, written and synced to a hidden file. That
 * file is moved to the first free numbered name, such as "name redacted.png", then "name redacted
 * 2.png". The base name is shortened so the whole name fits maxNameBytes, and the hidden file is
 * removed if no name takes it.
 */
#include "inspector/editor_save.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/shot_file.h"
#include "gallery/quick_png.h"
#include "inspector/editor_model.h"
#include "inspector/flatten.h"
#include "platform/file_bytes.h"

namespace editor_save {
namespace {

// Far more than anyone saves of one shot; a folder full of copies fails the
// save rather than looping on.
constexpr int kMaxNumber = 100000;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A new hidden file in the folder holding the bytes, synced; its path, or
// nothing with no file left.
std::optional<QString> writeHidden(const QByteArray &bytes, const QString &folder)
{
    // Up to sixteen random names are tried; only a name clash retries, and any other open error
    // gives up.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Short and of fixed length, whatever the copy's own name.
        const QString hidden = folder + QStringLiteral("/.lumbrix-edit-")
            + QString::number(QRandomGenerator::global()->generate64() % 2176782336ULL, 36).rightJustified(6, u'0');
        // O_EXCL makes the open fail when the name exists, so an existing file is never opened or
        // truncated.
        const int fd = ::open(encoded(hidden).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        // The result is kept so the descriptor is closed in every case before a failed file is
        // removed.
        const bool ok = file_bytes::writeAll(fd, bytes) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !ok) {
            ::unlink(encoded(hidden).constData());
            return std::nullopt;
        }
        return hidden;
    }
    return std::nullopt;
}

} // namespace

QString copyName(const QString &base, const QString &suffix, int n)
{
    QString tail = QLatin1Char(' ') + suffix;
    if (n > 1)
        tail += QLatin1Char(' ') + QString::number(n);
    tail += QStringLiteral(".png");
    // The base gets the bytes the tail leaves. The tail " redacted 2.png" takes 15 bytes, and a
    // longer base is cut by prefixWithin.
    const qsizetype room = maxNameBytes - tail.toUtf8().size();
    QString kept = base;
    if (kept.toUtf8().size() > room)
        kept = file_bytes::prefixWithin(base, room);
    return kept + tail;
}

std::optional<QString> writeCopy(const QByteArray &bytes, const QString &folder, const QString &base,
                                 const QString &suffix)
{
    // An empty encode leaves nothing to write.
    if (bytes.isEmpty())
        return std::nullopt;
    const std::optional<QString> hidden = writeHidden(bytes, folder);
    if (!hidden)
        return std::nullopt;
    std::optional<QString> written;
    for (int n = 1; n <= kMaxNumber && !written; ++n) {
        const QString target = folder + QLatin1Char('/') + copyName(base, suffix, n);
        // Never replaces: the move fails when anything has the name.
        if (shot_file::renameWithoutReplacing(*hidden, target))
            written = target;
        else if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            break;
    }
    // Without this the hidden file would stay in the folder after a failed save.
    if (!written)
        ::unlink(encoded(*hidden).constData());
    return written;
}

Outcome save(const QImage &source, const QList<Annotation> &items, const QString &shotPath)
{
    const std::optional<QImage> rendered = flatten::render(source, items);
    if (!rendered)
        return Outcome{Outcome::Result::renderFailed, QString()};
    const QFileInfo shot(shotPath);
    const QByteArray png = quick_png::encode(*rendered);
    const std::optional<QString> path =
        writeCopy(png, shot.absolutePath(), shot.completeBaseName(), EditorModel::suffixFor(items));
    if (!path)
        return Outcome{Outcome::Result::writeFailed, QString()};
    return Outcome{Outcome::Result::saved, *path};
}

} // namespace editor_save
