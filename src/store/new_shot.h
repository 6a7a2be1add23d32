// What a shot about to be catalogued takes from its file: the record of an
// imported or captured file before its row exists.
#pragma once

#include <QString>

#include "core/shot.h"

namespace new_shot {

// The file's name, dates, size, pixels and kind; `added` is the moment it
// joins the catalogue. Reads the file's header: safe on any thread.
Shot describe(const QString &path, bool filed, TimeStamp added);

// A regular file, or a link to one: what a drop or an import may catalogue.
// A folder, a named pipe, a device or a socket is none, whatever its name.
bool isRegularFile(const QString &path);

} // namespace new_shot
