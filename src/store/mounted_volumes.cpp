/*
 * Reports the mount points that a set of folders depends on but that are not mounted now. absent()
 * reads, through a replaceable reader, the mounted points (mountinfo's fifth field) and the
 * configured ones (fstab's second field), and keeps those that lie above or below each root. A
 * device change along a root's ancestry also counts as a mounted point. Points once seen mounted
 * stay in m_seen across calls, so a volume that later leaves the mount table is still reported.
 */
#include "store/mounted_volumes.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Both tables write a space, tab, newline or backslash in a path as a
// backslash and three octal digits.
QString unescaped(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three more bytes after it: "a\040b" reads 040 as octal 32, a space,
        // and the index skips the three digits.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code >= 0 && code < 256) {
                bytes.append(char(code));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return QFile::decodeName(bytes);
}

// The `column`th whitespace-separated field of every line that has one;
// comment lines skipped.
QStringList column(const QString &file, int index)
{
    QFile table(file);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // simplified() folds tabs and runs of spaces into single spaces, so the split yields the
        // fields; only absolute paths are kept, which skips entries whose point is not a path.
        const QList<QByteArray> fields = trimmed.simplified().split(' ');
        if (fields.size() > index && fields[index].startsWith('/'))
            points << QDir::cleanPath(unescaped(fields[index]));
    }
    return points;
}

bool dependsOn(const QString &root, const QString &mountPoint)
{
    // The root file system is never reported, since every path would depend on it.
    if (mountPoint == QLatin1String("/"))
        return false;
    // Either path holds the other: a volume at /mnt holds root /mnt/a, and one at /mnt/a/b lies
    // under it.
    return root == mountPoint || root.startsWith(mountPoint + QLatin1Char('/'))
        || mountPoint.startsWith(root + QLatin1Char('/'));
}

// A folder on another device than the folder above it is a mount point.
bool isOwnDevice(const QString &folder)
{
    struct stat self {};
    struct stat parent {};
    return ::stat(QFile::encodeName(folder).constData(), &self) == 0
        && ::stat(QFile::encodeName(folder + QStringLiteral("/..")).constData(), &parent) == 0
        && self.st_dev != parent.st_dev;
}

} // namespace

MountedVolumes::MountedVolumes(TableReader read)
    : m_read(read ? std::move(read) : TableReader(&MountedVolumes::systemTable))
{
}

MountedVolumes::Table MountedVolumes::systemTable()
{
    return {column(QStringLiteral("/proc/self/mountinfo"), 4), column(QStringLiteral("/etc/fstab"), 1)};
}

QStringList MountedVolumes::absent(const QStringList &roots)
{
    const Table table = m_read();
    QSet<QString> mountedNow(table.mounted.cbegin(), table.mounted.cend());
    QSet<QString> candidates;
    for (const QString &given : roots) {
        if (given.isEmpty())
            continue;
        const QString root = QDir::cleanPath(given);
        for (const QString &point : table.mounted) {
            if (dependsOn(root, point))
                m_seen.insert(point);
        }
        // Where the mount table cannot be read, the devices still tell.
        for (QString folder = root; folder.size() > 1; folder = QDir::cleanPath(folder + QStringLiteral("/.."))) {
            if (isOwnDevice(folder)) {
                m_seen.insert(folder);
                mountedNow.insert(folder);
            }
        }
        for (const QString &point : table.configured) {
            if (dependsOn(root, point))
                candidates.insert(point);
        }
        for (const QString &point : std::as_const(m_seen)) {
            if (dependsOn(root, point))
                candidates.insert(point);
        }
    }
    QStringList result;
    // A point is absent when neither the table nor the device check found it mounted during this
    // call.
    for (const QString &point : std::as_const(candidates)) {
        if (!mountedNow.contains(point))
            result << point;
    }
    result.sort();
    return result;
}
