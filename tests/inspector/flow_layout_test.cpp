// The flow layout's arithmetic and the tag chips built on it.
#include <QToolButton>

#include <gtest/gtest.h>

#include "inspector/flow_layout.h"
#include "inspector/tag_chips.h"

// Each case gives item sizes, an optional width limit and the expected overall size and top-left
// positions, with a 5-pixel gap between items and between rows. With no width the rows break as at
// 260: two 100-wide items and their gap make 205, a third would reach 310, so it starts a row at
// 20 + 5 = 25.
TEST(FlowLayout, MeasuresAndPlacesRowsAsTheWidthAllows)
{
    struct Case {
        const char *name;
        QList<QSize> sizes;
        std::optional<int> width;
        QSize size;
        QList<QPoint> positions;
    };
    // Worked edges: 100 + 5 + 95 = 200 fits a 200 limit and 96 does not; in the mixed row the
    // 150-wide item would end at 285, so it drops to 30 + 5 = 35, below the tallest item.
    const QList<Case> cases = {
        {"no items", {}, 200, QSize(200, 0), {}},
        {"no width: 260", {QSize(100, 20), QSize(100, 20), QSize(100, 20)}, std::nullopt, QSize(260, 45),
         {QPoint(0, 0), QPoint(105, 0), QPoint(0, 25)}},
        {"fits exactly", {QSize(100, 20), QSize(95, 20)}, 200, QSize(200, 20), {QPoint(0, 0), QPoint(105, 0)}},
        {"one too wide", {QSize(100, 20), QSize(96, 20)}, 200, QSize(200, 45), {QPoint(0, 0), QPoint(0, 25)}},
        {"wider than the limit: own row, full width", {QSize(50, 20), QSize(400, 20), QSize(50, 20)}, 200,
         QSize(200, 70), {QPoint(0, 0), QPoint(0, 25), QPoint(0, 50)}},
        {"zero width: a row each", {QSize(10, 10), QSize(10, 10)}, 0, QSize(0, 25), {QPoint(0, 0), QPoint(0, 15)}},
        {"mixed heights: top-aligned, next row below the tallest",
         {QSize(40, 10), QSize(40, 30), QSize(40, 20), QSize(150, 10)}, 200, QSize(200, 45),
         {QPoint(0, 0), QPoint(45, 0), QPoint(90, 0), QPoint(0, 35)}},
    };
    for (const Case &c : cases) {
        // The third argument is the gap, used both across and down.
        const flow::Placement placement = flow::measure(c.sizes, c.width, 5);
        EXPECT_EQ(placement.size, c.size) << c.name;
        EXPECT_EQ(placement.positions, c.positions) << c.name;
    }
}

TEST(TagChips, RemovePassesThatChipsTagAndChipsFollowTheList)
{
    QStringList removed;
    // The callback receives the tag of the chip whose remove button was clicked.
    TagChips chips([&](const QString &tag) { removed.append(tag); });
    chips.resize(300, 100);
    chips.setTags({"alpha", "beta gamma", "alpha beta"});
    ASSERT_EQ(chips.chips().size(), 3);
    // Clicking the second chip must report its own tag, not a neighbour's.
    chips.chips().at(1)->removeButton()->click();
    EXPECT_EQ(removed, QStringList({"beta gamma"}));
    // A new list replaces the chips, so a removed tag leaves no chip behind.
    chips.setTags({"alpha"});
    ASSERT_EQ(chips.chips().size(), 1);
    EXPECT_EQ(chips.chips().constFirst()->tag(), "alpha");
}

TEST(TagChips, ALongTagIsCutInTheMiddleAndKeepsItsRemoveButton)
{
    TagChips chips([](const QString &) {});
    // A 212-character tag with distinct ends, so a middle cut shows as both ends kept around an
    // ellipsis.
    const QString tag = QStringLiteral("project:") + QString(200, QLatin1Char('x')) + QStringLiteral("-end");
    chips.setTags({tag});
    chips.resize(180, 100);
    chips.show();
    TagChip *chip = chips.chips().constFirst();
    // The chip's preferred width must fit within the 180-pixel chips widget.
    EXPECT_LE(chip->sizeHint().width(), 180);
    EXPECT_TRUE(chip->shownText().startsWith("project:"));
    EXPECT_TRUE(chip->shownText().endsWith("-end"));
    // U+2026 is the ellipsis that marks the cut.
    EXPECT_TRUE(chip->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(chip->toolTip().contains(tag));
    EXPECT_TRUE(chip->removeButton()->isVisibleTo(chip));
    EXPECT_LE(chip->removeButton()->geometry().right(), chip->width());
}
