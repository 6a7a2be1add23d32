// A closer look at two images whose perceptual hashes are near: the 64-bit
// hash sees little of a screenshot (a flat page has few left-to-right drops),
// so unrelated terminals or pages of one site hash a few bits apart. This
// compares the pictures themselves, at a size where lines of text still show.
#pragma once

#include <QImage>
#include <QString>

namespace look_alike {

// The picture to compare: in colour (32-bit RGB), over white, at most 256
// pixels on its longer side, the aspect ratio kept. Null when the file cannot be read as an image.
// Safe on any thread.
QImage detail(const QString &path);
QImage detail(const QImage &image);

// The share (0 to 1) of the pixels of `a` that nothing at or next to their
// place in `b` resembles in grey and in colour alike, once `b` is laid over `a` (each axis scaled and
// shifted a little, as a resize or a crop of a few pixels moves it). 1 when
// either is null.
double unlikeShare(const QImage &a, const QImage &b);

// The same picture: a re-encoded, resized or slightly cropped copy, or one
// with a thin line drawn across it, but not another text in the same layout
// nor the same text on a page of another colour.
bool alike(const QImage &a, const QImage &b);

// The pictures whole (any size, as decoded), laid over one another at the
// smaller one's scale where glyphs show, aligned for a resize or a crop of a
// few pixels: the number of tiles in which they differ beyond what a
// re-encode or a resize leaves. Another digit, seat or word differs in the
// tiles it stands in; -1 when either is null.
int differingTiles(const QImage &a, const QImage &b);

// Whether a copy differs nowhere: no tile at all.
bool sameEverywhere(const QImage &a, const QImage &b);

} // namespace look_alike
