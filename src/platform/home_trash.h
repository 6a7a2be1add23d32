// The Trash of $XDG_DATA_HOME written directly, for the files on its own file
// system: an info file and one rename each, the folders made and looked up once
// for a whole batch (QFile::moveToTrash reads the mount table and resolves the
// Trash again for every file, far too slow for thousands of shots).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace home_trash {

// Longest file name, in bytes, whose info file (the name + ".trashinfo") still
// fits the 255 bytes a name may have; longer names go in shortened.
inline constexpr int longestPlainName = 255 - 10;

struct Result {
    enum Kind {
        moved,
        // Not for this Trash: the file lies on another file system, or the
        // Trash's folders could not be made. Nothing was touched.
        elsewhere,
        failed,
    };
    Kind kind = moved;
    // Why the file stayed, when it failed.
    QString reason;
};

class Batch {
public:
    // Makes the Trash's folders when missing and reads their file system.
    Batch();

    // Moves the file (a link itself, not what it points to) into the Trash
    // under its own name, or one made unique; the info file records the
    // original path, so that restoring it gives the full name back.
    Result move(const QString &path) const;

    // The Trash's folders exist and are folders.
    bool ready() const { return m_ready; }

private:
    QString m_trash;
    // One deletion date for the batch: the local time zone is looked up again
    // for each reading of the clock.
    QByteArray m_deletionDate;
    quint64 m_device = 0;
    bool m_ready = false;
};

} // namespace home_trash
