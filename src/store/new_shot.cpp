/*
 * Builds a new shot's record by reading its file through shot_file, and tells a regular file, or a
 * link to one, from anything else with stat.
 */
#include "store/new_shot.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "core/shot_file.h"

namespace new_shot {

Shot describe(const QString &path, bool filed, TimeStamp added)
{
    Shot shot;
    shot.path = path;
    shot.name = QFileInfo(path).fileName();
    // The date, size, pixels and capture type all come from the file itself; only path, name,
    // added and filed come from the caller.
    shot.date = shot_file::created(path);
    shot.added = added;
    shot.bytes = shot_file::size(path);
    const QSize pixels = shot_file::dimensions(path);
    shot.width = pixels.width();
    shot.height = pixels.height();
    shot.captureType = shot_file::captureType(path);
    shot.filed = filed;
    return shot;
}

bool isRegularFile(const QString &path)
{
    // stat, not lstat: a link counts as what it leads to.
    struct stat status {};
    // A failing stat, such as a missing file or a link that leads nowhere, gives false rather than
    // an error.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace new_shot
