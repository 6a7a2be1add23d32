// Lists the files of a folder the way scanning needs it: hidden entries (and
// everything in hidden folders) skipped, symbolic links to files included,
// linked folders not followed, unreadable folders skipped without a message.
#pragma once

#include <QString>

#include <functional>

namespace folder_listing {

// Calls `found(path, name)` for every file in `folder`, and below it when
// `recursive`. Paths are `folder` + "/" + the names below it.
void forEachFile(const QString &folder, bool recursive,
                 const std::function<void(const QString &path, const QString &name)> &found);

} // namespace folder_listing
