// PNG files written for speed rather than size, for images written once and
// read back often: no search for the best filter of each row, zlib's fastest
// level; read back without the zlib checksum, which repeats what the chunks'
// own checksums already catch and costs a third of the read. Safe on any
// thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

namespace quick_png {

// Keys and values of the file's text chunks, in Latin-1.
using Texts = QList<QPair<QByteArray, QByteArray>>;

// The PNG file of `image` with `texts`; empty when it cannot be encoded.
QByteArray encode(const QImage &image, const Texts &texts = {});

// The image of a PNG file, RGB32 or ARGB32, and its text chunks (before and
// after the pixels); null when the file is damaged, not a PNG, or has more
// pixels than a shot may have decoded.
QImage decode(const QByteArray &file, Texts *texts = nullptr);

} // namespace quick_png
