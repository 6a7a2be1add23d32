// Symbols whose theme icon drew the wrong shape in one colour: the empty
// state's check mark came out as a filled square, and the favourite's "off"
// star was as filled as its "on" star.
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include "platform/symbols.h"

namespace {

// The share of the symbol's square that its shape covers.
double coverage(const QString &symbol)
{
    const QImage shape = symbols::pixmap(symbol, 48, Qt::black).toImage().convertToFormat(QImage::Format_ARGB32);
    if (shape.isNull())
        return -1;
    int covered = 0;
    for (int y = 0; y < shape.height(); ++y) {
        for (int x = 0; x < shape.width(); ++x)
            covered += qAlpha(shape.pixel(x, y)) > 128;
    }
    return double(covered) / (shape.width() * shape.height());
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
