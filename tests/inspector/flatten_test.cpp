#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "inspector/flatten.h"
#include "inspector/flatten_blur.h"

// Tests name only the fields of a mark they care about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Kind = Annotation::Kind;

Annotation mark(Kind kind, QPointF start, QPointF end, int ink = 0, int number = 0, const QString &text = {})
{
    return Annotation{QUuid::createUuid(), kind, start, end, ink, number, text};
}

QImage plain(int width, int height, QColor color = Qt::white)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Vertical stripes two pixels wide: anything blurred shows at once.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x / 2) % 2 ? qRgb(250, 250, 250) : qRgb(10, 30, 60));
    return image;
}

QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage rendered(const QImage &source, const QList<Annotation> &items)
{
    const std::optional<QImage> out = flatten::render(source, items);
    EXPECT_TRUE(out.has_value());
    return out ? out->convertToFormat(QImage::Format_RGB32) : QImage();
}

TEST(FlattenMetrics, FollowTheWidthWithTheirMinimums)
{
    const struct {
        double width;
        flatten::Metrics metrics;
    } cases[] = {
        {500, {2, 14, 17.5, 18, 6}},
        {2520, {6, 36, 45, 56, 2520 / 130.0}},
        {840, {2, 14, 17.5, 840 / 45.0, 840 / 130.0}},
        {4200, {10, 60, 75, 4200 / 45.0, 4200 / 130.0}},
        {1, {2, 14, 17.5, 18, 6}},
    };
    for (const auto &c : cases) {
        const flatten::Metrics m = flatten::metrics(c.width);
        EXPECT_DOUBLE_EQ(m.lineWidth, c.metrics.lineWidth) << c.width;
        EXPECT_DOUBLE_EQ(m.stepRadius, c.metrics.stepRadius) << c.width;
        EXPECT_DOUBLE_EQ(m.stepFont, c.metrics.stepFont) << c.width;
        EXPECT_DOUBLE_EQ(m.labelFont, c.metrics.labelFont) << c.width;
        EXPECT_DOUBLE_EQ(m.blurRadius, c.metrics.blurRadius) << c.width;
    }
}

TEST(FlattenMetrics, ArrowArmsStayBetweenFourAndNineLineWidths)
{
    const struct {
        double lineWidth, length, arm;
    } cases[] = {{6, 0, 24}, {6, 100, 25}, {6, 1000, 54}, {2, 40, 10}, {2, 8, 8}, {2, 400, 18}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(flatten::arrowArm(c.lineWidth, c.length), c.arm) << c.lineWidth << " " << c.length;
}

TEST(Flatten, WithoutMarksTheCopyHasTheSourcePixelsAndNoMetadata)
{
    QImage source = stripes(37, 23);
    source.setText(QStringLiteral("Comment"), QStringLiteral("from the camera"));
    const std::optional<QImage> out = flatten::render(source, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), source.size());
    EXPECT_FALSE(out->hasAlphaChannel());
    EXPECT_TRUE(out->textKeys().isEmpty());
    EXPECT_EQ(out->convertToFormat(QImage::Format_RGB32), source);
}

TEST(Flatten, ANullImageOrTooMuchMemoryGivesNothing)
{
    EXPECT_FALSE(flatten::render(QImage(), {}));
    const QImage source = plain(100, 100);
    const QList<Annotation> items{mark(Kind::blur, {0.1, 0.1}, {0.5, 0.5})};
    EXPECT_FALSE(flatten::render(source, items, flatten::bytesNeeded(source.size(), items) - 1));
    EXPECT_TRUE(flatten::render(source, items, flatten::bytesNeeded(source.size(), items)));
}

TEST(Flatten, BlackBarIsOpaqueBlackInAnyInkAndTwoPixelsLarger)
{
    for (int inkIndex : {0, 1, 3, 7, -2}) {
        const QImage out = rendered(plain(100, 80), {mark(Kind::redact, {0.5, 0.5}, {0.2, 0.25}, inkIndex)});
        // The rectangle is x 20-50, y 20-40; grown by 2 it covers 18-51 and 18-41.
        for (const QPoint p : {QPoint(18, 18), QPoint(51, 41), QPoint(35, 30), QPoint(18, 41)})
            EXPECT_EQ(at(out, p.x(), p.y()), qRgb(0, 0, 0)) << inkIndex << " " << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(17, 30), QPoint(52, 30), QPoint(35, 17), QPoint(35, 42)})
            EXPECT_EQ(at(out, p.x(), p.y()), qRgb(255, 255, 255)) << inkIndex << " " << p.x() << "," << p.y();
    }
}

TEST(Flatten, BlackBarAtTheBorderIsCutByTheImage)
{
    const QImage out = rendered(plain(50, 50), {mark(Kind::redact, {0, 0}, {0.2, 0.2})});
    EXPECT_EQ(out.size(), QSize(50, 50));
    EXPECT_EQ(at(out, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(at(out, 11, 11), qRgb(0, 0, 0));
    EXPECT_EQ(at(out, 12, 12), qRgb(255, 255, 255));
}

TEST(Flatten, OnlyTheLastCropAppliesRoundedOutwards)
{
    const QImage source = stripes(200, 100);
    const QImage out = rendered(source, {mark(Kind::crop, {0.1, 0.1}, {0.3, 0.3}),
                                         mark(Kind::crop, {0.5025, 0.755}, {0.0125, 0.255})});
    // 2.5...100.5 wide and 25.5...75.5 high: pixels 2 to 100 and 25 to 75.
    EXPECT_EQ(out.size(), QSize(99, 51));
    EXPECT_EQ(out, source.copy(2, 25, 99, 51));
}

TEST(Flatten, CropsAtOrBelowTheMinimumAreNotApplied)
{
    const QImage source = stripes(200, 100);
    const struct {
        QPointF start, end;
        QSize size;
    } cases[] = {
        {{0.2, 0.2}, {0.21, 0.7}, {200, 100}},   // 0.01 wide
        {{0.2, 0.2}, {0.7, 0.205}, {200, 100}},  // too low
        {{0.2, 0.2}, {0.2125, 0.7}, {3, 50}},    // 0.0125 wide: 40...42.5
        {{0.5, 0.5}, {1.5, 1.5}, {100, 50}},     // beyond the image: kept inside
    };
    for (const auto &c : cases) {
        const QImage out = rendered(source, {mark(Kind::crop, c.start, c.end)});
        EXPECT_EQ(out.size(), c.size) << c.end.x() << "," << c.end.y();
    }
}

TEST(Flatten, BlurAtTheBorderHasNoFringeOnAUniformImage)
{
    const QRgb colour = qRgb(40, 120, 200);
    const QImage out = rendered(plain(120, 80, QColor(colour)), {mark(Kind::blur, {0, 0}, {1, 1}),
                                                                 mark(Kind::blur, {0.9, 0.9}, {1, 1})});
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(at(out, x, y), colour) << x << "," << y;
}

TEST(Flatten, OverlappingBlursAreBlurredOnceFromTheSameCopy)
{
    const QImage source = stripes(160, 90);
    const QImage two = rendered(source, {mark(Kind::blur, {0.1, 0.1}, {0.6, 0.6}), mark(Kind::blur, {0.4, 0.1}, {0.9, 0.6})});
    const QImage one = rendered(source, {mark(Kind::blur, {0.1, 0.1}, {0.9, 0.6})});
    EXPECT_EQ(two, one);
    // Inside, the stripes are gone; outside, untouched.
    EXPECT_TRUE(near(at(two, 80, 30), at(two, 81, 30), 4));
    EXPECT_EQ(at(two, 80, 80), at(source, 80, 80));
    EXPECT_EQ(at(two, 5, 30), at(source, 5, 30));
}

// Pearson correlation of the grey levels of two images over one rectangle.
double correlation(const QImage &a, const QImage &b, const QRect &area)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    double n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double u = qGray(a.pixel(x, y)), v = qGray(b.pixel(x, y));
            sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v, ++n;
        }
    const double covariance = sab / n - (sa / n) * (sb / n);
    const double spread = std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
    return spread > 0 ? covariance / spread : 0;
}

// A blur dragged tightly around a line of text must leave no word readable,
// however large the text is on however narrow an image. Judged as pixels: the
// correlation of the blurred box with the glyphs under it. That correlation
// follows the blur's strength relative to the text size alone (measured from
// 12 to 160 pixels): words stay recognisable by eye up to a standard
// deviation of 0.3 text heights, where it is 0.38 to 0.43, and are smudges
// from half a text height on, where it is 0.29 to 0.34. What stays is the
// words' ink as a whole, which no blur that keeps the region's colours can
// remove. The image's width alone gave 0.72 for 80-pixel text on an image
// 700 pixels wide.
TEST(Flatten, BlurredTextIsUnreadableAtEverySize)
{
    constexpr double bound = 0.36;
    const QString words = QStringLiteral("HARBOUR lantern quartz");
    for (int size : {12, 24, 48, 96, 160}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const int width = std::max(700, metrics.horizontalAdvance(words) + 2 * size);
        const int height = 3 * metrics.height();
        QImage source = plain(width, height);
        {
            QPainter painter(&source);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(size, metrics.height() + metrics.ascent(), words);
        }
        // The line's own box, as tight as a careful drag makes it.
        const QRect line(size / 2, metrics.height(), metrics.horizontalAdvance(words) + size, metrics.height());
        const QPointF from(double(line.left()) / width, double(line.top()) / height);
        const QPointF to(double(line.right() + 1) / width, double(line.bottom() + 1) / height);
        const QImage out = rendered(source, {mark(Kind::blur, from, to)});
        const double r = correlation(source, out, line);
        EXPECT_LT(r, bound) << size << " pixels";
        // Blurred, not barred nor wiped: much of the ink stays in the region,
        // spread out; some is spread beyond it, and white comes in.
        double before = 0, after = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x)
                before += 255 - qGray(source.pixel(x, y)), after += 255 - qGray(out.pixel(x, y));
        EXPECT_GT(after, 0.4 * before) << size << " pixels";
        EXPECT_LT(after, 1.1 * before) << size << " pixels";
    }
}

// Large black letters filling most of a white image, as a heading in a shot.
QImage largeText(int width, int height)
{
    QImage image = plain(width, height);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(height * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("HQ"));
    return image;
}

// A thin blur box drawn across a tall one must not weaken the tall one's blur
// where they overlap: the overlap is blurred as the tall box alone blurs it,
// whichever of the two was drawn last.
TEST(Flatten, OverlappingBlursTakeTheStrongestBlurThere)
{
    const QImage source = largeText(400, 300);
    const Annotation tall = mark(Kind::blur, {0.1, 0.1}, {0.9, 0.9});
    const Annotation thin = mark(Kind::blur, {0.0, 0.45}, {1.0, 0.55});
    const QRect overlap(40, 135, 320, 30);
    const QImage tallAlone = rendered(source, {tall});
    ASSERT_FALSE(tallAlone.isNull());
    for (const auto &[what, items] : {std::pair{"thin drawn last", QList<Annotation>{tall, thin}},
                                      std::pair{"thin drawn first", QList<Annotation>{thin, tall}}}) {
        const QImage both = rendered(source, items);
        EXPECT_EQ(both.copy(overlap), tallAlone.copy(overlap)) << what;
        // Beyond the tall box, the thin one keeps its own blur.
        const QRect thinOnly(0, 135, 30, 30);
        EXPECT_EQ(both.copy(thinOnly), rendered(source, {thin}).copy(thinOnly)) << what;
    }
}

TEST(FlattenBlur, EachRegionTakesItsOwnStrength)
{
    const QImage source = stripes(120, 80);
    const QRect weak(10, 10, 40, 30), strong(60, 30, 50, 40);
    QImage both = source.copy();
    ASSERT_TRUE(flatten_blur::blurRegions(source, both, {{weak, 1.5}, {strong, 8}}));
    for (const auto &[region, sigma] : {std::pair{weak, 1.5}, std::pair{strong, 8.0}}) {
        QImage alone = source.copy();
        ASSERT_TRUE(flatten_blur::blurRegions(alone, {region}, sigma));
        EXPECT_EQ(both.copy(region), alone.copy(region)) << sigma;
    }
}

TEST(FlattenBlur, ApproachesAGaussianOfTheRadius)
{
    // One bright pixel spreads into a bell whose spread is the radius.
    const double sigma = 6;
    QImage image(121, 121, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    image.setPixel(60, 60, qRgb(255, 255, 255));
    ASSERT_TRUE(flatten_blur::blurRegions(image, {image.rect()}, sigma));
    double total = 0, mean = 0, spread = 0;
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 121; ++x) {
            const double v = qRed(image.pixel(x, y));
            total += v;
            mean += v * x;
        }
    ASSERT_GT(total, 0);
    mean /= total;
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 121; ++x)
            spread += qRed(image.pixel(x, y)) * (x - mean) * (x - mean);
    spread = std::sqrt(spread / total);
    EXPECT_NEAR(mean, 60, 0.5);
    EXPECT_NEAR(spread, sigma, 1.0);
}

TEST(FlattenBlur, ARegionIsBlurredAsTheWholeImageWouldBeThere)
{
    // Noise in every channel: a pixel taken from the wrong place, a channel
    // mixed up or a missed edge column shows at once.
    QImage source(97, 61, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 29) % 256, 255));
    const double sigma = 3;
    QImage whole = source.copy();
    ASSERT_TRUE(flatten_blur::blurRegions(whole, {whole.rect()}, sigma));
    const QRect regions[] = {
        {30, 20, 40, 25},  // inside, reach on every side
        {0, 0, 17, 9},     // at the top left corner
        {80, 50, 17, 11},  // at the bottom right corner
        {45, 0, 1, 61},    // one column, the full height
        {0, 33, 97, 1},    // one row, the full width
        {90, 10, 30, 5},   // partly outside the image
    };
    for (const QRect &region : regions) {
        QImage image = source.copy();
        ASSERT_TRUE(flatten_blur::blurRegions(source, image, {region}, sigma));
        const QRect inside = region.intersected(source.rect());
        int wrong = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb expected = inside.contains(x, y) ? whole.pixel(x, y) : source.pixel(x, y);
                wrong += image.pixel(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << region.x() << "," << region.y() << " " << region.width() << "x" << region.height();
    }
}

TEST(FlattenBlur, BoxWidthsAreOddAndAddUpToTheVariance)
{
    for (double sigma : {1.0, 6.0, 9.0, 19.38, 40.0}) {
        const auto widths = flatten_blur::boxWidths(sigma);
        double variance = 0;
        for (int w : widths) {
            EXPECT_EQ(w % 2, 1) << sigma;
            variance += (double(w) * w - 1) / 12;
        }
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.6) << sigma;
    }
}

TEST(Flatten, BoxCornersAreSharpBeforeTheFirstArrowAndRoundAfter)
{
    // Edges at x 20 and y 20 with lines 2 px wide: the outer corner pixel
    // (19, 19) is wholly inked by a mitred corner, partly by a round one.
    const QImage source = plain(200, 200);
    const Annotation box = mark(Kind::box, {0.1, 0.1}, {0.4, 0.4}, 2);
    const Annotation arrow = mark(Kind::arrow, {0.6, 0.6}, {0.9, 0.9}, 2);
    const QRgb blue = ink::of(2).color.rgb();
    const QImage before = rendered(source, {box, arrow});
    const QImage after = rendered(source, {arrow, box});
    EXPECT_TRUE(near(at(before, 19, 19), blue, 2));
    EXPECT_FALSE(near(at(after, 19, 19), blue, 20));
    // The edges themselves are inked either way.
    EXPECT_TRUE(near(at(after, 50, 19), blue, 2));
}

TEST(Flatten, ArrowRunsFromTailToHeadWithArms)
{
    const QImage out = rendered(plain(400, 400), {mark(Kind::arrow, {0.1, 0.5}, {0.9, 0.5})});
    const QRgb red = ink::of(0).color.rgb();
    EXPECT_TRUE(near(at(out, 200, 200), red, 2));
    EXPECT_TRUE(near(at(out, 359, 200), red, 2));
    // Arms of max(8, min(80, 18)) = 18 px swing back 0.82π from the head:
    // their middles lie 7.6 px back and 4.8 px to either side.
    EXPECT_NE(at(out, 352, 195), qRgb(255, 255, 255));
    EXPECT_NE(at(out, 352, 204), qRgb(255, 255, 255));
    EXPECT_EQ(at(out, 352, 200 - 12), qRgb(255, 255, 255));
    EXPECT_EQ(at(out, 340, 200 - 12), qRgb(255, 255, 255));
    EXPECT_EQ(at(out, 200, 180), qRgb(255, 255, 255));
}

TEST(Flatten, HighlightIsTheInkAtAQuarterAlphaOverTheImage)
{
    const QImage out = rendered(plain(100, 100), {mark(Kind::highlight, {0.2, 0.2}, {0.8, 0.8}, 2)});
    const QColor blue = ink::of(2).color;
    const auto mix = [](double inkValue) { return int(std::lround(255 * 0.72 + inkValue * 255 * 0.28)); };
    const QRgb expected = qRgb(mix(blue.redF()), mix(blue.greenF()), mix(blue.blueF()));
    EXPECT_TRUE(near(at(out, 50, 50), expected, 2));
    EXPECT_EQ(at(out, 10, 10), qRgb(255, 255, 255));
}

TEST(Flatten, StepShowsItsTwoDigitsCentredOnItsDisc)
{
    const QImage out = rendered(plain(200, 200, Qt::black), {mark(Kind::step, {0.5, 0.5}, {0.5, 0.5}, 2, 12)});
    QRect white;
    QList<bool> columns(200, false);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb p = at(out, x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) {
                white |= QRect(x, y, 1, 1);
                columns[x] = true;
            }
        }
    ASSERT_FALSE(white.isEmpty());
    EXPECT_NEAR(white.center().x() + 0.5, 100, 2);
    EXPECT_NEAR(white.center().y() + 0.5, 100, 2);
    int runs = 0;
    for (int x = 1; x < 200; ++x)
        runs += columns[x] && !columns[x - 1];
    EXPECT_EQ(runs, 2);
    // The disc of radius 14 in the ink.
    EXPECT_TRUE(near(at(out, 100 - 12, 100), ink::of(2).color.rgb(), 2));
    EXPECT_EQ(at(out, 100 - 16, 100), qRgb(0, 0, 0));
}

TEST(Flatten, LabelHangsBelowItsPointAndEmptyLabelsDrawNothing)
{
    const QImage source = plain(300, 200);
    EXPECT_EQ(rendered(source, {mark(Kind::label, {0.1, 0.2}, {0.1, 0.2}, 2, 0, QString())}), source);
    const QImage out = rendered(source, {mark(Kind::label, {0.1, 0.2}, {0.1, 0.2}, 2, 0, QStringLiteral("HELLO"))});
    QRect inked;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (at(out, x, y) != qRgb(255, 255, 255))
                inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    // The line's box runs from 40 - (18 - ascent) to 40 + 18.
    EXPECT_GE(inked.top(), 40 - 2);
    EXPECT_LE(inked.bottom(), 40 + 18);
    EXPECT_GE(inked.left(), 30 - 1);
    EXPECT_LT(inked.left(), 30 + 4);
}

} // namespace
