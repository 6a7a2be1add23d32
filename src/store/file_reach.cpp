/*
 * Classifies a catalogued path as present, gone or unreachable. Absent volumes decide first, then
 * the listability of the parent folder, then, for a missing folder, the nearest existing ancestor
 * below a root. Listability answers are cached per folder string.
 */
#include "store/file_reach.h"

#include <QDir>
#include <QFileInfo>

FileReach::FileReach(QStringList roots, QStringList absentVolumes)
{
    for (const QString &root : roots) {
        if (!root.isEmpty())
            m_roots << QDir::cleanPath(root);
    }
    for (const QString &volume : absentVolumes)
        m_absentVolumes << QDir::cleanPath(volume);
}

bool FileReach::canList(const QString &folder)
{
    const auto known = m_listable.constFind(folder);
    if (known != m_listable.constEnd())
        return *known;
    const QFileInfo info(folder);
    const bool listable = info.isDir() && info.isReadable() && info.isExecutable();
    m_listable.insert(folder, listable);
    return listable;
}

FileReach::State FileReach::state(const QString &path)
{
    if (QFileInfo::exists(path))
        return State::present;
    for (const QString &volume : std::as_const(m_absentVolumes)) {
        // The added slash keeps "/media/usb" from matching "/media/usb2/x".
        if (path.startsWith(volume + QLatin1Char('/')))
            return State::unreachable;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (canList(folder))
        return State::gone;
    if (QFileInfo::exists(folder))
        return State::unreachable; // there, but not ours to read
    // The folder itself is missing: gone when it lies below a root that is
    // there and readable, out of reach otherwise (the root is not mounted).
    for (const QString &root : std::as_const(m_roots)) {
        if (!path.startsWith(root + QLatin1Char('/')))
            continue;
        QString ancestor = QFileInfo(folder).absolutePath();
        // Walks up to the nearest existing ancestor: for root /r and path /r/a/b/f.png with /r/a
        // missing, the loop stops at /r.
        while (ancestor.size() > root.size() && !QFileInfo::exists(ancestor))
            ancestor = QFileInfo(ancestor).absolutePath();
        // The ancestor must not lie above the root, and it must be listable for the file to count
        // as gone.
        if (ancestor.size() >= root.size() && canList(ancestor))
            return State::gone;
    }
    return State::unreachable;
}
