// PNGs written for speed read back as the same picture with their text chunks,
// keys with colons included.
#include <QImage>

#include <gtest/gtest.h>

#include "gallery/quick_png.h"

TEST(QuickPng, ReadsBackTheSamePixelsAndTexts)
{
    struct Row {
        QImage::Format format;
        QColor colour;
    };
    const Row rows[] = {
        {QImage::Format_RGB32, QColor(200, 30, 90)},
        {QImage::Format_ARGB32_Premultiplied, QColor(200, 30, 90, 128)},
        {QImage::Format_ARGB32_Premultiplied, QColor(0, 0, 0, 0)},
        {QImage::Format_Grayscale8, QColor(77, 77, 77)},
    };
    for (const Row &row : rows) {
        QImage image(7, 5, row.format);
        image.fill(Qt::white);
        image.setPixelColor(3, 2, row.colour);
        const QByteArray png = quick_png::encode(image, {{"Thumb::URI", "file:///a%20b.png"}, {"Thumb::MTime", "42"}});
        ASSERT_FALSE(png.isEmpty()) << row.format;
        const QImage back = QImage::fromData(png, "png");
        ASSERT_EQ(back.size(), QSize(7, 5)) << row.format;
        EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel()) << row.format;
        EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::white)) << row.format;
        const QColor read = back.pixelColor(3, 2);
        // Premultiplied half-transparent pixels may round by one.
        EXPECT_LE(std::abs(read.red() - row.colour.red()) + std::abs(read.green() - row.colour.green())
                      + std::abs(read.blue() - row.colour.blue()),
                  row.colour.alpha() == 255 ? 0 : 3)
            << row.format;
        EXPECT_EQ(read.alpha(), row.colour.alpha()) << row.format;
        EXPECT_EQ(back.text("Thumb::URI"), "file:///a%20b.png") << row.format;
        EXPECT_EQ(back.text("Thumb::MTime"), "42") << row.format;
    }
    EXPECT_TRUE(quick_png::encode(QImage()).isEmpty());
}
