#include "inspector/flatten_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace flatten_blur {
namespace {

constexpr int kChannels = 4;

// One pass of a box of width 2r+1 along a row of `count` pixels of four
// bytes each, `stride` bytes apart; the pixels before the first and after
// the last repeat them.
void boxRow(const uint8_t *in, uint8_t *out, int count, int stride, int r)
{
    const int width = 2 * r + 1;
    // Rounded division by the box width through one multiplication.
    const uint64_t scale = (uint64_t(1) << 32) / uint64_t(width);
    const auto at = [&](int i) { return in + ptrdiff_t(std::clamp(i, 0, count - 1)) * stride; };
    uint32_t sum[kChannels] = {};
    for (int i = -r; i <= r; ++i) {
        const uint8_t *p = at(i);
        for (int c = 0; c < kChannels; ++c)
            sum[c] += p[c];
    }
    for (int x = 0; x < count; ++x) {
        uint8_t *o = out + ptrdiff_t(x) * stride;
        for (int c = 0; c < kChannels; ++c)
            o[c] = uint8_t((uint64_t(sum[c]) * scale + (uint64_t(1) << 31)) >> 32);
        const uint8_t *add = at(x + r + 1);
        const uint8_t *drop = at(x - r);
        for (int c = 0; c < kChannels; ++c)
            sum[c] += uint32_t(add[c]) - drop[c];
    }
}

// One pass of a box down every column of a window of rows at once: the
// column sums slide down the rows, which keeps the reads in row order.
void boxColumns(const uint8_t *in, uint8_t *out, int width, int height, qsizetype rowBytes, int r,
                std::vector<uint32_t> &sums)
{
    const int box = 2 * r + 1;
    const uint64_t scale = (uint64_t(1) << 32) / uint64_t(box);
    const qsizetype lanes = qsizetype(width) * kChannels;
    const auto row = [&](int y) { return in + qsizetype(std::clamp(y, 0, height - 1)) * rowBytes; };
    std::fill(sums.begin(), sums.begin() + lanes, 0u);
    for (int y = -r; y <= r; ++y) {
        const uint8_t *p = row(y);
        for (qsizetype i = 0; i < lanes; ++i)
            sums[size_t(i)] += p[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *o = out + qsizetype(y) * rowBytes;
        for (qsizetype i = 0; i < lanes; ++i)
            o[i] = uint8_t((uint64_t(sums[size_t(i)]) * scale + (uint64_t(1) << 31)) >> 32);
        const uint8_t *add = row(y + r + 1);
        const uint8_t *drop = row(y - r);
        for (qsizetype i = 0; i < lanes; ++i)
            sums[size_t(i)] += uint32_t(add[i]) - drop[i];
    }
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

bool blurRegions(QImage &image, const QList<QRect> &regions, double sigma)
{
    if (image.depth() != 32)
        return false;
    QRect covered;
    QList<QRect> clipped;
    for (const QRect &region : regions) {
        const QRect inside = region.intersected(image.rect());
        if (inside.isEmpty())
            continue;
        clipped.append(inside);
        covered |= inside;
    }
    if (clipped.isEmpty())
        return true;
    // Pixels further than the reach from every region cannot change one of
    // its pixels; the window's inner edges only disturb pixels within the
    // reach of them, which lie outside the regions.
    const int spread = reach(sigma);
    const QRect window = covered.adjusted(-spread, -spread, spread, spread).intersected(image.rect());
    const int w = window.width(), h = window.height();
    const qsizetype rowBytes = qsizetype(w) * kChannels;
    std::vector<uint8_t> a, b;
    std::vector<uint32_t> sums;
    try {
        a.resize(size_t(rowBytes) * size_t(h));
        b.resize(size_t(rowBytes) * size_t(h));
        sums.resize(size_t(rowBytes));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(a.data() + qsizetype(y) * rowBytes,
                    image.constScanLine(window.top() + y) + qsizetype(window.left()) * kChannels, size_t(rowBytes));

    const std::array<int, 3> widths = boxWidths(sigma);
    for (int width : widths) {
        for (int y = 0; y < h; ++y)
            boxRow(a.data() + qsizetype(y) * rowBytes, b.data() + qsizetype(y) * rowBytes, w, kChannels,
                   (width - 1) / 2);
        std::swap(a, b);
    }
    for (int width : widths) {
        boxColumns(a.data(), b.data(), w, h, rowBytes, (width - 1) / 2, sums);
        std::swap(a, b);
    }

    // Every region takes its pixels from the one blurred window.
    for (const QRect &region : clipped) {
        const qsizetype bytes = qsizetype(region.width()) * kChannels;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const uint8_t *from = a.data() + qsizetype(y - window.top()) * rowBytes
                + qsizetype(region.left() - window.left()) * kChannels;
            std::memcpy(image.scanLine(y) + qsizetype(region.left()) * kChannels, from, size_t(bytes));
        }
    }
    return true;
}

} // namespace flatten_blur
