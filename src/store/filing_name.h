// The descriptive file name a shot gets when it is filed into the library:
// "<application> — <title> — <date>.<extension>", cleaned so that recognised
// text can never make it a path, a hidden file or an over-long name.
#pragma once

#include <QString>

namespace filing_name {

// Longest file name Linux file systems take, in bytes of UTF-8.
inline constexpr int maxNameBytes = 255;
// Room kept for the " 999" a free-name search may append.
inline constexpr int counterBytes = 4;
// Titles of this many user-perceived characters or more are cut to one less.
inline constexpr int titleLimit = 45;

// One part of the name from outside text: the nine characters that file
// systems or file managers refuse become spaces, control characters go, the
// result is trimmed and loses leading dots.
QString cleanPart(const QString &text);
// The title part: cleaned, and cut to one less than `titleLimit` when longer.
QString cleanTitle(const QString &title);

// The library name from the current file name and path, the capture date
// already formatted "yyyy-MM-dd", the title guessed from the recognised text
// and the title of the shot's application group (empty when unknown). Both
// parts empty: the current name unchanged.
QString build(const QString &currentName, const QString &currentPath, const QString &dateText,
              const QString &title, const QString &groupTitle);

} // namespace filing_name
