#include "inspector/flatten_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace flatten_blur {
namespace {

constexpr int kChannels = 4;

// Rounded division by a box's width through one multiplication: exact for
// every sum of equal values as long as the box is narrower than 257 pixels,
// which a blur of an image of up to 20,000 pixels' width keeps to.
struct Divider {
    explicit Divider(int width)
        : narrow(width < 257)
        , scale16(uint32_t(std::lround(65536.0 / width)))
        , scale32((uint64_t(1) << 32) / uint64_t(width))
    {
    }
    uint8_t operator()(uint32_t sum) const
    {
        if (narrow)
            return uint8_t((sum * scale16 + 32768u) >> 16);
        return uint8_t((uint64_t(sum) * scale32 + (uint64_t(1) << 31)) >> 32);
    }
    bool narrow;
    uint32_t scale16;
    uint64_t scale32;
};

// One pass of a box of width 2r+1 along a row of `count` pixels of four
// bytes; the pixels before the first and after the last repeat them.
void boxRow(const uint8_t *in, uint8_t *out, int count, int r)
{
    const Divider divide(2 * r + 1);
    const auto at = [&](int i) { return in + ptrdiff_t(std::clamp(i, 0, count - 1)) * kChannels; };
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int i = -r; i <= r; ++i) {
        const uint8_t *p = at(i);
        s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
    }
    const auto step = [&](int x, const uint8_t *add, const uint8_t *drop) {
        uint8_t *o = out + ptrdiff_t(x) * kChannels;
        o[0] = divide(s0), o[1] = divide(s1), o[2] = divide(s2), o[3] = divide(s3);
        s0 += uint32_t(add[0]) - drop[0];
        s1 += uint32_t(add[1]) - drop[1];
        s2 += uint32_t(add[2]) - drop[2];
        s3 += uint32_t(add[3]) - drop[3];
    };
    // Only the ends repeat the edge pixels; the middle reads straight through.
    const int firstPlain = std::min(r, count);
    const int lastPlain = std::max(firstPlain, count - r - 1);
    int x = 0;
    for (; x < firstPlain; ++x)
        step(x, at(x + r + 1), at(x - r));
    const uint8_t *add = in + ptrdiff_t(x + r + 1) * kChannels;
    const uint8_t *drop = in + ptrdiff_t(x - r) * kChannels;
    for (; x < lastPlain; ++x, add += kChannels, drop += kChannels)
        step(x, add, drop);
    for (; x < count; ++x)
        step(x, at(x + r + 1), at(x - r));
}

// One pass of a box down every column of a window of rows at once: the
// column sums slide down the rows, which keeps the reads in row order.
template <bool narrow>
void boxColumnsWith(const uint8_t *in, uint8_t *out, int width, int height, qsizetype rowBytes, int r,
                    std::vector<uint32_t> &sums)
{
    const int box = 2 * r + 1;
    const uint32_t scale16 = uint32_t(std::lround(65536.0 / box));
    const uint64_t scale32 = (uint64_t(1) << 32) / uint64_t(box);
    const qsizetype lanes = qsizetype(width) * kChannels;
    const auto row = [&](int y) { return in + qsizetype(std::clamp(y, 0, height - 1)) * rowBytes; };
    uint32_t *sum = sums.data();
    std::fill(sum, sum + lanes, 0u);
    for (int y = -r; y <= r; ++y) {
        const uint8_t *p = row(y);
        for (qsizetype i = 0; i < lanes; ++i)
            sum[i] += p[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *o = out + qsizetype(y) * rowBytes;
        const uint8_t *add = row(y + r + 1);
        const uint8_t *drop = row(y - r);
        for (qsizetype i = 0; i < lanes; ++i) {
            if constexpr (narrow)
                o[i] = uint8_t((sum[i] * scale16 + 32768u) >> 16);
            else
                o[i] = uint8_t((uint64_t(sum[i]) * scale32 + (uint64_t(1) << 31)) >> 32);
            sum[i] += uint32_t(add[i]) - drop[i];
        }
    }
}

void boxColumns(const uint8_t *in, uint8_t *out, int width, int height, qsizetype rowBytes, int r,
                std::vector<uint32_t> &sums)
{
    if (2 * r + 1 < 257)
        boxColumnsWith<true>(in, out, width, height, rowBytes, r, sums);
    else
        boxColumnsWith<false>(in, out, width, height, rowBytes, r, sums);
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

bool blurRegions(const QImage &source, QImage &image, const QList<QRect> &regions, double sigma)
{
    if (source.depth() != 32 || image.depth() != 32 || source.size() != image.size())
        return false;
    QList<QRect> clipped;
    for (const QRect &region : regions) {
        const QRect inside = region.intersected(image.rect());
        if (!inside.isEmpty())
            clipped.append(inside);
    }
    if (clipped.isEmpty())
        return true;
    // Each region is blurred in a window of its own, the region and its reach:
    // pixels further away cannot change one of its pixels, and the window's
    // inner edges only disturb pixels within the reach of them. Every window
    // reads the unblurred source, so overlaps come out as one blur.
    const int spread = reach(sigma);
    QList<QRect> windows;
    qsizetype largest = 0;
    int widest = 0;
    for (const QRect &region : clipped) {
        windows.append(region.adjusted(-spread, -spread, spread, spread).intersected(image.rect()));
        largest = std::max(largest, qsizetype(windows.last().width()) * windows.last().height());
        widest = std::max(widest, windows.last().width());
    }
    // Left uninitialised: every byte is written before it is read.
    std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[size_t(largest) * kChannels]);
    std::unique_ptr<uint8_t[]> second(new (std::nothrow) uint8_t[size_t(largest) * kChannels]);
    std::vector<uint32_t> sums;
    if (!first || !second)
        return false;
    try {
        sums.resize(size_t(widest) * kChannels);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const std::array<int, 3> widths = boxWidths(sigma);
    for (qsizetype i = 0; i < clipped.size(); ++i) {
        const QRect &region = clipped[i];
        const QRect &window = windows[i];
        const int w = window.width(), h = window.height();
        const qsizetype rowBytes = qsizetype(w) * kChannels;
        uint8_t *a = first.get();
        uint8_t *b = second.get();
        for (int y = 0; y < h; ++y)
            std::memcpy(a + qsizetype(y) * rowBytes,
                        source.constScanLine(window.top() + y) + qsizetype(window.left()) * kChannels,
                        size_t(rowBytes));
        for (int width : widths) {
            for (int y = 0; y < h; ++y)
                boxRow(a + qsizetype(y) * rowBytes, b + qsizetype(y) * rowBytes, w, (width - 1) / 2);
            std::swap(a, b);
        }
        for (int width : widths) {
            boxColumns(a, b, w, h, rowBytes, (width - 1) / 2, sums);
            std::swap(a, b);
        }
        const qsizetype bytes = qsizetype(region.width()) * kChannels;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const uint8_t *from = a + qsizetype(y - window.top()) * rowBytes
                + qsizetype(region.left() - window.left()) * kChannels;
            std::memcpy(image.scanLine(y) + qsizetype(region.left()) * kChannels, from, size_t(bytes));
        }
    }
    return true;
}

bool blurRegions(QImage &image, const QList<QRect> &regions, double sigma)
{
    const QImage unblurred = image.copy();
    return blurRegions(unblurred, image, regions, sigma);
}

} // namespace flatten_blur
