// HEIC and other HEIF images through libheif: reading the primary image with
// its rotation and mirroring applied, and writing an image as HEIC.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace heif_codec {

// True when the first bytes of a file (at least 12) are a HEIF container that
// libheif can read.
bool isHeif(const QByteArray &head);

// The primary image's stored size, before its transformations; empty when the
// file cannot be read.
QSize storedSize(const QString &path);

// The primary image, transformations applied, as 8-bit RGB (RGBA when it has
// alpha). A null image when the file cannot be read, or when the image has more
// than maxPixels pixels or a side longer than maxSide: nothing that large is
// decoded.
QImage decode(const QString &path, qint64 maxPixels, int maxSide);

// The image encoded as HEIC (HEVC) at a lossy quality of 0 to 1; empty when no
// encoder is available or encoding fails. Colour is kept at full resolution
// (YCbCr 4:4:4), so that small coloured text stays sharp, with 8 bits per
// sample, as the screenshot's own pixels have: more would only cost space.
// Alpha, when the image has it, goes along.
QByteArray encode(const QImage &image, double quality);

} // namespace heif_codec
