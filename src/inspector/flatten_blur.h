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

// One region to blur and the standard deviation of its blur.
struct Region {
    QRect rect;
    double sigma;

    bool operator==(const Region &) const = default;
};

// Writes into `image` the blur of `source` (both of one size and the same
// 32-bit format) inside each of `regions`, every region from the unblurred
// source, so overlapping regions are blurred once, by the strongest blur of
// the regions covering them. Regions are clipped to the image. False, with
// the image untouched, when the work memory cannot be had.
bool blurRegions(const QImage &source, QImage &image, const QList<Region> &regions);
// The same with one standard deviation for every region.
bool blurRegions(const QImage &source, QImage &image, const QList<QRect> &regions, double sigma);
// The same with the image as its own source.
bool blurRegions(QImage &image, const QList<QRect> &regions, double sigma);

} // namespace flatten_blur
