// The private folder where the two processes of one user meet: the
// companion's lock file and the main process's local socket. Never a folder
// other users can write to, where they could take the names first.
#pragma once

#include <QString>

#include <optional>

namespace runtime_folder {

// "$XDG_RUNTIME_DIR/lumbrix"; without a runtime directory, "lumbrix/runtime"
// in the user's cache folder. Created with mode 0700 when missing. Nothing,
// with the reason in `error`, when it cannot be made private.
std::optional<QString> path(QString *error);

// Makes `folder` (its parent must exist) a directory of this user with mode
// 0700: refuses a symbolic link, another owner, or anything that is not a
// directory; narrows the mode of a folder of ours that is wider.
bool ensurePrivate(const QString &folder, QString *error);

} // namespace runtime_folder
