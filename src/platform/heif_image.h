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

// libheif's quality (0 to 100) for a lossy quality of 0 to 1 as the settings
// hold it: half of it in percent, so 0.9 is 45 (x265 CRF 27.5), the slider's
// 0.6 is 30 and 1.0 is 50. At 0.9 every one of twelve screenshots of
// 1920x1080 and 3840x2160 (terminals, code, a dialog, a picture) shrank and
// kept an SSIM of at least 0.98 against its PNG, red and green text on black
// as legible as before. libheif's own scale at 90 (CRF 5) made terminal and
// code screenshots larger than their PNGs, so none was shrunk.
int encoderQuality(double quality);

// The image encoded as HEIC (HEVC) at a lossy quality of 0 to 1 (see
// encoderQuality); empty when no encoder is available or encoding fails. Colour is kept at full resolution
// (YCbCr 4:4:4), so that small coloured text stays sharp, with 8 bits per
// sample, as the screenshot's own pixels have: more would only cost space.
// Alpha, when the image has it, goes along.
QByteArray encode(const QImage &image, double quality);

} // namespace heif_codec
