#include "inspector/flatten_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "inspector/large_buffer.h"

namespace flatten_blur {
namespace {

constexpr int kChannels = 4;

// Rounded division by a box's width through one multiplication: exact for
// every sum of equal values as long as the box is narrower than 257 pixels;
// wider boxes (the blur of a tall region) divide through 32 bits of scale.
struct Divider {
    explicit Divider(int width)
        : narrow(width < 257)
        , scale16(uint32_t(std::lround(65536.0 / width)))
        , scale32((uint64_t(1) << 32) / uint64_t(width))
    {
    }
    bool narrow;
    uint32_t scale16;
    uint64_t scale32;
};

// The four channels of a pixel side by side, so that one instruction adds,
// subtracts or scales all of them.
using Lanes = uint32_t __attribute__((vector_size(16)));
using WideLanes = uint64_t __attribute__((vector_size(32)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Bytes are widened to lanes and lanes (each under 256) narrowed to bytes by
// shuffles: one instruction each where the machine shuffles bytes, where
// converting the vectors went a lane at a time.
inline Lanes load(const uint8_t *p)
{
    Bytes16 bytes = {};
    std::memcpy(&bytes, p, 4);
    const Bytes16 spread = __builtin_shuffle(bytes, Bytes16{}, Bytes16{0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16, 16});
    return Lanes(spread);
}

inline void store(uint8_t *p, Lanes lanes)
{
    const Bytes16 picked = __builtin_shuffle(Bytes16(lanes), Bytes16{0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::memcpy(p, &picked, 4);
}

// Writes one pixel and slides the box one pixel on: `add` enters, `drop` leaves.
template <bool narrow>
inline __attribute__((always_inline)) void slide(Lanes &sums, uint8_t *out, const uint8_t *add, const uint8_t *drop,
                                                 uint32_t scale16, uint64_t scale32)
{
    if constexpr (narrow) {
        store(out, (sums * scale16 + 32768u) >> 16);
    } else {
        const WideLanes wide = __builtin_convertvector(sums, WideLanes);
        const Bytes4 result = __builtin_convertvector((wide * scale32 + (uint64_t(1) << 31)) >> 32, Bytes4);
        std::memcpy(out, &result, sizeof result);
    }
    sums += load(add) - load(drop);
}

// One pass of a box of width 2r+1 along a row of `count` pixels of four
// bytes; the pixels before the first and after the last repeat them.
template <bool narrow>
inline __attribute__((always_inline)) void boxRowWith(const uint8_t *in, uint8_t *out, int count, int r)
{
    const Divider divide(2 * r + 1);
    const uint32_t scale16 = divide.scale16;
    const uint64_t scale32 = divide.scale32;
    const auto at = [&](int i) { return in + ptrdiff_t(std::clamp(i, 0, count - 1)) * kChannels; };
    Lanes sums = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i)
        sums += load(at(i));
    // Only the ends repeat the edge pixels; the middle reads straight through.
    const int firstPlain = std::min(r, count);
    const int lastPlain = std::max(firstPlain, count - r - 1);
    int x = 0;
    for (; x < firstPlain; ++x)
        slide<narrow>(sums, out + ptrdiff_t(x) * kChannels, at(x + r + 1), at(x - r), scale16, scale32);
    const uint8_t *add = in + ptrdiff_t(x + r + 1) * kChannels;
    const uint8_t *drop = in + ptrdiff_t(x - r) * kChannels;
    uint8_t *o = out + ptrdiff_t(x) * kChannels;
    for (; x < lastPlain; ++x, add += kChannels, drop += kChannels, o += kChannels)
        slide<narrow>(sums, o, add, drop, scale16, scale32);
    for (; x < count; ++x)
        slide<narrow>(sums, out + ptrdiff_t(x) * kChannels, at(x + r + 1), at(x - r), scale16, scale32);
}

// Each pass is also built for AVX2 and picked at run time: its 32-bit
// multiplications and wider lanes take the blur to half its time.
__attribute__((target_clones("avx2", "default"))) void boxRow(const uint8_t *in, uint8_t *out, int count, int r)
{
    if (2 * r + 1 < 257)
        boxRowWith<true>(in, out, count, r);
    else
        boxRowWith<false>(in, out, count, r);
}

// One row of the column pass: writes the row from the column sums (unless
// `out` is null) and slides the sums one row down.
template <bool narrow>
inline __attribute__((always_inline)) void slideRows(uint8_t *__restrict out, uint32_t *__restrict sum,
                                                     const uint8_t *__restrict add, const uint8_t *__restrict drop,
                                                     qsizetype lanes, uint32_t scale16, uint64_t scale32)
{
    // Plain loops over the lanes, which the compiler widens to the machine's
    // vectors; written with vector types, the narrowing back to bytes went
    // a byte at a time.
    if (out) {
        for (qsizetype i = 0; i < lanes; ++i) {
            if constexpr (narrow)
                out[i] = uint8_t((sum[i] * scale16 + 32768u) >> 16);
            else
                out[i] = uint8_t((uint64_t(sum[i]) * scale32 + (uint64_t(1) << 31)) >> 32);
        }
    }
    for (qsizetype i = 0; i < lanes; ++i)
        sum[i] += uint32_t(add[i]) - drop[i];
}

// Where a pass down the columns reads and writes: `bytes` bytes of each of
// `height` rows; the output row y goes to out + (y - firstOut) * outStride
// for firstOut <= y < endOut, and the others are not written.
struct Columns {
    const uint8_t *in;
    qsizetype inStride;
    uint8_t *out;
    qsizetype outStride;
    qsizetype bytes;
    int height;
    int firstOut;
    int endOut;
};

// One pass of a box down every column at once: the column sums slide down
// the rows, which keeps the reads in row order.
template <bool narrow>
inline __attribute__((always_inline)) void boxColumnsWith(const Columns &c, int r, std::vector<uint32_t> &sums)
{
    const Divider divide(2 * r + 1);
    const auto row = [&](int y) { return c.in + qsizetype(std::clamp(y, 0, c.height - 1)) * c.inStride; };
    uint32_t *sum = sums.data();
    std::fill(sum, sum + c.bytes, 0u);
    for (int y = -r; y <= r; ++y) {
        const uint8_t *p = row(y);
        for (qsizetype i = 0; i < c.bytes; ++i)
            sum[i] += p[i];
    }
    for (int y = 0; y < c.height; ++y) {
        uint8_t *out = y >= c.firstOut && y < c.endOut ? c.out + qsizetype(y - c.firstOut) * c.outStride : nullptr;
        slideRows<narrow>(out, sum, row(y + r + 1), row(y - r), c.bytes, divide.scale16, divide.scale32);
    }
}

__attribute__((target_clones("avx2", "default"))) void boxColumns(const Columns &columns, int r,
                                                                   std::vector<uint32_t> &sums)
{
    if (2 * r + 1 < 257)
        boxColumnsWith<true>(columns, r, sums);
    else
        boxColumnsWith<false>(columns, r, sums);
}

} // namespace

std::array<int, 3> boxWidths(double sigma)
{
    // Three boxes of widths wl or wl + 2 whose variances add up to sigma².
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int smaller = std::clamp(int(std::lround(m)), 0, n);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

int reach(double sigma)
{
    int total = 0;
    for (int width : boxWidths(sigma))
        total += (width - 1) / 2;
    return total;
}

bool blurRegions(const QImage &source, QImage &image, const QList<Region> &regions)
{
    if (source.depth() != 32 || image.depth() != 32 || source.size() != image.size())
        return false;
    QList<Region> clipped;
    for (const Region &region : regions) {
        const QRect inside = region.rect.intersected(image.rect());
        if (!inside.isEmpty())
            clipped.append(Region{inside, region.sigma});
    }
    if (clipped.isEmpty())
        return true;
    // Where regions overlap, the one written last decides the blur there: the
    // weaker blurs go first, so that an overlap keeps the strongest blur of
    // the regions covering it, and a thin region drawn across a tall one
    // cannot leave the tall one's large text readable.
    std::stable_sort(clipped.begin(), clipped.end(),
                     [](const Region &a, const Region &b) { return a.sigma < b.sigma; });
    // Each region is blurred in a window of its own, the region and its reach:
    // pixels further away cannot change one of its pixels, and the window's
    // inner edges only disturb pixels within the reach of them. Every window
    // reads the unblurred source, so overlaps come out as one blur.
    QList<QRect> windows;
    qsizetype largest = 0;
    int widest = 0;
    for (const Region &each : clipped) {
        const int spread = reach(each.sigma);
        windows.append(each.rect.adjusted(-spread, -spread, spread, spread).intersected(image.rect()));
        largest = std::max(largest, qsizetype(windows.last().width()) * windows.last().height());
        widest = std::max(widest, windows.last().width());
    }
    // Left uninitialised: every byte is written before it is read.
    const large_buffer::Bytes first = large_buffer::allocate(size_t(largest) * kChannels);
    const large_buffer::Bytes second = large_buffer::allocate(size_t(largest) * kChannels);
    std::vector<uint32_t> sums;
    if (!first || !second)
        return false;
    try {
        sums.resize(size_t(widest) * kChannels);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (qsizetype i = 0; i < clipped.size(); ++i) {
        const QRect &region = clipped[i].rect;
        const std::array<int, 3> widths = boxWidths(clipped[i].sigma);
        const QRect &window = windows[i];
        const int w = window.width(), h = window.height();
        const qsizetype rowBytes = qsizetype(w) * kChannels;
        uint8_t *a = first.get();
        uint8_t *b = second.get();
        // Along the rows: the first pass reads the source where it lies.
        for (int pass = 0; pass < 3; ++pass) {
            const int r = (widths[size_t(pass)] - 1) / 2;
            for (int y = 0; y < h; ++y) {
                const uint8_t *in = pass == 0
                    ? source.constScanLine(window.top() + y) + qsizetype(window.left()) * kChannels
                    : a + qsizetype(y) * rowBytes;
                boxRow(in, b + qsizetype(y) * rowBytes, w, r);
            }
            std::swap(a, b);
        }
        // Down the columns: each column is its own, so only the region's
        // columns are needed, and the last pass writes the region's rows
        // straight into the image.
        const qsizetype inset = qsizetype(region.left() - window.left()) * kChannels;
        const qsizetype bytes = qsizetype(region.width()) * kChannels;
        for (int pass = 0; pass < 3; ++pass) {
            const int r = (widths[size_t(pass)] - 1) / 2;
            Columns columns{a + inset, rowBytes, b + inset, rowBytes, bytes, h, 0, h};
            if (pass == 2) {
                columns.out = image.scanLine(region.top()) + qsizetype(region.left()) * kChannels;
                columns.outStride = image.bytesPerLine();
                columns.firstOut = region.top() - window.top();
                columns.endOut = region.bottom() + 1 - window.top();
            }
            boxColumns(columns, r, sums);
            std::swap(a, b);
        }
    }
    return true;
}

bool blurRegions(const QImage &source, QImage &image, const QList<QRect> &regions, double sigma)
{
    QList<Region> each;
    each.reserve(regions.size());
    for (const QRect &rect : regions)
        each.append(Region{rect, sigma});
    return blurRegions(source, image, each);
}

bool blurRegions(QImage &image, const QList<QRect> &regions, double sigma)
{
    const QImage unblurred = image.copy();
    return blurRegions(unblurred, image, regions, sigma);
}

} // namespace flatten_blur
