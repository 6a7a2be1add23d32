// Turns text on dark backgrounds into dark text on light ones, which is what the recogniser reads.
#pragma once

#include <QImage>

namespace dark_backgrounds {

// Whether a pixel's surroundings stop at the straight edges between plain areas. The stems and
// bars of letters a hundred pixels high run as straight as the edges of windows.
enum class Edges { Respected, Ignored };

// The shade that parts dark from light around each pixel of the 8-bit grey `grey`: halfway
// between the darkest and the lightest shade of the square `reach` pixels around it, so that a
// background of any shade and the text on it lie on either side; `plain` where the square is all
// of nearly one shade.
QImage cuts(const QImage& grey, int reach, int plain);

// The darkest shade of the square `reach` pixels around each pixel of the 8-bit grey `grey`.
QImage darkest(const QImage& grey, int reach);

// Inverts, in the 8-bit grey `grey`, every pixel whose surroundings are on average darker than
// their cut (above, over twice `radius`; `threshold` in plain surroundings): the background of
// lighter text. The surroundings are the square `radius` pixels around the pixel, cut short at the
// straight edges between plain areas of either shade (a window on a desktop, a panel in a window),
// so that the text beside such an edge takes its polarity from its own side.
void lighten(QImage& grey, int radius, int threshold);

// As lighten(), and then divides each shade by its background's: the mean of the shades of its
// square (with their polarity settled) that lie on the background's side of their cut. Plain
// areas and the backgrounds of text, of whatever shade, become white, and text keeps its contrast
// to its own background, the soft edges of small glyphs too, however much of the square it
// covers. A recogniser that thresholds the whole image by one cut finds every background on the
// light side of it, a title bar, a button and the page around them alike.
void darkOnWhite(QImage& grey, int radius, int threshold, Edges edges = Edges::Respected);

} // namespace dark_backgrounds
