#include "grey_image.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <functional>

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

// Values from 0 to 510 of one pixel: a channel doubled, or the difference of two offset by 255.
using Shade = std::function<int(QRgb)>;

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
    const std::array<Shade, 6> shades = {
        [](QRgb c) { return 2 * qRed(c); },
        [](QRgb c) { return 2 * qGreen(c); },
        [](QRgb c) { return 2 * qBlue(c); },
        [](QRgb c) { return qRed(c) - qGreen(c) + 255; },
        [](QRgb c) { return qGreen(c) - qBlue(c) + 255; },
        [](QRgb c) { return qRed(c) - qBlue(c) + 255; },
    };
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb *>(colour.constScanLine(y))[x]; };
    int best = -1;
    Spread widest = Spread{luminance.low, luminance.low + luminance.width() * kWiderByNum / kWiderByDen, 0};
    for (size_t i = 0; i < shades.size(); ++i) {
        const Spread spread =
            spreadOf(colour.height(), colour.width(), [&](int x, int y) { return shades[i](pixel(x, y)); });
        if (spread.width() > widest.width()) {
            best = int(i);
            widest = spread;
        }
    }
    if (best < 0)
        widest = luminance;
    if (widest.width() < 2 * kLeastSpread)
        return grey;

    // The picture's most common shades light: the ground, against which the engine reads ink.
    const bool invert = widest.median - widest.low < widest.high - widest.median;
    std::array<uchar, 511> stretched{};
    for (int v = 0; v < int(stretched.size()); ++v) {
        const int shade = std::clamp((v - widest.low) * 255 / widest.width(), 0, 255);
        stretched[size_t(v)] = uchar(invert ? 255 - shade : shade);
    }
    if (best < 0) {
        for (int y = 0; y < grey.height(); ++y) {
            uchar *row = grey.scanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                row[x] = stretched[size_t(2 * row[x])];
        }
        return grey;
    }
    const Shade &shade = shades[size_t(best)];
    for (int y = 0; y < grey.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            out[x] = stretched[size_t(shade(in[x]))];
    }
    return grey;
}
