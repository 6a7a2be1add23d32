// The blur of the editor's blurred regions: three box passes in each
// direction, which approach a Gaussian of the given standard deviation, with
// the image's edge pixels repeated outwards. Only the regions and the pixels
// within the blur's reach of them are read and written.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <array>

namespace flatten_blur {

// Widths (odd) of the three boxes whose succession approaches a Gaussian
// of standard deviation `sigma`.
std::array<int, 3> boxWidths(double sigma);
// How far, in pixels, a pixel's value spreads through the three passes.
int reach(double sigma);

// Blurs the pixels of `image` (a 32-bit format) inside each of `regions`,
// every region from the same blur of the unblurred image, so overlapping
// regions are blurred once. Regions are clipped to the image. False, with
// the image untouched, when the work memory cannot be had.
bool blurRegions(QImage &image, const QList<QRect> &regions, double sigma);

} // namespace flatten_blur
