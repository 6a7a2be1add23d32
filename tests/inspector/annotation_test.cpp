/*
 * These tests pin how Annotation maps raw names to kinds: exactly, case-sensitively and without
 * trimming. They also cover the order in which kinds come, how a rectangle is built from two
 * corners, and that equality and hashing take every field, the id included. The ink palette is
 * checked too: indexes are clamped and each ink has its fixed colour.
 */
#include <gtest/gtest.h>

#include "inspector/annotation.h"

// Tests name only the fields of a mark they care about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Kind = Annotation::Kind;

// Only exact lowercase names map to a kind. A capital letter, a leading space, an empty string or
// an unknown word gives no kind.
TEST(Annotation, KindsFromRawValuesAreExact)
{
    const struct {
        QString raw;
        std::optional<Kind> kind;
    } cases[] = {
        {"redact", Kind::redact}, {"blur", Kind::blur},   {"box", Kind::box},     {"arrow", Kind::arrow},
        {"highlight", Kind::highlight}, {"step", Kind::step}, {"label", Kind::label}, {"crop", Kind::crop},
        {"Redact", std::nullopt}, {"", std::nullopt},      {" box", std::nullopt}, {"text", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Annotation::kindFromRaw(c.raw), c.kind) << c.raw.toStdString();
}

TEST(Annotation, KindsComeInPickerOrder)
{
    QStringList raw;
    for (Kind kind : Annotation::allKinds())
        raw << Annotation::rawValue(kind);
    EXPECT_EQ(raw, QStringList({"redact", "blur", "box", "arrow", "highlight", "step", "label", "crop"}));
}

// The rectangle is normalised from the two corners. (0.2, 0.3) and (0.6, 0.9) give x 0.2, y 0.3,
// width 0.4 and height 0.6, whichever corner is start and even when the corners cross.
TEST(Annotation, RectangleIsTheSameForCornersInEitherOrder)
{
    Annotation forward{QUuid::createUuid(), Kind::box, {0.2, 0.3}, {0.6, 0.9}};
    Annotation reversed = forward;
    std::swap(reversed.start, reversed.end);
    Annotation crossed = forward;
    crossed.start = {0.6, 0.3};
    crossed.end = {0.2, 0.9};
    EXPECT_EQ(forward.rect(), QRectF(0.2, 0.3, 0.4, 0.6));
    EXPECT_EQ(reversed.rect(), forward.rect());
    EXPECT_EQ(crossed.rect(), forward.rect());
}

// Equal marks hash alike. Changing only the id, or only the number, makes them unequal.
TEST(Annotation, MarksDifferingOnlyInIdAreDifferent)
{
    const Annotation a{QUuid::createUuid(), Kind::step, {0.5, 0.5}, {0.5, 0.5}, 2, 3, QString()};
    Annotation b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    Annotation c = a;
    c.number = 4;
    EXPECT_NE(a, c);
}

// An index below 0 gives the first ink and one above 4 the last, with INT_MIN and INT_MAX handled
// like any other out-of-range value.
TEST(Annotation, InkIndexIsClampedAtBothEnds)
{
    const struct {
        int index;
        QString name;
    } cases[] = {{-1, "Red"}, {-100, "Red"}, {0, "Red"}, {1, "Yellow"}, {2, "Blue"},
                 {3, "White"}, {4, "Black"}, {5, "Black"}, {7, "Black"}, {INT_MAX, "Black"}, {INT_MIN, "Red"}};
    for (const auto &c : cases)
        EXPECT_EQ(ink::of(c.index).name, c.name) << c.index;
}

TEST(Annotation, InksHaveTheirFixedColours)
{
    const auto &all = ink::all();
    EXPECT_EQ(all[0].color, QColor::fromRgbF(0.9f, 0.16f, 0.16f));
    EXPECT_EQ(all[1].color, QColor::fromRgbF(1.0f, 0.8f, 0.1f));
    EXPECT_EQ(all[2].color, QColor::fromRgbF(0.1f, 0.48f, 0.95f));
    EXPECT_EQ(all[3].color, QColor(Qt::white));
    EXPECT_EQ(all[4].color, QColor(Qt::black));
}

} // namespace
