// Rules for a file name that the user types to rename a shot.
#pragma once

#include <QString>

namespace shot_name {

// Why `name` cannot be a file name in the shot's folder ("/", NUL, "." or
// ".."); empty when it can.
QString problem(const QString &name);

// Why `name` is longer than the file system takes; empty when it is not.
// Checked on the name with its extension, as the file would get it.
QString lengthProblem(const QString &name);
// The same for a name the file system itself refused as too long.
QString tooLong();

// The text after the last "." of a file name; empty when there is none or
// when the only dot is the first character.
QString extension(const QString &name);

// `name` with the current file's extension appended unless it ends in an
// image type of its own: the text after the last dot of "Report v1.2" is no
// extension, and the file must still look like an image.
QString withExtension(const QString &name, const QString &currentName);

} // namespace shot_name
