#include "core/sync_folder.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace sync_folder {

namespace {

// A folder as the kernel finds it: the part that exists with links and ".."
// resolved in the order they come (as a path is walked, not as its text
// reads: "link/.." is the folder above where the link leads), and the names
// below it that do not exist yet.
struct Located {
    QString existing;
    QStringList rest;
};

Located located(const QString &path)
{
    // Not cleaned first (QFileInfo's absolute path is): cleaning "link/../x" as
    // text would drop the link.
    QString existing = path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList rest;
    while (true) {
        char real[PATH_MAX];
        if (::realpath(QFile::encodeName(existing).constData(), real))
            return {QFile::decodeName(real), rest};
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || existing == QLatin1String("/"))
            return {QStringLiteral("/"), rest};
        // Below a folder that does not exist there are no links, so the
        // names left over may be cleaned as text.
        const QString name = existing.mid(slash + 1);
        if (name == QLatin1String(".."))
            rest.prepend(name);
        else if (!name.isEmpty() && name != QLatin1String(".")) {
            if (!rest.isEmpty() && rest.front() == QLatin1String(".."))
                rest.removeFirst();
            else
                rest.prepend(name);
        }
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<Identity> identity(const QString &existing)
{
    struct stat info {};
    if (::stat(QFile::encodeName(existing).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

} // namespace

QString resolved(const QString &path)
{
    const Located folder = located(path);
    if (folder.rest.isEmpty())
        return folder.existing;
    return QDir::cleanPath(folder.existing + QLatin1Char('/') + folder.rest.join(QLatin1Char('/')));
}

bool isOrHolds(const QString &outer, const QString &inner)
{
    // By device and inode, not by path: a link or a bind mount gives one
    // folder several paths, and only the kernel knows them all.
    const Located out = located(outer);
    const Located in = located(inner);
    const std::optional<Identity> root = identity(out.existing);
    if (!root)
        return false;
    // The inner folder and each folder above it, up to "/": where one of them
    // is the outer folder's existing part, the names below must begin with
    // the outer folder's missing ones.
    QStringList below = in.rest;
    QString folder = in.existing;
    while (true) {
        const std::optional<Identity> here = identity(folder);
        if (here && here->device == root->device && here->inode == root->inode
            && below.mid(0, out.rest.size()) == out.rest)
            return true;
        if (folder == QLatin1String("/"))
            return false;
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        below.prepend(folder.mid(slash + 1));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
}

std::optional<QString> overlap(const QString &sync, const QString &library, const QStringList &watched)
{
    if (sync.isEmpty())
        return std::nullopt;
    if (!library.isEmpty()) {
        if (isOrHolds(sync, library))
            return QStringLiteral("The sync folder cannot be the library folder or hold it: the library's images "
                                  "would be shared unencrypted. Choose a folder outside the library.");
        if (isOrHolds(library, sync))
            return QStringLiteral("The sync folder cannot lie inside the library: its sealed files would be "
                                  "mixed with the library's images. Choose a folder outside the library.");
    }
    for (const QString &folder : watched) {
        if (folder.isEmpty())
            continue;
        if (isOrHolds(sync, folder))
            return QStringLiteral("The sync folder cannot be a watched folder or hold one: its screenshots would "
                                  "be shared unencrypted. Choose a folder apart from the watched folders.");
        if (isOrHolds(folder, sync))
            return QStringLiteral("The sync folder cannot lie inside a watched folder: its sealed files would be "
                                  "mixed with the screenshots. Choose a folder apart from the watched folders.");
    }
    return std::nullopt;
}

} // namespace sync_folder
