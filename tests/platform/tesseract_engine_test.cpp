#include "platform/tesseract_engine.h"

#include <QFont>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "support/event_wait.h"

namespace {

using namespace std::chrono_literals;

QImage words(const QString &text)
{
    QImage image(520, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 55, text);
    return image;
}

// Frees the idle engines now and puts the usual spell back.
void freeIdleEngines()
{
    tesseract_engine::setQuietSpell(0ms);
    ASSERT_TRUE(testing_support::waitFor([] { return tesseract_engine::loadedEngines() == 0; }, 5000));
    tesseract_engine::setQuietSpell(20s);
}

class TessdataPrefix {
public:
    explicit TessdataPrefix(const QByteArray &value) : m_old(qgetenv("TESSDATA_PREFIX")), m_had(qEnvironmentVariableIsSet("TESSDATA_PREFIX"))
    {
        qputenv("TESSDATA_PREFIX", value);
    }
    ~TessdataPrefix()
    {
        if (m_had)
            qputenv("TESSDATA_PREFIX", m_old);
        else
            qunsetenv("TESSDATA_PREFIX");
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(TesseractEngineTest, DarkBackgroundsTurnLightAsAWholeImageMeanSaysAtAnyWidth)
{
    // Wider than the enlargement bound, so the prepared image keeps the original's pixels.
    const int w = 2301, h = 57, radius = 12;
    QImage image(w, h, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Panels of either polarity with specks of text in them.
            const bool dark = ((x / 97) + (y / 31)) % 2 == 0;
            const int speck = int(random() % 7) == 0 ? (dark ? 200 : -200) : 0;
            image.scanLine(y)[x] = uchar(std::clamp((dark ? 40 : 215) + speck + int(random() % 21) - 10, 0, 255));
        }
    }
    double scale = 0;
    const QImage prepared = tesseract_engine::prepared(image, &scale);
    ASSERT_EQ(scale, 1);
    ASSERT_EQ(prepared.size(), image.size());
    int inverted = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            qint64 sum = 0, count = 0;
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy) {
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                    sum += image.constScanLine(yy)[xx];
                    ++count;
                }
            }
            const uchar original = image.constScanLine(y)[x];
            const uchar expected = sum < 128 * count ? uchar(255 - original) : original;
            inverted += expected != original;
            ASSERT_EQ(prepared.constScanLine(y)[x], expected) << x << "," << y;
        }
    }
    EXPECT_GT(inverted, w * h / 3);
}

TEST(TesseractEngineTest, WithoutLanguageDataNothingIsReadAndAnEmptyImageIsStillEmpty)
{
    freeIdleEngines();
    QTemporaryDir empty;
    {
        TessdataPrefix wrong(empty.path().toLocal8Bit());
        EXPECT_FALSE(tesseract_engine::available());
        EXPECT_EQ(tesseract_engine::readLines(words("Quarterly report")), std::nullopt);
        EXPECT_EQ(tesseract_engine::loadedEngines(), 0);
    }
    EXPECT_TRUE(tesseract_engine::available());
    // An image too small to hold text is read as holding none, not as unreadable.
    EXPECT_EQ(tesseract_engine::readLines(QImage()), QList<tesseract_engine::Line>());
    EXPECT_EQ(tesseract_engine::readLines(QImage(2, 2, QImage::Format_RGB32)), QList<tesseract_engine::Line>());
    const auto lines = tesseract_engine::readLines(words("Quarterly report"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1);
    EXPECT_EQ(lines->front().text, "Quarterly report");
}

TEST(TesseractEngineTest, AsManyEnginesAsImagesReadAtOnceFreedAfterAQuietSpell)
{
    freeIdleEngines();
    const QImage image = words("Invoice number");
    // One image after another, each on a thread of its own: one engine serves them all.
    for (int i = 0; i < 4; ++i) {
        std::thread reader([&] { EXPECT_TRUE(tesseract_engine::readLines(image)); });
        reader.join();
    }
    EXPECT_EQ(tesseract_engine::loadedEngines(), 1);

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] { EXPECT_TRUE(tesseract_engine::readLines(image)); });
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_GE(tesseract_engine::loadedEngines(), 1);
    EXPECT_LE(tesseract_engine::loadedEngines(), 3);

    tesseract_engine::setQuietSpell(100ms);
    EXPECT_TRUE(testing_support::waitFor([] { return tesseract_engine::loadedEngines() == 0; }, 5000));
    tesseract_engine::setQuietSpell(20s);
    // A later image loads an engine again.
    const auto lines = tesseract_engine::readLines(image);
    ASSERT_TRUE(lines);
    EXPECT_EQ(tesseract_engine::loadedEngines(), 1);
}
