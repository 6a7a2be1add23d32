// Turns text on dark backgrounds into dark text on light ones, which is what the recogniser reads.
#pragma once

#include <QImage>

namespace dark_backgrounds {

// Inverts, in the 8-bit grey `grey`, every pixel whose surroundings are darker than `threshold` on
// average. The surroundings are the square `radius` pixels around the pixel, cut short at the
// straight edges between plain areas of either shade (a window on a desktop, a panel in a window),
// so that the text beside such an edge takes its polarity from its own side.
void lighten(QImage& grey, int radius, int threshold);

// As lighten(), but a pixel's surroundings are dark when most of their pixels are darker than
// `threshold`, however light the rest. Bold text of large letters fills much of a square, and
// white text that fills a third of one on a mid-dark panel brings its mean above the threshold.
void lightenWhereMostlyDark(QImage& grey, int radius, int threshold);

// Stretches the shades from `threshold` up so that the darkest light shade that covers a large
// plain area of `grey` becomes white; the shades below `threshold` stay as they are. Light
// backgrounds of different shades side by side (a white window on a desktop that was dark) fool
// the recogniser's own threshold, which can fall between them and turn one of them black when
// there is little text.
void whiten(QImage& grey, int threshold);

} // namespace dark_backgrounds
