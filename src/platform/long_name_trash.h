// The home Trash for files whose names are too long for QFile::moveToTrash: its info
// file (the name + ".trashinfo") passes the 255 bytes a name may have, and Qt then
// retries other names for ever. Such a file goes in under a shortened name; its info
// file records the original path, so that restoring it gives the full name back.
#pragma once

#include <QString>

namespace long_name_trash {

// Longest file name, in bytes, whose info file still fits.
inline constexpr int longestPlainName = 255 - 10;

bool needed(const QString &path);

// Moves the file into the Trash of $XDG_DATA_HOME when both lie on one file system.
// Returns an empty text on success, else why the file stayed.
QString moveToTrash(const QString &path);

} // namespace long_name_trash
