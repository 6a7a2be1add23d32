// The thumbnail cache that file managers share ($XDG_CACHE_HOME/thumbnails):
// a thumbnail made once is read back on the next visit, by this program or any
// other. Files are PNGs named by the MD5 of the source's URI and carry the
// source's URI and modification time; a thumbnail whose source changed since is
// stale. Safe on any thread.
#pragma once

#include <QImage>
#include <QString>

namespace desktop_thumbnails {

// The folder of one size ("x-large" holds up to 512 pixels, "xx-large" up to 1024).
QString folder(const QString &size);
// The source's URI as the cache names it: file:// and the percent-encoded path.
QByteArray uri(const QString &path);
// Where the thumbnail of `path` lives in the folder of `size`.
QString thumbnailPath(const QString &path, const QString &size);

// A fresh thumbnail of `path` from the cache, scaled down to at most `maxPixel`
// on its longer side; null when there is none or it no longer matches the file.
QImage read(const QString &path, int maxPixel);
// Writes `thumbnail` of `path` into the cache, readable by its owner only, so
// that no reader ever sees half a file. `original` is the source's size, read
// from the file when not given. False when it could not be written.
bool write(const QString &path, const QImage &thumbnail, QSize original = {});

} // namespace desktop_thumbnails
