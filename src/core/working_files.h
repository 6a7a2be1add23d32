// The hidden files the program writes while it works: a copy, an edit, an
// export, a shrunk image or a sealed sync file is written under a hidden name
// and takes its real name only once it is whole. A process that is killed
// leaves its hidden files behind; this finds and removes them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace working_files {

// The names the program's own hidden working files begin with; nothing else
// is ever removed.
const QStringList &prefixes();
bool isWorkingFileName(const QString &name);

struct Folders {
    QStringList flat;  // only the folder's own entries (watched folders, the sync folder)
    QStringList trees; // the folder and every folder below it that is not hidden (the library)
};

// Removes the regular files of ours in those folders last changed (written,
// renamed or given a time: the change time, which no writer can set back)
// before `changedBefore`; links and folders are left alone. Returns what it
// removed. Blocks: the listing of a tree grows with the library.
QStringList sweep(const Folders &folders, const QDateTime &changedBefore);

// A working file is written, or renamed into place, within moments of its last
// change while a run lasts; one untouched for this long belongs to no run.
constexpr qint64 abandonedAfterSeconds = 6 * 3600;

} // namespace working_files
