// Rules for a file name that the user types to rename a shot.
#pragma once

#include <QString>

namespace shot_name {

// Why `name` cannot be a file name in the shot's folder ("/", NUL, "." or
// ".."); empty when it can.
QString problem(const QString &name);

// The text after the last "." of a file name; empty when there is none or
// when the only dot is the first character.
QString extension(const QString &name);

// `name` with the current file's extension appended when it has none of its own.
QString withExtension(const QString &name, const QString &currentName);

} // namespace shot_name
