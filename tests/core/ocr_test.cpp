/*
 * Tests the ocr module's reading order, its visible-text check, text recognition and barcode
 * reading. All images are drawn at run time: text with QPainter, and codes with ZXing's writer
 * copied module by module into QImages. sortIntoReadingOrder is checked on hand-built TextBlocks
 * in normalised coordinates, and recognition on saved two-column pages in a light and a dark
 * theme. Barcode reading is checked on rows of codes, on inverted codes and on codes placed on a
 * dark page. The file and path entry points must return empty results, not fail, for blank,
 * non-image and missing files.
 */
#include "core/ocr.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

// Defined before the ZXing headers so that they see it when they are included.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/temp_home.h"

namespace {

// A block 0.2 wide and 0.01 high, centred vertically on midY, so two blocks' centres differ by
// exactly the difference of their midY.
TextBlock line(const char *text, double midY, double left)
{
    return TextBlock{QString::fromUtf8(text), QRectF(left, midY - 0.005, 0.2, 0.01)};
}

QStringList textsOf(const QList<TextBlock> &blocks)
{
    QStringList texts;
    for (const TextBlock &block : blocks)
        texts.append(block.text);
    return texts;
}

// Two columns whose lines sit half a line apart, light on dark or dark on light.
QImage twoColumns(bool dark)
{
    // The right column's baselines sit 35 px below the left's, half the 70 px line pitch.
    // Baselines therefore alternate left and right down the page: 60, 95, 130, 165, 200, 235.
    QImage image(900, 260, QImage::Format_RGB32);
    image.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x1f));
    const char *left[] = {"Morning report", "Quarterly budget", "Shipping status"};
    const char *right[] = {"Invoice number", "Weekly planner", "Customer support"};
    for (int i = 0; i < 3; ++i) {
        painter.drawText(40, 60 + i * 70, QString::fromUtf8(left[i]));
        painter.drawText(520, 95 + i * 70, QString::fromUtf8(right[i]));
    }
    return image;
}

// A QR code of `payload`; with the binary character set each character is one byte.
QImage qrCode(const std::wstring &payload, int size, ZXing::CharacterSet characters = ZXing::CharacterSet::UTF8)
{
    // Each matrix module becomes one grayscale pixel, black where set; setMargin(2) leaves a quiet
    // border around the code.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(characters)
                                        .setMargin(2)
                                        .encode(payload, size, size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// A code of any format, dark modules on a light ground, `width` × `height` at least.
QImage barcodeImage(ZXing::BarcodeFormat format, const std::wstring &payload, int width, int height)
{
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(10).encode(payload, width, height);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Codes side by side on a white page, in the order given.
QImage codes(const std::vector<std::wstring> &payloads, ZXing::CharacterSet characters = ZXing::CharacterSet::UTF8)
{
    // Codes are requested at 220 px and placed every 260 px from x = 20 at y = 30. Three payloads
    // give a page 3 × 260 + 40 = 820 px wide, and its 300 px height holds 30 + 220.
    QImage page(int(payloads.size()) * 260 + 40, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (size_t i = 0; i < payloads.size(); ++i)
        painter.drawImage(int(20 + i * 260), 30, qrCode(payloads[i], 220, characters));
    return page;
}

} // namespace

TEST(OcrReadingOrderTest, RowsWithinOnePercentReadLeftToRight)
{
    struct Row {
        const char *what;
        QList<TextBlock> blocks;
        QStringList expected;
    };
    // 0.009 is within the 1% tolerance, so both blocks share a row and left edges 0.1 < 0.6 put
    // "left" first. At 0.011 they are separate rows, and the smaller centre, 0.500, comes first.
    const Row rows[] = {
        {"centres 0.009 apart: left edge decides", {line("right", 0.500, 0.6), line("left", 0.509, 0.1)}, {"left", "right"}},
        {"centres 0.011 apart: centres decide", {line("right", 0.500, 0.6), line("left", 0.511, 0.1)}, {"right", "left"}},
        {"rows top to bottom", {line("c", 0.9, 0.1), line("a", 0.1, 0.5), line("b", 0.5, 0.3)}, {"a", "b", "c"}},
        {"ties keep their order", {line("first", 0.3, 0.2), line("second", 0.3, 0.2), line("third", 0.3, 0.2)},
         {"first", "second", "third"}},
        // Each neighbour pair counts as one row, the ends do not: the merge decides.
        {"a creeping chain", {line("A", 0.000, 0.5), line("B", 0.008, 0.3), line("C", 0.016, 0.1)}, {"A", "C", "B"}},
        {"nothing", {}, {}},
    };
    for (const Row &row : rows) {
        // Copied because the sort works in place on its argument.
        QList<TextBlock> blocks = row.blocks;
        ocr::sortIntoReadingOrder(blocks);
        EXPECT_EQ(textsOf(blocks), row.expected) << row.what;
    }
}

TEST(OcrReadingOrderTest, LongCreepingChainsSortWithoutHarm)
{
    // Many lines whose centres creep down less than the row tolerance from one to the next: the
    // test is no strict weak order here, which must not matter to the sort.
    QList<TextBlock> blocks;
    for (int i = 0; i < 500; ++i)
        blocks.append(line(QByteArray::number(i).constData(), 0.3 + (i % 97) * 0.004, ((i * 37) % 100) / 100.0));
    QList<TextBlock> sorted = blocks;
    ocr::sortIntoReadingOrder(sorted);
    ASSERT_EQ(sorted.size(), blocks.size());
    // Comparing both text lists after sorting them proves the result is a permutation, with
    // nothing lost or duplicated.
    QStringList before = textsOf(blocks), after = textsOf(sorted);
    before.sort();
    after.sort();
    EXPECT_EQ(before, after);
    // Sorting the same input again must give exactly the same order.
    QList<TextBlock> again = blocks;
    ocr::sortIntoReadingOrder(again);
    EXPECT_EQ(again, sorted);
}

TEST(OcrTextTest, VisibleTextIsMoreThanWhiteSpaceAndInvisibleMarks)
{
    const struct {
        const char *text;
        bool visible;
    } cases[] = {
        {"", false},
        {" ", false},
        {"\t\n\r", false},
        {"\u00a0\u2003", false}, // no-break and em spaces
        {"\u200b\u200d", false},  // zero-width space and joiner
        {" .", true},
        {"\u00e9", true},
        {"\U0001F511", true}, // outside the basic plane
    };
    // Whitespace, no-break and zero-width characters don't count. A lone dot or an accented letter
    // does, as does a character outside the basic plane, which QString holds as a surrogate pair.
    for (const auto &c : cases)
        EXPECT_EQ(ocr::hasVisibleText(QString::fromUtf8(c.text)), c.visible) << c.text;
}

TEST(OcrTest, ReadsTwoColumnsLineByLineInEitherTheme)
{
    QTemporaryDir dir;
    for (bool dark : {false, true}) {
        const QString path = dir.filePath(dark ? "dark.png" : "light.png");
        ASSERT_TRUE(twoColumns(dark).save(path));
        // The expected text joins the six lines with newlines in the interleaved order of
        // twoColumns' baselines.
        const ocr::Recognition result = ocr::recognize(path).result();
        EXPECT_EQ(result.text, "Morning report\nInvoice number\nQuarterly budget\nWeekly planner\n"
                               "Shipping status\nCustomer support")
            << (dark ? "dark" : "light");
        ASSERT_EQ(result.blocks.size(), 6);
        const QRectF first = result.blocks.front().rect;
        const QRectF second = result.blocks.at(1).rect;
        // Normalised, origin at the top left.
        EXPECT_NEAR(first.left(), 40.0 / 900, 0.02);
        EXPECT_NEAR(second.left(), 520.0 / 900, 0.02);
        EXPECT_NEAR(first.center().y(), 54.0 / 260, 0.04);
        EXPECT_NEAR(second.center().y(), 89.0 / 260, 0.04);
        // The last baseline is at 235 px, 235/260 ≈ 0.90, so the top of that block falls between
        // 0.7 and 1.
        EXPECT_LT(result.blocks.back().rect.top(), 1.0);
        EXPECT_GT(result.blocks.back().rect.top(), 0.7);
        for (const TextBlock &block : result.blocks)
            EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(block.rect)) << block.text.toStdString();
    }
}

TEST(OcrTest, FailuresAndEmptyImagesGiveEmptyResults)
{
    QTemporaryDir dir;
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(dir.filePath("blank.png")));
    ASSERT_TRUE(testing_support::writeFile(dir.filePath("text.png"), "not an image at all"));
    // A white page has no text, text.png holds bytes that are no image, and missing.png doesn't
    // exist. Each must give a default Recognition and no barcodes.
    for (const char *name : {"blank.png", "text.png", "missing.png"}) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(ocr::recognizeFile(path), ocr::Recognition{}) << name;
        EXPECT_TRUE(ocr::barcodes(path).result().isEmpty()) << name;
    }
    // A null image and a tiny 2 × 2 image also give an empty Recognition.
    EXPECT_EQ(ocr::recognizeImage(QImage()), ocr::Recognition{});
    EXPECT_EQ(ocr::recognizeImage(QImage(2, 2, QImage::Format_RGB32)), ocr::Recognition{});
}

TEST(OcrBarcodeTest, PayloadsOnceEachInTheOrderFirstFound)
{
    QTemporaryDir dir;
    const QString link = QStringLiteral("https://example.com/a");
    const QString wifi = QStringLiteral("WIFI:S:Home;T:WPA;P:secret;;");
    // The codes stand in one row; the reader finds them from left to right, and a later
    // copy of a payload found already adds nothing.
    struct Case {
        std::vector<std::wstring> row;
        QStringList expected;
    };
    // Each row repeats its first payload in third place, so only two payloads are expected, in
    // left-to-right order of first appearance.
    const Case cases[] = {
        {{L"https://example.com/a", L"WIFI:S:Home;T:WPA;P:secret;;", L"https://example.com/a"}, {link, wifi}},
        {{L"WIFI:S:Home;T:WPA;P:secret;;", L"https://example.com/a", L"WIFI:S:Home;T:WPA;P:secret;;"}, {wifi, link}},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file before it is read.
        const QString path = dir.filePath("codes.png");
        ASSERT_TRUE(codes(c.row).save(path));
        EXPECT_EQ(ocr::barcodes(path).result(), c.expected);
    }

    const QString single = dir.filePath("single.png");
    // A payload with non-ASCII letters, encoded as UTF-8, must come back as the same QString.
    ASSERT_TRUE(codes({L"Grüße aus Köln"}).save(single));
    EXPECT_EQ(ocr::barcodesInFile(single), QStringList{QStringLiteral("Grüße aus Köln")});

    // A code that carries bytes rather than text gives no payload.
    std::wstring bytes;
    // 40 byte values from a fixed formula, written with the binary character set so each becomes
    // one byte.
    for (int i = 0; i < 40; ++i)
        bytes.push_back(wchar_t((i * 53 + 7) & 0xff));
    const QString binary = dir.filePath("binary.png");
    ASSERT_TRUE(codes({bytes}, ZXing::CharacterSet::BINARY).save(binary));
    EXPECT_TRUE(ocr::barcodesInFile(binary).isEmpty());
}

TEST(OcrBarcodeTest, LightCodesOnADarkGroundAreReadAsTheirOriginals)
{
    struct Sample {
        const char *what;
        ZXing::BarcodeFormat format;
        std::wstring payload;
        int width, height;
    };
    // Two-dimensional and linear formats, each requested at a size suited to its shape.
    const Sample samples[] = {
        {"QR code", ZXing::BarcodeFormat::QRCode, L"https://example.com/dark", 220, 220},
        {"Code 128", ZXing::BarcodeFormat::Code128, L"LUMBRIX-0042", 360, 90},
        {"Data Matrix", ZXing::BarcodeFormat::DataMatrix, L"Order 7731", 160, 160},
        {"EAN-13", ZXing::BarcodeFormat::EAN13, L"4006381333931", 300, 100},
    };
    // Dark-mode pages show light modules on near-black, not only a negated copy.
    const auto onDarkPage = [](const QImage &light) {
        QImage page(760, 480, QImage::Format_RGB32);
        page.fill(QColor(0x1e, 0x1e, 0x1e));
        QImage tinted = light.convertToFormat(QImage::Format_RGB32);
        // Each pixel is split at grey 127 into two tones: light becomes #e6e6e6, and dark becomes
        // #1e1e1e, the page's own colour. The code's dark parts therefore merge into the ground.
        for (int y = 0; y < tinted.height(); ++y)
            for (int x = 0; x < tinted.width(); ++x)
                tinted.setPixel(x, y, qGray(tinted.pixel(x, y)) > 127 ? qRgb(0xe6, 0xe6, 0xe6) : qRgb(0x1e, 0x1e, 0x1e));
        // The code is drawn at (180, 120) on the 760 × 480 page.
        QPainter(&page).drawImage(180, 120, tinted);
        return page;
    };
    for (const Sample &sample : samples) {
        SCOPED_TRACE(sample.what);
        const QImage original = barcodeImage(sample.format, sample.payload, sample.width, sample.height);
        const QStringList expected{QString::fromStdWString(sample.payload)};
        // The original is asserted first, so a failure below comes from inversion and not from the
        // code itself.
        ASSERT_EQ(ocr::barcodesInImage(original), expected);
        QImage negated = original;
        // invertPixels swaps black and white, giving light modules on a black ground.
        negated.invertPixels();
        EXPECT_EQ(ocr::barcodesInImage(negated), expected) << "negated";
        EXPECT_EQ(ocr::barcodesInImage(onDarkPage(negated)), expected) << "on a #1e1e1e page";
    }
}
