#include "grey_image.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Luminance over this many shades is contrast enough: nearly every screenshot has it, and takes
// the plain grey without its colours being looked at. Under it the text recogniser's preparation
// takes ink for none (ink closer than this to its ground is shading or noise to it).
constexpr int kEnoughSpread = 48;
// A colour grey is taken only where it spreads over this many times the luminance's shades; else
// the luminance itself is stretched.
constexpr int kWiderByNum = 5;
constexpr int kWiderByDen = 4;
// Below this spread nothing stands out of anything: a stretch would make text of noise.
constexpr int kLeastSpread = 24;
// The spread is judged on every kSampleStep-th pixel of every kSampleStep-th row, leaving out
// this share of them at either end: specks, and the anti-aliased edges.
constexpr int kSampleStep = 4;
constexpr double kOutlierShare = 0.005;
// Ink's contrast to the ground right beside it: the difference between the darkest and the
// lightest shade of a square this wide, taken where the squares differ most (but for the same
// share of them). A gradient or a photo changes its shade over far more than a square, so that
// the ground's own spread over the picture does not count: a channel that turns a gradient
// between two colours into a ramp from black to white spreads wide, while the text sinks into
// the half of the ramp that is its own shade.
constexpr int kSquare = 4;

QImage onWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

struct Spread {
    int low = 0, high = 0, median = 0;
    int width() const { return high - low; }
};

template <typename Sample>
Spread spreadOf(int height, int width, Sample sample)
{
    std::array<int, 511> counts{};
    int total = 0;
    for (int y = kSampleStep / 2; y < height; y += kSampleStep)
        for (int x = kSampleStep / 2; x < width; x += kSampleStep) {
            ++counts[size_t(sample(x, y))];
            ++total;
        }
    const auto at = [&](double share) {
        const int wanted = std::max(1, int(total * share));
        int seen = 0;
        for (int v = 0; v < int(counts.size()); ++v) {
            seen += counts[size_t(v)];
            if (seen >= wanted)
                return v;
        }
        return int(counts.size()) - 1;
    };
    return Spread{at(kOutlierShare), at(1 - kOutlierShare), at(0.5)};
}

// Values from 0 to 510 of each shade of a pixel: its grey and each channel doubled, and the
// differences of two channels offset by 255.
constexpr int kShadeCount = 7;
using Values = std::array<int, kShadeCount>;

Values valuesOf(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return {2 * qGray(c), 2 * r, 2 * g, 2 * b, r - g + 255, g - b + 255, r - b + 255};
}

// Each shade's contrast between ink and the ground beside it (kSquare).
Values localContrasts(const QImage &colour)
{
    const int w = colour.width(), h = colour.height();
    const int columns = (w + kSquare - 1) / kSquare;
    std::vector<Values> low(static_cast<size_t>(columns)), high(static_cast<size_t>(columns));
    std::array<std::array<int, 511>, kShadeCount> counts{};
    int total = 0;
    for (int top = 0; top < h; top += kSquare) {
        std::fill(low.begin(), low.end(), Values{510, 510, 510, 510, 510, 510, 510});
        std::fill(high.begin(), high.end(), Values{});
        for (int y = top; y < std::min(h, top + kSquare); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const Values v = valuesOf(row[x]);
                Values &l = low[size_t(x / kSquare)], &u = high[size_t(x / kSquare)];
                for (int i = 0; i < kShadeCount; ++i) {
                    l[size_t(i)] = std::min(l[size_t(i)], v[size_t(i)]);
                    u[size_t(i)] = std::max(u[size_t(i)], v[size_t(i)]);
                }
            }
        }
        for (int c = 0; c < columns; ++c) {
            for (int i = 0; i < kShadeCount; ++i)
                ++counts[size_t(i)][size_t(high[size_t(c)][size_t(i)] - low[size_t(c)][size_t(i)])];
            ++total;
        }
    }
    Values contrasts{};
    const int wanted = std::max(1, int(total * (1 - kOutlierShare)));
    for (int i = 0; i < kShadeCount; ++i) {
        int seen = 0, v = 0;
        while (v < 510 && (seen += counts[size_t(i)][size_t(v)]) < wanted)
            ++v;
        contrasts[size_t(i)] = v;
    }
    return contrasts;
}

} // namespace

QImage greyOnWhite(const QImage &image)
{
    return onWhite(image).convertToFormat(QImage::Format_Grayscale8);
}

QImage greyKeepingContrast(const QImage &image)
{
    QImage grey = greyOnWhite(image);
    if (grey.isNull())
        return grey;
    // Doubled, as the colour shades below are.
    const Spread luminance =
        spreadOf(grey.height(), grey.width(), [&](int x, int y) { return 2 * grey.constScanLine(y)[x]; });
    if (luminance.width() >= 2 * kEnoughSpread)
        return grey;

    const QImage colour = onWhite(image).convertToFormat(QImage::Format_RGB32);
    // Ink that stands out of the ground beside it in grey is read in grey, however little the
    // picture's grey spreads (small text on a gradient or a flat colour).
    const Values contrasts = localContrasts(colour);
    if (contrasts[0] >= 2 * kEnoughSpread)
        return grey;
    // The colour shade whose ink stands out most, where it stands out a quarter more than in grey.
    size_t best = 0;
    for (size_t i = 1; i < contrasts.size(); ++i)
        if (contrasts[i] > contrasts[best] && contrasts[i] > contrasts[0] * kWiderByNum / kWiderByDen)
            best = i;
    const Spread widest = best == 0 ? luminance : spreadOf(colour.height(), colour.width(), [&](int x, int y) {
        return valuesOf(reinterpret_cast<const QRgb *>(colour.constScanLine(y))[x])[best];
    });
    if (widest.width() < 2 * kLeastSpread)
        return grey;

    // The picture's most common shades light: the ground, against which the engine reads ink.
    const bool invert = widest.median - widest.low < widest.high - widest.median;
    std::array<uchar, 511> stretched{};
    for (int v = 0; v < int(stretched.size()); ++v) {
        const int shade = std::clamp((v - widest.low) * 255 / widest.width(), 0, 255);
        stretched[size_t(v)] = uchar(invert ? 255 - shade : shade);
    }
    if (best == 0) {
        for (int y = 0; y < grey.height(); ++y) {
            uchar *row = grey.scanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                row[x] = stretched[size_t(2 * row[x])];
        }
        return grey;
    }
    for (int y = 0; y < grey.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            out[x] = stretched[size_t(valuesOf(in[x])[best])];
    }
    return grey;
}
