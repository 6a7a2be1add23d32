// PNGs written for speed read back as the same picture with their text chunks,
// keys with colons included; PNGs of other writers read as Qt reads them.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "gallery/quick_png.h"

namespace {

// Writes the image with Qt's own PNG writer into an in-memory buffer, so the tests can feed
// quick_png bytes produced by another encoder; a failed write leaves the returned bytes empty.
QByteArray qtPng(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return buffer.data();
}

// Searches the decoded name/value pairs in order and returns the first value whose name equals
// key; a missing key gives an empty QByteArray, so a lost text chunk makes the comparison fail
// instead of crashing.
QByteArray textOf(const quick_png::Texts &texts, const char *key)
{
    for (const auto &[name, value] : texts) {
        if (name == key)
            return value;
    }
    return {};
}

} // namespace

TEST(QuickPng, ReadsBackTheSamePixelsAndTexts)
{
    struct Row {
        QImage::Format format;
        QColor colour;
    };
    // The rows cover opaque RGB, premultiplied and straight alpha at half transparency, a fully
    // transparent pixel and grey, each on a white background whose untouched pixel (0, 0) is
    // checked too.
    const Row rows[] = {
        {QImage::Format_RGB32, QColor(200, 30, 90)},
        {QImage::Format_ARGB32_Premultiplied, QColor(200, 30, 90, 128)},
        {QImage::Format_ARGB32, QColor(200, 30, 90, 128)},
        {QImage::Format_ARGB32_Premultiplied, QColor(0, 0, 0, 0)},
        {QImage::Format_Grayscale8, QColor(77, 77, 77)},
    };
    for (const Row &row : rows) {
        QImage image(7, 5, row.format);
        image.fill(Qt::white);
        image.setPixelColor(3, 2, row.colour);
        const QByteArray png = quick_png::encode(image, {{"Thumb::URI", "file:///a%20b.png"}, {"Thumb::MTime", "42"}});
        ASSERT_FALSE(png.isEmpty()) << row.format;
        quick_png::Texts texts;
        // Each encoding is read twice: by Qt's decoder, which shows the bytes are a PNG another
        // reader accepts, and by quick_png::decode, which also fills texts for the checks below.
        for (const QImage &back : {QImage::fromData(png, "png"), quick_png::decode(png, &texts)}) {
            ASSERT_EQ(back.size(), QSize(7, 5)) << row.format;
            EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel()) << row.format;
            EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::white)) << row.format;
            // The bound is the sum of the three channel differences: 0 for opaque rows, at most 3
            // otherwise, so a channel like red 200 that comes back as 199 after premultiplying at
            // alpha 128 still passes.
            const QColor read = back.pixelColor(3, 2);
            // Premultiplied half-transparent pixels may round by one.
            EXPECT_LE(std::abs(read.red() - row.colour.red()) + std::abs(read.green() - row.colour.green())
                          + std::abs(read.blue() - row.colour.blue()),
                      row.colour.alpha() == 255 ? 0 : 3)
                << row.format;
            // Alpha itself must match exactly in every row, including 0 for the fully transparent
            // one.
            EXPECT_EQ(read.alpha(), row.colour.alpha()) << row.format;
        }
        // Qt's reader exposes the text chunks through text(), so the key with "::" must reach
        // another reader unchanged, not only quick_png.
        const QImage byQt = QImage::fromData(png, "png");
        EXPECT_EQ(byQt.text("Thumb::URI"), "file:///a%20b.png") << row.format;
        EXPECT_EQ(textOf(texts, "Thumb::URI"), "file:///a%20b.png") << row.format;
        EXPECT_EQ(textOf(texts, "Thumb::MTime"), "42") << row.format;
    }
    // A null image encodes to empty bytes, the failure signal the ASSERT_FALSE above relies on.
    EXPECT_TRUE(quick_png::encode(QImage()).isEmpty());
}

TEST(QuickPng, NoisyImagesLargerThanOneChunkReadBackPixelForPixel)
{
    // Noise does not compress: the data spans several chunks, and every
    // width leaves some pixels after the last group of four.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (const int width : {701, 702, 703, 704}) {
            QImage image(width, 700, format);
            quint32 seed = 12345u + quint32(width);
            for (int y = 0; y < image.height(); ++y) {
                auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // RGB32 has no alpha, so its top byte is forced to 0xff; otherwise the
                    // comparison after decoding would differ in bytes the format ignores.
                    row[x] = format == QImage::Format_RGB32 ? (seed | 0xff000000u) : seed;
                }
            }
            const QByteArray png = quick_png::encode(image);
            // 1 << 20 is 1 MiB; 701 × 700 pixels carry about 1.47 MB of colour bytes alone, so
            // noise that stays incompressible clears it.
            ASSERT_GT(png.size(), 1 << 20) << width;
            // Both decoders may return another format, so each result is converted back before the
            // pixel-for-pixel comparison.
            EXPECT_EQ(QImage::fromData(png, "png").convertToFormat(format), image) << format << " " << width;
            EXPECT_EQ(quick_png::decode(png).convertToFormat(format), image) << format << " " << width;
        }
    }
}

TEST(QuickPng, ReadsOtherWritersKindsAndRefusesDamagedFiles)
{
    // Palette, grey, 16 bits and alpha, as other programs write thumbnails.
    QImage source(9, 4, QImage::Format_ARGB32);
    source.fill(QColor(10, 120, 240, 200));
    source.setPixelColor(8, 3, QColor(250, 250, 0, 255));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8,
                                        QImage::Format_Grayscale8, QImage::Format_Grayscale16,
                                        QImage::Format_RGBA64}) {
        QImage image = source.convertToFormat(format);
        const QByteArray png = qtPng(image);
        // The expected picture is what Qt reads back, not the source: palette and grey formats
        // change the colours, and quick_png must agree with Qt's reading.
        const QImage expected = QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32);
        const QImage decoded = quick_png::decode(png);
        ASSERT_EQ(decoded.size(), QSize(9, 4)) << format;
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), expected) << format;
    }
    const QByteArray png = qtPng(source);
    EXPECT_TRUE(quick_png::decode(png.left(png.size() / 2)).isNull());
    EXPECT_TRUE(quick_png::decode("not a png at all").isNull());
    QByteArray damaged = png;
    // In a PNG chunk the 4-byte type is followed by its data, so +8 lands 4 bytes into the first
    // IDAT's data; flipping bits there must make decode return a null image.
    damaged[damaged.indexOf("IDAT") + 8] = char(damaged[damaged.indexOf("IDAT") + 8] ^ 0x55);
    EXPECT_TRUE(quick_png::decode(damaged).isNull());
}
