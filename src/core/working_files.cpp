#include "core/working_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>

namespace working_files {

namespace {

namespace fs = std::filesystem;

void removeIfAbandoned(const fs::directory_entry &entry, const QDateTime &writtenBefore, QStringList &removed)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
    if (!isWorkingFileName(name))
        return;
    std::error_code error;
    // symlink_status: a link named like ours is not ours.
    if (!fs::is_regular_file(entry.symlink_status(error)) || error)
        return;
    const QString path = QFile::decodeName(QByteArray::fromStdString(entry.path().native()));
    const QDateTime written = QFileInfo(path).lastModified();
    if (!written.isValid() || written >= writtenBefore)
        return;
    if (QFile::remove(path))
        removed.append(path);
}

void sweepFolder(const QString &folder, bool below, const QDateTime &writtenBefore, QStringList &removed)
{
    std::error_code error;
    const fs::path root(QFile::encodeName(folder).toStdString());
    if (!below) {
        for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            removeIfAbandoned(*it, writtenBefore, removed);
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
        removeIfAbandoned(*it, writtenBefore, removed);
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

QStringList sweep(const Folders &folders, const QDateTime &writtenBefore)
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
            sweepFolder(folder, true, writtenBefore, removed);
    }
    for (const QString &folder : folders.flat) {
        if (once(folder))
            sweepFolder(folder, false, writtenBefore, removed);
    }
    return removed;
}

} // namespace working_files
