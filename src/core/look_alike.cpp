#include "core/look_alike.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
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
// A tile whose levels, blurred, span more than this shows strokes: a glyph,
// a box, a rule. Plain ground, re-encoded, stays well within it.
constexpr float kStroke = 16;
// A patch of differing tiles over plain ground in one of the pictures this
// many tiles wide or more is a line of text there (a row added); a pointer
// is narrower.
constexpr int kLineWidth = 3;
// The time of a clock, as large as a panel's or a window corner's.
constexpr int kClockWidth = 4;
constexpr int kClockHeight = 2;
// A clock stands in a panel or a bar along the top or the bottom edge, this
// many tiles deep at most, not among a page's figures.
constexpr int kClockBand = 2;
// The coarse grid of colours, and how far a cell's mean colour difference
// may move: a re-encode or a palette's dither leaves a cell's mean nearly
// as it was, a page or a row in another colour does not.
constexpr int kColourCells = 16;
constexpr int kCellColourTolerance = 24;
// A copy smaller than another by at most this many pixels a side, and this
// share of it, is taken for a crop of it, at the same scale.
constexpr int kMostCropped = 24;
constexpr double kLeastCroppedShare = 0.96;
// Tiles whose levels all lie this close together are kept as one level.
constexpr int kFlatSpan = 3;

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

// Whether every pixel of `image` (32-bit) covers what lies beneath: laid
// over white, it is itself.
bool opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

// `image` at `size` in 32-bit RGB; transparent parts show white, as in the
// hash. Null when it cannot be made.
QImage overWhite(const QImage &image, QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    // A palette or a bitmap is scaled as the colours it stands for: scaled as
    // it is, it is not smoothed at all, and a palette copy of a page looks
    // unlike its original.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    // A screenshot is opaque throughout: painting it over white would only
    // copy it, pixel by pixel, once more. The canvas names no colour space.
    if (source.size() == size && !source.colorSpace().isValid() && opaque(source))
        return source.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(0, 0), source.size() == size
                                        ? source
                                        : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return canvas;
}

// Each level the mean of the three by three around it (the edges repeated).
Grey blurred(const Grey &picture)
{
    const int w = picture.width;
    const int h = picture.height;
    Grey across = picture;
    for (int y = 0; y < h; ++y) {
        const float *in = picture.levels.data() + size_t(y) * size_t(w);
        float *out = across.levels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = (in[std::max(x - 1, 0)] + in[x] + in[std::min(x + 1, w - 1)]) / 3;
    }
    Grey result = across;
    for (int y = 0; y < h; ++y) {
        const float *above = across.levels.data() + size_t(std::max(y - 1, 0)) * size_t(w);
        const float *here = across.levels.data() + size_t(y) * size_t(w);
        const float *below = across.levels.data() + size_t(std::min(y + 1, h - 1)) * size_t(w);
        float *out = result.levels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = (above[x] + here[x] + below[x]) / 3;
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

// Levels as floating-point grey.
Grey greyOf(QSize size, std::vector<float> levels)
{
    Grey grey;
    grey.width = size.width();
    grey.height = size.height();
    grey.levels = std::move(levels);
    return grey;
}

// `picture` brought to `size` the way a resize smooths it.
Grey scaledTo(const look_alike::Glyphs &picture, QSize size)
{
    const QSize from = picture.size();
    const std::vector<float> levels = picture.levels();
    QImage grey(from, QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    for (int y = 0; y < from.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < from.width(); ++x)
            line[x] = uchar(std::lround(levels[size_t(y) * size_t(from.width()) + size_t(x)]));
    }
    const QImage scaled = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);
    if (scaled.isNull())
        return {};
    std::vector<float> result(size_t(size.width()) * size_t(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        const uchar *line = scaled.constScanLine(y);
        for (int x = 0; x < size.width(); ++x)
            result[size_t(y) * size_t(size.width()) + size_t(x)] = line[x];
    }
    return greyOf(size, std::move(result));
}

// The patches of neighbouring tiles among `differing` (a grid `columns`
// wide), each over text when a tile of it shows strokes in both pictures.
QList<look_alike::Patch> patchesOf(const std::vector<bool> &differing, const std::vector<bool> &strokes,
                                   int columns)
{
    QList<look_alike::Patch> patches;
    std::vector<bool> seen(differing.size(), false);
    const int rows = columns > 0 ? int(differing.size()) / columns : 0;
    std::vector<size_t> pending;
    for (size_t start = 0; start < differing.size(); ++start) {
        if (!differing[start] || seen[start])
            continue;
        look_alike::Patch patch;
        int left = columns, top = rows, right = -1, bottom = -1;
        pending = {start};
        seen[start] = true;
        while (!pending.empty()) {
            const size_t at = pending.back();
            pending.pop_back();
            const int x = int(at % size_t(columns));
            const int y = int(at / size_t(columns));
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            patch.overText = patch.overText || strokes[at];
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                        continue;
                    const size_t next = size_t(ny) * size_t(columns) + size_t(nx);
                    if (differing[next] && !seen[next]) {
                        seen[next] = true;
                        pending.push_back(next);
                    }
                }
            }
        }
        patch.tiles = QRect(QPoint(left, top), QPoint(right, bottom));
        patches.append(patch);
    }
    return patches;
}

bool isDetail(const QImage &image)
{
    return !image.isNull() && image.format() == QImage::Format_RGB32;
}

} // namespace

namespace {

look_alike::Differences withPatches(look_alike::Differences found, const std::vector<bool> &differing,
                                    const std::vector<bool> &strokes, int columns)
{
    found.tiles = int(std::count(differing.cbegin(), differing.cend(), true));
    if (found.tiles > 0)
        found.patches = patchesOf(differing, strokes, columns);
    return found;
}

// Whether most tiles of two pictures are of one level throughout, as on a
// near-blank page, a sparse terminal or a chat's background.
bool sparseEnough(const look_alike::Glyphs &a, const look_alike::Glyphs &b)
{
    int busy = 0;
    for (int tile = 0; tile < a.tiles(); ++tile)
        busy += !a.isFlat(tile) || !b.isFlat(tile);
    return busy * 4 < a.tiles();
}

// The levels of the tile from (x0, y0) to (x1, y1), not included, blurred
// over the three by three around each place, the picture's edges repeated.
// The levels around are read once for the whole tile, not nine times a place.
void blurredTile(const look_alike::Glyphs &picture, int x0, int y0, int x1, int y1,
                 std::array<float, kTile * kTile> &out)
{
    constexpr int kAround = kTile + 2;
    std::array<int, kAround * kAround> levels;
    std::array<int, kAround * kAround> across;
    const int width = x1 - x0 + 2;
    const int height = y1 - y0 + 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            levels[size_t(y * kAround + x)] = picture.levelAt(x0 - 1 + x, y0 - 1 + y);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            const size_t at = size_t(y * kAround + x);
            across[at] = levels[at - 1] + levels[at] + levels[at + 1];
        }
    }
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            const size_t at = size_t(y * kAround + x);
            const int sum = across[at - kAround] + across[at] + across[at + kAround];
            out[size_t((y - 1) * kTile + x - 1)] = float(sum) / 9;
        }
    }
}

// Two pictures of one size laid over one another as they are (a copy of the
// same size is not moved), their tiles of one level compared as a whole: a
// near-blank page is compared in the few tiles of its word.
look_alike::Differences sameSizeDifferences(const look_alike::Glyphs &a, const look_alike::Glyphs &b,
                                            look_alike::Differences found, bool enough)
{
    int overText = 0;
    const int width = a.size().width();
    const int height = a.size().height();
    const int columns = a.columns();
    const size_t tiles = size_t(a.tiles());
    found.rows = int(tiles) / columns;
    std::vector<bool> differing(tiles, false);
    std::vector<bool> strokes(tiles, false);
    std::array<float, kTile * kTile> blurredA;
    std::array<float, kTile * kTile> blurredB;
    for (size_t tile = 0; tile < tiles; ++tile) {
        const int x0 = int(tile % size_t(columns)) * kTile;
        const int y0 = int(tile / size_t(columns)) * kTile;
        const int x1 = std::min(x0 + kTile, width);
        const int y1 = std::min(y0 + kTile, height);
        // Blurring reaches a pixel into the tiles around: flat tiles whose
        // neighbours are flat too stay at their level.
        bool plain = true;
        for (int ty = std::max(0, y0 / kTile - 1); plain && ty <= std::min(int(tiles) / columns - 1, y0 / kTile + 1); ++ty) {
            for (int tx = std::max(0, x0 / kTile - 1); plain && tx <= std::min(columns - 1, x0 / kTile + 1); ++tx) {
                const int t = ty * columns + tx;
                plain = a.isFlat(t) && b.isFlat(t)
                    && (size_t(t) == tile || (a.flatLevel(t) == a.flatLevel(int(tile)) && b.flatLevel(t) == b.flatLevel(int(tile))));
            }
        }
        if (plain) {
            differing[tile] = std::abs(a.flatLevel(int(tile)) - b.flatLevel(int(tile))) > kFineTolerance
                && (x1 - x0) * (y1 - y0) > kMostUnlikeInTile;
            continue;
        }
        int unlike = 0;
        float lowA = 255, highA = 0, lowB = 255, highB = 0;
        blurredTile(a, x0, y0, x1, y1, blurredA);
        blurredTile(b, x0, y0, x1, y1, blurredB);
        for (int y = 0; y < y1 - y0; ++y) {
            for (int x = 0; x < x1 - x0; ++x) {
                const float mine = blurredA[size_t(y * kTile + x)];
                const float theirs = blurredB[size_t(y * kTile + x)];
                lowA = std::min(lowA, mine);
                highA = std::max(highA, mine);
                lowB = std::min(lowB, theirs);
                highB = std::max(highB, theirs);
                unlike += std::abs(mine - theirs) > kFineTolerance;
            }
        }
        differing[tile] = unlike > kMostUnlikeInTile;
        strokes[tile] = highA - lowA > kStroke && highB - lowB > kStroke;
        if (enough && differing[tile] && strokes[tile]) {
            // Text differs here: past a clock's size, or away from the bars
            // a clock stands in, the rest changes nothing.
            const int row = int(tile) / columns;
            if (++overText > kClockWidth * kClockHeight || (row >= kClockBand && row < found.rows - kClockBand))
                break;
        }
    }
    return withPatches(std::move(found), differing, strokes, columns);
}

} // namespace

namespace look_alike {

Glyphs::Glyphs(const QImage &image)
{
    if (image.isNull())
        return;
    const QSize size = image.size().boundedTo(image.size().scaled(kFineSide, kFineSide, Qt::KeepAspectRatio));
    if (size.isEmpty())
        return;
    const QImage canvas = overWhite(image, size);
    if (canvas.isNull())
        return;
    const int width = size.width();
    const int height = size.height();
    std::vector<std::uint8_t> grey(size_t(width) * size_t(height));
    std::vector<qint64> blue(size_t(kColourCells) * kColourCells, 0);
    std::vector<qint64> red(blue.size(), 0);
    std::vector<qint64> counted(blue.size(), 0);
    std::vector<size_t> cellColumn(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        cellColumn[size_t(x)] = size_t(x) * kColourCells / size_t(width);
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        const size_t cellRow = size_t(y) * kColourCells / size_t(height) * kColourCells;
        std::uint8_t *out = grey.data() + size_t(y) * size_t(width);
        // A cell's share of the row summed on its own, then added once.
        for (int x = 0; x < width;) {
            const size_t column = cellColumn[size_t(x)];
            qint64 blueSum = 0;
            qint64 redSum = 0;
            const int from = x;
            for (; x < width && cellColumn[size_t(x)] == column; ++x) {
                const int r = qRed(line[x]);
                const int g = qGreen(line[x]);
                const int b = qBlue(line[x]);
                const int luma = (299 * r + 587 * g + 114 * b + 500) / 1000;
                out[x] = std::uint8_t(luma);
                blueSum += 564 * (b - luma);
                redSum += 713 * (r - luma);
            }
            blue[cellRow + column] += blueSum;
            red[cellRow + column] += redSum;
            counted[cellRow + column] += x - from;
        }
    }
    m_colours.resize(blue.size() * 2, 0);
    for (size_t cell = 0; cell < blue.size(); ++cell) {
        if (counted[cell] == 0)
            continue;
        const qint64 n = counted[cell] * 1000;
        m_colours[2 * cell] = std::int8_t(std::clamp<qint64>(blue[cell] / n, -127, 127));
        m_colours[2 * cell + 1] = std::int8_t(std::clamp<qint64>(red[cell] / n, -127, 127));
    }
    m_width = width;
    m_height = height;
    m_columns = (width + kTile - 1) / kTile;
    const int rows = (height + kTile - 1) / kTile;
    m_start.assign(size_t(m_columns) * size_t(rows), -1);
    m_flat.assign(m_start.size(), 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int x0 = column * kTile;
            const int y0 = row * kTile;
            const int x1 = std::min(x0 + kTile, width);
            const int y1 = std::min(y0 + kTile, height);
            int lowest = 255;
            int highest = 0;
            qint64 sum = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const int level = grey[size_t(y) * size_t(width) + size_t(x)];
                    lowest = std::min(lowest, level);
                    highest = std::max(highest, level);
                    sum += level;
                }
            }
            const size_t tile = size_t(row) * size_t(m_columns) + size_t(column);
            if (highest - lowest <= kFlatSpan) {
                m_flat[tile] = std::uint8_t((sum + (x1 - x0) * (y1 - y0) / 2) / ((x1 - x0) * (y1 - y0)));
                continue;
            }
            m_start[tile] = std::int32_t(m_pixels.size());
            for (int y = y0; y < y1; ++y) {
                const auto first = grey.begin() + qsizetype(y) * width + x0;
                m_pixels.insert(m_pixels.end(), first, first + (x1 - x0));
            }
        }
    }
    m_pixels.shrink_to_fit();
}

size_t Glyphs::bytes() const
{
    return sizeof(*this) + m_start.size() * sizeof(std::int32_t) + m_flat.size() + m_pixels.size()
        + m_colours.size();
}

int Glyphs::levelAt(int x, int y) const
{
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    const size_t tile = size_t(y / kTile) * size_t(m_columns) + size_t(x / kTile);
    const std::int32_t start = m_start[tile];
    if (start < 0)
        return m_flat[tile];
    const int x0 = (x / kTile) * kTile;
    const int width = std::min(kTile, m_width - x0);
    return m_pixels[size_t(start) + size_t(y % kTile) * size_t(width) + size_t(x - x0)];
}

std::vector<float> Glyphs::levels() const
{
    std::vector<float> result(size_t(m_width) * size_t(m_height));
    for (size_t tile = 0; tile < m_start.size(); ++tile) {
        const int x0 = int(tile % size_t(m_columns)) * kTile;
        const int y0 = int(tile / size_t(m_columns)) * kTile;
        const int x1 = std::min(x0 + kTile, m_width);
        const int y1 = std::min(y0 + kTile, m_height);
        const std::uint8_t *stored = m_start[tile] < 0 ? nullptr : m_pixels.data() + m_start[tile];
        for (int y = y0; y < y1; ++y) {
            float *out = result.data() + size_t(y) * size_t(m_width);
            for (int x = x0; x < x1; ++x)
                out[x] = stored ? float(*stored++) : float(m_flat[tile]);
        }
    }
    return result;
}

Differences differences(const Glyphs &a, const Glyphs &b, bool enough)
{
    Differences found;
    if (a.isNull() || b.isNull())
        return found;
    // The smaller picture sets the scale; the larger is brought to its size
    // first, so that what is left to align is a crop's shift and stretch.
    const bool aSmaller = qint64(a.size().width()) * a.size().height() <= qint64(b.size().width()) * b.size().height();
    const Glyphs &small = aSmaller ? a : b;
    const Glyphs &large = aSmaller ? b : a;
    const QSize size = small.size();
    if (size.width() < kSmallestSide || size.height() < kSmallestSide)
        return found;
    found.comparable = true;
    for (size_t i = 0; i < a.colours().size() && i < b.colours().size(); ++i)
        found.otherColours = found.otherColours || std::abs(a.colours()[i] - b.colours()[i]) > kCellColourTolerance;
    // Pages of other colours are other shots, whatever their tiles say.
    if (enough && found.otherColours)
        return found;
    if (a.size() == b.size() && (enough || sparseEnough(a, b)))
        return sameSizeDifferences(a, b, found, enough);

    // A crop of a few pixels leaves the scale as it was; a resize changes
    // both sides alike, and the larger is brought to the smaller's scale.
    const QSize largeSize = large.size();
    const double widthRatio = double(size.width()) / largeSize.width();
    const double heightRatio = double(size.height()) / largeSize.height();
    const bool cropped = largeSize.width() - size.width() <= kMostCropped
        && largeSize.height() - size.height() <= kMostCropped && widthRatio >= kLeastCroppedShare
        && heightRatio >= kLeastCroppedShare;
    const double scale = cropped ? 1.0 : std::sqrt(widthRatio * heightRatio);
    const QSize scaled(std::max(1, int(std::lround(largeSize.width() * scale))),
                       std::max(1, int(std::lround(largeSize.height() * scale))));
    const Grey smallGrey = blurred(greyOf(size, small.levels()));
    const Grey largeGrey =
        blurred(scaled == largeSize ? greyOf(largeSize, large.levels()) : scaledTo(large, scaled));
    if (largeGrey.levels.empty()) {
        found.comparable = false;
        return found;
    }

    const Axis across = alignFine(profile(smallGrey, false), profile(largeGrey, false));
    const Axis down = alignFine(profile(smallGrey, true), profile(largeGrey, true));
    const int columns = (size.width() + kTile - 1) / kTile;
    const int rows = (size.height() + kTile - 1) / kTile;
    const size_t tiles = size_t(columns) * size_t(rows);
    found.rows = rows;
    std::vector<int> unlike(tiles, 0);
    std::vector<float> smallLow(tiles, 255), smallHigh(tiles, 0), largeLow(tiles, 255), largeHigh(tiles, 0);
    std::vector<bool> differing(tiles, false);
    std::vector<bool> strokes(tiles, false);
    int overText = 0;
    // Whether, a row of tiles complete, text differs where no clock can
    // stand, or in more tiles than a clock's time takes.
    const auto settleRow = [&](int row) {
        bool enoughFound = false;
        for (size_t tile = size_t(row) * size_t(columns); tile < size_t(row + 1) * size_t(columns); ++tile) {
            differing[tile] = unlike[tile] > kMostUnlikeInTile;
            strokes[tile] = smallHigh[tile] - smallLow[tile] > kStroke && largeHigh[tile] - largeLow[tile] > kStroke;
            if (enough && differing[tile] && strokes[tile]
                && (++overText > kClockWidth * kClockHeight || (row >= kClockBand && row < rows - kClockBand)))
                enoughFound = true;
        }
        return enoughFound;
    };
    for (int y = 0; y < size.height(); ++y) {
        const double ly = down.scale * y + down.offset;
        const bool inside = ly >= 0 && ly <= largeGrey.height - 1;
        const bool rowEnds = (y + 1) % kTile == 0 || y + 1 == size.height();
        if (!inside) {
            if (rowEnds && settleRow(y / kTile))
                break;
            continue;
        }
        const size_t tileRow = size_t(y / kTile) * size_t(columns);
        for (int x = 0; x < size.width(); ++x) {
            const double lx = across.scale * x + across.offset;
            if (lx < 0 || lx > largeGrey.width - 1)
                continue;
            const size_t tile = tileRow + size_t(x / kTile);
            const float mine = smallGrey.at(x, y);
            const float theirs = largeGrey.sample(lx, ly);
            smallLow[tile] = std::min(smallLow[tile], mine);
            smallHigh[tile] = std::max(smallHigh[tile], mine);
            largeLow[tile] = std::min(largeLow[tile], theirs);
            largeHigh[tile] = std::max(largeHigh[tile], theirs);
            if (std::abs(mine - theirs) > kFineTolerance)
                ++unlike[tile];
        }
        if (rowEnds && settleRow(y / kTile))
            break;
    }
    return withPatches(std::move(found), differing, strokes, columns);
}

bool sameWhereTextStands(const Differences &found, bool clockMoved)
{
    if (!found.comparable || found.otherColours)
        return false;
    int counted = 0;
    bool clockSized = true;
    for (const Patch &patch : found.patches) {
        if (!patch.overText && patch.tiles.width() < kLineWidth)
            continue;
        ++counted;
        clockSized = clockSized && patch.tiles.width() <= kClockWidth && patch.tiles.height() <= kClockHeight
            && (patch.tiles.bottom() < kClockBand || patch.tiles.top() >= found.rows - kClockBand);
    }
    return counted == 0 || (clockMoved && counted == 1 && clockSized);
}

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
    const Differences found = differences(Glyphs(a), Glyphs(b));
    return found.comparable ? found.tiles : -1;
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
