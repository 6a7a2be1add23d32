/*
 * Checks that every symbol name the catalogue and window use resolves to a theme icon once the
 * fallback theme is installed from a palette. symbolsInUse gathers names from a fixed list, from
 * one filter of each kind listed, from each smart collection and from shots of several capture
 * types. Each test installs the fallback theme before any lookup. The pixmap test renders shapes
 * at size 24 with ratio 2 and inspects every nearly opaque pixel.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "core/shot.h"
#include "platform/symbols.h"
#include "store/filter.h"

namespace {

// Every symbol the library's records name, and those of the window itself.
QStringList symbolsInUse()
{
    QStringList names = {"sidebar.left", "sidebar.right", "square.grid.2x2", "rectangle.on.rectangle",
                         "ellipsis.circle", "tray.and.arrow.down", "trash", "photo", "photo.fill",
                         "square.dashed", "questionmark.square", "camera.viewfinder"};
    // One filter of each kind listed here; only its symbol() is kept.
    const Filter filters[] = {Filter::inbox(), Filter::all(), Filter::today(), Filter::week(), Filter::favorites(),
                              Filter::sensitive(), Filter::tag("t"), Filter::content("k", "K"), Filter::saved("q"),
                              Filter::similar(1), Filter::stack("s", "S"), Filter::project("p")};
    for (const Filter &filter : filters)
        names << filter.symbol();
    for (SmartCollection collection : {SmartCollection::receipts, SmartCollection::code, SmartCollection::conversations,
                                       SmartCollection::errors, SmartCollection::tickets, SmartCollection::documents})
        names << Filter::smart(collection).symbol();
    // The empty capture type stands for a shot with no known type, so the symbol it falls back to
    // must also have an icon.
    for (const char *type : {"selection", "window", "display", ""}) {
        Shot shot;
        shot.captureType = type;
        names << shot.symbol();
    }
    return names;
}

TEST(SymbolIcons, EverySymbolInUseHasAThemeIcon)
{
    symbols::installFallbackTheme(QApplication::palette());
    for (const QString &symbol : symbolsInUse()) {
        EXPECT_FALSE(symbols::themeName(symbol).isEmpty()) << symbol.toStdString();
        EXPECT_FALSE(symbols::icon(symbol).isNull()) << symbol.toStdString();
    }
}

TEST(SymbolIcons, EveryNameOfTheTableLoads)
{
    symbols::installFallbackTheme(QApplication::palette());
    for (const QString &symbol : symbols::knownSymbols())
        EXPECT_FALSE(symbols::icon(symbol).isNull()) << symbol.toStdString() << " " << symbols::themeName(symbol).toStdString();
    // An unknown name gives a null icon rather than a default, so a missing table entry fails the
    // checks above instead of drawing something.
    EXPECT_TRUE(symbols::icon("no.such.symbol").isNull());
}

TEST(SymbolIcons, ShapesTakeTheColourAsked)
{
    symbols::installFallbackTheme(QApplication::palette());
    const QColor colours[] = {QColor(230, 30, 30), QColor(250, 250, 250)};
    for (const QString symbol : {"lock.fill", "star.fill", "photo", "macwindow", "display", "rectangle.dashed"}) {
        for (const QColor &colour : colours) {
            // Size 24 at ratio 2 must give 24 × 2 = 48 pixels on each side; converting to ARGB32
            // makes pixelColor report alpha the same way for every source format.
            const QImage shape = symbols::pixmap(symbol, 24, colour, 2).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shape.size(), QSize(48, 48)) << symbol.toStdString();
            // Counts nearly opaque pixels: the bound below is 48 × 48 / 20 = 115 of 2304, so a
            // shape covering under about 5% fails, as does one filling the whole square.
            int opaque = 0;
            for (int y = 0; y < shape.height(); ++y) {
                for (int x = 0; x < shape.width(); ++x) {
                    const QColor pixel = shape.pixelColor(x, y);
                    // Pixels under alpha 250 are antialiased edges blended with transparency and
                    // are skipped; only the solid ones must match the asked colour exactly.
                    if (pixel.alpha() < 250)
                        continue;
                    ++opaque;
                    EXPECT_EQ(pixel.rgb(), colour.rgb()) << symbol.toStdString() << " at " << x << "," << y;
                }
            }
            // Some of the square is the shape, and not all of it.
            EXPECT_GT(opaque, 48 * 48 / 20) << symbol.toStdString();
            EXPECT_LT(opaque, 48 * 48) << symbol.toStdString();
        }
    }
    // An unknown name gives a null pixmap too, matching icon().
    EXPECT_TRUE(symbols::pixmap("no.such.symbol", 24, Qt::red).isNull());
}

TEST(SymbolIcons, DarkPalettesGetTheDarkTheme)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    // Only the Window role is set here, and a colour of (30, 30, 30) is enough to select the dark
    // fallback theme name.
    symbols::installFallbackTheme(dark);
    EXPECT_EQ(QIcon::fallbackThemeName(), "breeze-dark");
    // QPalette(QColor) derives a whole palette from one button colour; this light one must switch
    // the fallback name back.
    symbols::installFallbackTheme(QPalette(QColor(240, 240, 240)));
    EXPECT_EQ(QIcon::fallbackThemeName(), "breeze");
}

} // namespace
