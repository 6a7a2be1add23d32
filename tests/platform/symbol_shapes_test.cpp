// Symbols whose theme icon drew the wrong shape in one colour: the empty
// state's check mark came out as a filled square, and the favourite's "off"
// star was as filled as its "on" star.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSet>

#include <gtest/gtest.h>

#include "platform/symbols.h"

namespace {

struct Shape {
    int opaque = 0;
    int clear = 0;
    double coverage = 0;
};

Shape shapeOf(const QImage &drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    Shape shape;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            shape.opaque += alpha > 128;
            shape.clear += alpha < 16;
        }
    }
    shape.coverage = image.isNull() ? 0 : double(shape.opaque) / (image.width() * image.height());
    return shape;
}

// The colours an icon is drawn in, apart from its edges' blends.
int coloursOf(const QImage &drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 250)
                colours.insert(image.pixel(x, y) & 0xf0f0f0);
        }
    }
    return int(colours.size());
}

// The share of the symbol's square that its shape covers.
double coverage(const QString &symbol)
{
    const QImage shape = symbols::pixmap(symbol, 48, Qt::black).toImage();
    return shape.isNull() ? -1 : shapeOf(shape).coverage;
}

} // namespace

TEST(SymbolShapes, OutlinesAreNotFilledShapes)
{
    for (const QPalette &palette : {QPalette(QColor(240, 240, 240)), QPalette(QColor(40, 40, 40))}) {
        symbols::installFallbackTheme(palette);
        const double check = coverage(QStringLiteral("checkmark.circle"));
        EXPECT_GT(check, 0.02) << "a check mark is drawn";
        EXPECT_LT(check, 0.45) << "not a filled square";
        const double off = coverage(QStringLiteral("star"));
        const double on = coverage(QStringLiteral("star.fill"));
        EXPECT_GT(off, 0.02);
        EXPECT_LT(off, on * 0.7) << "the outline star covers less than the filled one";
    }
    symbols::installFallbackTheme(QGuiApplication::palette());
}

// A desktop theme that keeps full-colour pictures under the names the symbols
// stand for, as GNOME's does: drawn in one colour they came out as blank
// shapes (the near-duplicate review's empty page, the toolbar's large
// thumbnail symbol), and shown as they are they stood out beside the
// one-colour symbols (the inspector's first actions).
TEST(SymbolShapes, FullColourDesktopIconsGiveWayToOneColourShapes)
{
    const QPalette light(QColor(240, 240, 240));
    symbols::installFallbackTheme(light);
    const QString desktop = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(paths + QStringList{QStringLiteral(LUMBRIX_TEST_DATA "/icons")});
    QIcon::setThemeName(QStringLiteral("fullcolour"));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("edit-copy"))) << "the fixture theme is found";

    const struct {
        const char *symbol;
        const char *where;
        const char *loadedAs; // the theme's symbolic icon, where it has one
    } cases[] = {
        {"square.on.square", "the near-duplicate review's empty state", "edit-copy-symbolic"},
        {"photo.fill", "the toolbar's large-thumbnail symbol", nullptr},
        {"arrow.up.forward.app", "the inspector's Open Image", nullptr},
        {"folder", "the inspector's Reveal", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + ", " + c.where);
        if (c.loadedAs) {
            EXPECT_EQ(symbols::themeName(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.loadedAs));
        }
        const Shape tinted = shapeOf(symbols::pixmap(QString::fromLatin1(c.symbol), 40, Qt::black).toImage());
        EXPECT_GT(tinted.coverage, 0.02) << "a shape is drawn";
        EXPECT_LT(tinted.coverage, 0.6) << "not the picture's filled outline";
        EXPECT_GT(tinted.clear, 40 * 40 / 3) << "the shape has room around and inside it";
        const QIcon icon = symbols::icon(QString::fromLatin1(c.symbol));
        EXPECT_LE(coloursOf(icon.pixmap(QSize(20, 20)).toImage()), 2) << "shown in one colour";
    }

    QIcon::setThemeName(desktop);
    QIcon::setThemeSearchPaths(paths);
    symbols::installFallbackTheme(QGuiApplication::palette());
}

// Pixels of the icon, of at least half coverage, whose colour is not `colour`.
int pixelsNotIn(const QImage &drawn, const QColor &colour)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    int other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 128)
                continue;
            other += std::abs(qRed(pixel) - colour.red()) > 3 || std::abs(qGreen(pixel) - colour.green()) > 3
                     || std::abs(qBlue(pixel) - colour.blue()) > 3;
        }
    }
    return other;
}

// Breeze, the theme the names fall back on, draws a few of its icons with a
// part in its accent colour (a table's header cell): beside the one-colour
// symbols of GNOME's theme the "Copy as Table" of More Actions stood out in
// blue. And a selected row's symbol stayed dark on the highlight, where its
// title turns light.
TEST(SymbolShapes, EverySymbolIsDrawnInTheTextColourAndSelectedInTheHighlightedTextColour)
{
    const QPalette before = QGuiApplication::palette();
    const QString desktop = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QPalette light(QColor(239, 239, 239), QColor(250, 250, 250));
    light.setColor(QPalette::WindowText, QColor(30, 30, 32));
    light.setColor(QPalette::Highlight, QColor(53, 132, 228));
    light.setColor(QPalette::HighlightedText, Qt::white);
    QPalette dark(QColor(53, 53, 53), QColor(36, 36, 36));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
    dark.setColor(QPalette::HighlightedText, QColor(250, 250, 250));

    for (const bool desktopTheme : {false, true}) {
        for (const bool isDark : {false, true}) {
            const QPalette &palette = isDark ? dark : light;
            SCOPED_TRACE(std::string(desktopTheme ? "a desktop theme without most names" : "the fallback theme alone")
                         + (isDark ? ", dark" : ", light"));
            QGuiApplication::setPalette(palette);
            QIcon::setThemeName(desktop);
            QIcon::setThemeSearchPaths(paths);
            symbols::installFallbackTheme(palette);
            if (desktopTheme) {
                // The fallback theme's folders, which a platform without a
                // desktop gives only once the fallback is installed.
                QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()
                                           + QStringList{QStringLiteral(LUMBRIX_TEST_DATA "/icons")});
                QIcon::setThemeName(QStringLiteral("fullcolour"));
            }
            const QColor text = palette.color(QPalette::WindowText);
            const QColor selected = palette.color(QPalette::HighlightedText);
            for (const QString &symbol : symbols::knownSymbols()) {
                SCOPED_TRACE(symbol.toStdString() + " as " + symbols::themeName(symbol).toStdString());
                const QIcon icon = symbols::icon(symbol);
                ASSERT_FALSE(icon.isNull());
                for (const int side : {16, 22}) {
                    EXPECT_EQ(pixelsNotIn(icon.pixmap(QSize(side, side)).toImage(), text), 0) << side << " px";
                    EXPECT_EQ(pixelsNotIn(icon.pixmap(QSize(side, side), QIcon::Selected).toImage(), selected), 0)
                        << side << " px, selected";
                }
            }
        }
    }

    QGuiApplication::setPalette(before);
    QIcon::setThemeName(desktop);
    QIcon::setThemeSearchPaths(paths);
    symbols::installFallbackTheme(before);
}

// A disabled button's symbol is the same shape, which a widget style fades.
TEST(SymbolShapes, AreDrawnInTheTextColourAtTheSizeAskedFor)
{
    const QRgb text = QGuiApplication::palette().color(QPalette::WindowText).rgb() & 0xffffff;
    const QIcon icon = symbols::icon(QStringLiteral("1.circle"));
    ASSERT_FALSE(icon.isNull());
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : {18, 30, 96}) {
            SCOPED_TRACE(std::to_string(side) + " px at " + std::to_string(ratio));
            const QImage normal = icon.pixmap(QSize(side, side), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(normal.size(), QSize(side, side) * ratio);
            int solid = 0;
            int otherColour = 0;
            for (int y = 0; y < normal.height(); ++y) {
                for (int x = 0; x < normal.width(); ++x) {
                    if (qAlpha(normal.pixel(x, y)) == 255) {
                        ++solid;
                        otherColour += (normal.pixel(x, y) & 0xffffff) != text;
                    }
                }
            }
            EXPECT_GT(solid, 0);
            EXPECT_EQ(otherColour, 0);
            const QImage disabled = icon.pixmap(QSize(side, side), ratio, QIcon::Disabled).toImage().convertToFormat(
                QImage::Format_ARGB32);
            EXPECT_EQ(disabled.size(), normal.size());
        }
    }
}
