// Counting what a drawing shows of a colour, for tests that check pictures.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace testing_support {

// Pixels of the picture within `drawn` that are near `colour`.
inline int pixelsNear(const QImage &drawn, QColor colour)
{
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
    int near = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            near += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                        + std::abs(pixel.blue() - colour.blue())
                    < 40;
        }
    }
    return near;
}

} // namespace testing_support
