// Where the desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails) keeps
// the thumbnails of a file, and their removal once the file leaves its path or
// holds text no other program should show. Safe on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace thumbnail_files {

// The folder of one size ("normal", "large", "x-large", "xx-large").
QString folder(const QString &size);
// The source's URI as the cache names it: file:// and the percent-encoded path.
QByteArray uri(const QString &path);
// Where the thumbnail of the source named `uri` lives in the folder of `size`.
QString pathOf(const QByteArray &uri, const QString &size);

// Deletes the thumbnails of `path` of every size, whoever wrote them: the file
// was moved, deleted or found to hold secrets.
void forget(const QString &path);
// The same for many files, the cache's folders looked for once.
void forget(const QStringList &paths);

} // namespace thumbnail_files
