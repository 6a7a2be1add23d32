#include "core/working_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>

#include <sys/stat.h>

namespace working_files {

namespace {

namespace fs = std::filesystem;

void removeIfAbandoned(const fs::directory_entry &entry, const QDateTime &changedBefore, QStringList &removed)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
    if (!isWorkingFileName(name))
        return;
    // lstat: a link named like ours is not ours.
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // The change time, not the modification time: a writer gives its hidden
    // file an old modification time (a copy keeps its source's, an import the
    // vault's date) while it is still at work on it, but every write, rename
    // or time change sets the change time to now.
    const QDateTime changed = QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000);
    if (changed >= changedBefore)
        return;
    const QString path = QFile::decodeName(QByteArray::fromStdString(entry.path().native()));
    if (QFile::remove(path))
        removed.append(path);
}

void sweepFolder(const QString &folder, bool below, const QDateTime &changedBefore, QStringList &removed)
{
    std::error_code error;
    const fs::path root(QFile::encodeName(folder).toStdString());
    if (!below) {
        for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            removeIfAbandoned(*it, changedBefore, removed);
        return;
    }
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // Hidden folders hold no shots; linked folders lead out of the tree.
            if (name.empty() || name.front() == '.' || it->is_symlink(typeError))
                it.disable_recursion_pending();
            continue;
        }
        removeIfAbandoned(*it, changedBefore, removed);
    }
}

} // namespace

const QStringList &prefixes()
{
    static const QStringList names{
        QStringLiteral(".lumbrix-copy-"),  QStringLiteral(".lumbrix-edit-"), QStringLiteral(".lumbrix-export-"),
        QStringLiteral(".lumbrix-shrink-"), QStringLiteral(".lumbrix-sync-"),
    };
    return names;
}

bool isWorkingFileName(const QString &name)
{
    for (const QString &prefix : prefixes()) {
        if (name.startsWith(prefix) && name.size() > prefix.size())
            return true;
    }
    return false;
}

QStringList sweep(const Folders &folders, const QDateTime &changedBefore)
{
    QStringList removed;
    QSet<QString> seen;
    auto once = [&](const QString &folder) {
        const QString clean = QFileInfo(folder).absoluteFilePath();
        if (folder.isEmpty() || seen.contains(clean))
            return false;
        seen.insert(clean);
        return true;
    };
    for (const QString &folder : folders.trees) {
        if (once(folder))
            sweepFolder(folder, true, changedBefore, removed);
    }
    for (const QString &folder : folders.flat) {
        if (once(folder))
            sweepFolder(folder, false, changedBefore, removed);
    }
    return removed;
}

} // namespace working_files
