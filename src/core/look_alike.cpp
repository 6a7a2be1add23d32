#include "core/look_alike.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/shot_file.h"

namespace {

// Large enough that a line of screen text spans two or three pixels.
constexpr int kSide = 256;
constexpr int kSmallestSide = 8;
// A pixel counts as unlike when it differs from all of its neighbours' in the
// other picture by more than this many grey levels: JPEG ringing and the
// resampling of a resize stay well below it, a glyph on its background does not.
constexpr int kGreyTolerance = 32;
// The same for each of the two colour differences (blue and red less grey):
// pages of one grey but another hue (white text on blue and on crimson) are
// other pictures, a copy's colours stay within it.
constexpr int kColourTolerance = 32;
// Over true copies (re-encoded, resized to 90%, cropped by 5 to 8 pixels, a
// 4-pixel line across) at most 1.3% of the pixels are unlike; over different
// terminals or pages of one site at least 2.3%.
constexpr double kMostUnlike = 0.018;

// How far a copy may be resized or cropped: each axis is searched over scales
// within ±3% and shifts within ±8 pixels of the detail.
constexpr int kScaleSteps = 12;
constexpr double kScaleStep = 0.0025;
constexpr int kShiftSteps = 16;
constexpr double kShiftStep = 0.5;

// Where a position x of one picture lies along the same axis of the other.
struct Axis {
    double scale = 1;
    double offset = 0;
};

// A picture as its grey and its two colour differences, one value a pixel each.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<int> grey;
    std::vector<int> blue;
    std::vector<int> red;

    explicit Planes(const QImage &image)
        : width(image.width())
        , height(image.height())
    {
        const size_t count = size_t(width) * size_t(height);
        grey.resize(count);
        blue.resize(count);
        red.resize(count);
        for (int y = 0; y < height; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const int r = qRed(line[x]);
                const int g = qGreen(line[x]);
                const int b = qBlue(line[x]);
                const int luma = (299 * r + 587 * g + 114 * b + 500) / 1000;
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                grey[at] = luma;
                // BT.601's scale: a difference here weighs as one of grey.
                blue[at] = (564 * (b - luma)) / 1000;
                red[at] = (713 * (r - luma)) / 1000;
            }
        }
    }

    size_t at(int x, int y) const
    {
        return size_t(std::clamp(y, 0, height - 1)) * size_t(width) + size_t(std::clamp(x, 0, width - 1));
    }
};

// The mean grey of each row (or each column) of a picture with `width`,
// `height` and its grey levels in `grey`.
template <typename Levels>
std::vector<double> profile(int width, int height, const Levels &grey, bool rows)
{
    std::vector<double> means(size_t(rows ? height : width), 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            means[size_t(rows ? y : x)] += grey[size_t(y) * size_t(width) + size_t(x)];
    }
    const double count = rows ? width : height;
    for (double &mean : means)
        mean /= count;
    return means;
}

std::vector<double> profile(const Planes &picture, bool rows)
{
    return profile(picture.width, picture.height, picture.grey, rows);
}

double sampled(const std::vector<double> &values, double x)
{
    const double at = std::clamp(x, 0.0, double(values.size() - 1));
    const size_t i = size_t(at);
    if (i + 1 >= values.size())
        return values.back();
    const double f = at - double(i);
    return values[i] * (1 - f) + values[i + 1] * f;
}

// The scale and shift within `scales` and `shifts` steps of `around` that lay
// `b` best over `a`.
Axis alignAround(const std::vector<double> &a, const std::vector<double> &b, Axis around, int scales,
                 double scaleStep, int shifts, double shiftStep)
{
    Axis best = around;
    double bestCost = std::numeric_limits<double>::max();
    const double last = double(b.size() - 1);
    for (int s = -scales; s <= scales; ++s) {
        const double scale = around.scale + s * scaleStep;
        for (int o = -shifts; o <= shifts; ++o) {
            const double offset = around.offset + o * shiftStep;
            double cost = 0;
            size_t overlap = 0;
            for (size_t x = 0; x < a.size(); ++x) {
                const double bx = scale * double(x) + offset;
                if (bx < 0 || bx > last)
                    continue;
                cost += std::abs(a[x] - sampled(b, bx));
                ++overlap;
            }
            // A layout that overlaps only in part would match a flat stretch anywhere.
            if (overlap * 10 < a.size() * 9)
                continue;
            cost /= double(overlap);
            if (cost < bestCost) {
                bestCost = cost;
                best = {scale, offset};
            }
        }
    }
    return best;
}

// The scale and shift that lay the profile `b` best over `a`: the two
// pictures' rows (or columns) then show the same content. Profiles are short,
// so every step of the search is tried.
Axis align(const std::vector<double> &a, const std::vector<double> &b)
{
    const double base = double(b.size()) / double(a.size());
    return alignAround(a, b, Axis{base, 0}, kScaleSteps, base * kScaleStep, kShiftSteps, kShiftStep);
}

// Tiles are compared at the smaller picture's scale, at most this many pixels
// on its longer side: a line of screen text there is ten pixels tall or more.
constexpr int kFineSide = 1600;
constexpr int kTile = 24;
// Between the two pictures, each blurred over three by three pixels, a copy
// stays within this many grey levels nearly everywhere (JPEG ringing and the
// resampling of a resize are spread thin), while a stroke of another glyph
// stands out of its background by more. Over the copies of the tests (JPEG
// at 75, resizes of 75 to 90%, crops of 3 to 6 pixels) no tile has more than
// one pixel beyond 32 levels, and crops start to show beyond 24; the middle
// stroke of an 8 in place of a 0 of 16-pixel text shows up to 44 levels, in
// more than six pixels of its tile up to 40.
constexpr int kFineTolerance = 36;
// A tile differs when more of its pixels than this are beyond the tolerance.
constexpr int kMostUnlikeInTile = 3;

// A grey picture as floating-point levels.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<float> levels;

    float at(int x, int y) const
    {
        return levels[size_t(std::clamp(y, 0, height - 1)) * size_t(width) + size_t(std::clamp(x, 0, width - 1))];
    }

    float sample(double x, double y) const
    {
        const int x0 = int(std::floor(x));
        const int y0 = int(std::floor(y));
        const float fx = float(x - x0);
        const float fy = float(y - y0);
        const float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        const float bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }
};

// `image` at `size` in 32-bit RGB; transparent parts show white, as in the
// hash. Null when it cannot be made.
QImage overWhite(const QImage &image, QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(0, 0), image.size() == size
                                        ? image
                                        : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return canvas;
}

// `image` over white, in grey, at `size`.
Grey greyAt(const QImage &image, QSize size)
{
    const QImage canvas = overWhite(image, size);
    Grey grey;
    if (canvas.isNull())
        return grey;
    grey.width = size.width();
    grey.height = size.height();
    grey.levels.resize(size_t(grey.width) * size_t(grey.height));
    for (int y = 0; y < grey.height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        for (int x = 0; x < grey.width; ++x)
            grey.levels[size_t(y) * size_t(grey.width) + size_t(x)] =
                float(299 * qRed(line[x]) + 587 * qGreen(line[x]) + 114 * qBlue(line[x])) / 1000.0f;
    }
    return grey;
}

// Each level the mean of the three by three around it.
Grey blurred(const Grey &picture)
{
    Grey across = picture;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            across.levels[size_t(y) * size_t(picture.width) + size_t(x)] =
                (picture.at(x - 1, y) + picture.at(x, y) + picture.at(x + 1, y)) / 3;
    }
    Grey result = across;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            result.levels[size_t(y) * size_t(picture.width) + size_t(x)] =
                (across.at(x, y - 1) + across.at(x, y) + across.at(x, y + 1)) / 3;
    }
    return result;
}

std::vector<double> profile(const Grey &picture, bool rows)
{
    return profile(picture.width, picture.height, picture.levels, rows);
}

// Where the pixels of `a` lie in `b` along one axis, to a tenth of a pixel: a
// crop of a few pixels shifts the picture and stretches its size by as much.
Axis alignFine(const std::vector<double> &a, const std::vector<double> &b)
{
    const Axis coarse = alignAround(a, b, Axis{1, 0}, 10, 0.001, 12, 1);
    return alignAround(a, b, coarse, 10, 0.0001, 10, 0.1);
}

bool isDetail(const QImage &image)
{
    return !image.isNull() && image.format() == QImage::Format_RGB32;
}

} // namespace

namespace look_alike {

QImage detail(const QString &path)
{
    return detail(shot_file::displayThumbnail(path, kSide));
}

QImage detail(const QImage &image)
{
    if (image.isNull())
        return {};
    const QSize size = image.size().scaled(kSide, kSide, Qt::KeepAspectRatio).expandedTo({kSmallestSide, kSmallestSide});
    return overWhite(image, size);
}

double unlikeShare(const QImage &a, const QImage &b)
{
    if (!isDetail(a) || !isDetail(b))
        return 1;
    const Planes first(a);
    const Planes second(b);
    const Axis across = align(profile(first, false), profile(second, false));
    const Axis down = align(profile(first, true), profile(second, true));
    qint64 compared = 0;
    qint64 unlike = 0;
    for (int y = 1; y + 1 < first.height; ++y) {
        const double by = down.scale * y + down.offset;
        if (by < 0 || by > second.height - 1)
            continue;
        const int cy = int(std::lround(by));
        for (int x = 1; x + 1 < first.width; ++x) {
            const double bx = across.scale * x + across.offset;
            if (bx < 0 || bx > second.width - 1)
                continue;
            ++compared;
            const int cx = int(std::lround(bx));
            const size_t here = size_t(y) * size_t(first.width) + size_t(x);
            const int grey = first.grey[here];
            const int blue = first.blue[here];
            const int red = first.red[here];
            // A neighbour absorbs what rounding the place to a whole pixel moved.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const size_t there = second.at(cx + dx, cy + dy);
                    near = std::abs(grey - second.grey[there]) <= kGreyTolerance
                        && std::abs(blue - second.blue[there]) <= kColourTolerance
                        && std::abs(red - second.red[there]) <= kColourTolerance;
                }
            }
            if (!near)
                ++unlike;
        }
    }
    return compared > 0 ? double(unlike) / double(compared) : 1;
}

int differingTiles(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return -1;
    // The smaller picture sets the scale; the larger is brought to its size
    // first, so that what is left to align is a crop's shift and stretch.
    const bool aSmaller = qint64(a.width()) * a.height() <= qint64(b.width()) * b.height();
    const QImage &small = aSmaller ? a : b;
    const QImage &large = aSmaller ? b : a;
    const QSize size = small.size().boundedTo(small.size().scaled(kFineSide, kFineSide, Qt::KeepAspectRatio));
    if (size.width() < kSmallestSide || size.height() < kSmallestSide)
        return -1;
    const Grey smallGrey = blurred(greyAt(small, size));
    const Grey largeGrey = blurred(greyAt(large, size));
    if (smallGrey.levels.empty() || largeGrey.levels.empty())
        return -1;
    const Axis across = alignFine(profile(smallGrey, false), profile(largeGrey, false));
    const Axis down = alignFine(profile(smallGrey, true), profile(largeGrey, true));
    const int columns = (size.width() + kTile - 1) / kTile;
    const int rows = (size.height() + kTile - 1) / kTile;
    std::vector<int> unlike(size_t(columns) * size_t(rows), 0);
    for (int y = 0; y < size.height(); ++y) {
        const double ly = down.scale * y + down.offset;
        if (ly < 0 || ly > size.height() - 1)
            continue;
        for (int x = 0; x < size.width(); ++x) {
            const double lx = across.scale * x + across.offset;
            if (lx < 0 || lx > size.width() - 1)
                continue;
            if (std::abs(smallGrey.at(x, y) - largeGrey.sample(lx, ly)) > kFineTolerance)
                ++unlike[size_t(y / kTile) * size_t(columns) + size_t(x / kTile)];
        }
    }
    return int(std::count_if(unlike.cbegin(), unlike.cend(), [](int count) { return count > kMostUnlikeInTile; }));
}

bool sameEverywhere(const QImage &a, const QImage &b)
{
    return differingTiles(a, b) == 0;
}

bool alike(const QImage &a, const QImage &b)
{
    // Both ways: a mark present in one only is unlike from its side alone.
    return unlikeShare(a, b) <= kMostUnlike && unlikeShare(b, a) <= kMostUnlike;
}

} // namespace look_alike
