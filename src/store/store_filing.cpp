// Filing: screenshots move out of the watched folders into the dated library
// folders, under a descriptive name, and their rows follow them.
#include "store/store.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "core/content_group.h"
#include "core/database.h"
#include "core/folder_watcher.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "store/filing_name.h"

QString Store::libraryName(const Shot &shot) const
{
    if (!m_settings->renameOnFile())
        return shot.name;
    const ContentGroup group = ContentGroup::forShot(shot);
    const QString groupTitle = group.kind == ContentGroup::Kind::unknown ? QString() : group.title;
    const QString date = dateTimeOf(shot.date).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return filing_name::build(shot.name, shot.path, date, shot.titleGuess(), groupTitle);
}

void Store::fileAll(bool /*inbox*/)
{
    QList<Shot> unfiled;
    for (const Shot &shot : m_library->shots()) {
        if (!shot.filed)
            unfiled << shot;
    }
    if (!unfiled.isEmpty())
        file(unfiled);
}

void Store::file(const QList<Shot> &shots)
{
    int filed = 0;
    for (const Shot &shot : shots) {
        if (shot.filed)
            continue;
        const QString destination = m_settings->libraryLocation(dateTimeOf(shot.date), libraryName(shot));
        const QString what = isProtected(shot) ? QStringLiteral("sensitive screenshot") : shot.name;
        auto fail = [&](const QString &reason) {
            setStatus(QStringLiteral("Could not file ") + what + QStringLiteral(": ") + reason);
        };
        const QString folder = QFileInfo(destination).absolutePath();
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("The folder “%1” could not be created.").arg(folder));
            continue;
        }
        FolderWatcher::noteOwnChange(shot.path);
        FolderWatcher::noteOwnChange(destination);
        errno = 0;
        const std::optional<QString> moved = shot_file::moveWithoutReplacing(shot.path, destination);
        if (!moved) {
            const int code = errno ? errno : (QFileInfo::exists(shot.path) ? EIO : ENOENT);
            fail(QString::fromLocal8Bit(std::strerror(code)));
            continue;
        }
        const QString target = *moved;
        FolderWatcher::noteOwnChange(target);
        if (!m_db->setPath(shot.id, target, true)) {
            // The row must keep pointing at the file: put it back.
            FolderWatcher::noteOwnChange(target);
            FolderWatcher::noteOwnChange(shot.path);
            shot_file::moveWithoutReplacing(target, shot.path);
            fail(QStringLiteral("The catalogue could not be updated."));
            continue;
        }
        ++filed;
    }
    if (filed == 0)
        return;
    reload();
    restartWatching();
    setStatus(filed == 1 ? QStringLiteral("Filed 1 shot into the library")
                         : QStringLiteral("Filed %1 shots into the library").arg(filed));
}
