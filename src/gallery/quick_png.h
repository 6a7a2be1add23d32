// PNG files written for speed rather than size, for images written once and
// read back often: no search for the best filter of each row, zlib's fastest
// level. Safe on any thread.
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

} // namespace quick_png
