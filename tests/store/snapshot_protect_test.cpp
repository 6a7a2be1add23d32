// A change of protection updates only the application groups and stacks of
// the shots it changes; the result must be the one a whole build derives.
#include <gtest/gtest.h>

#include "store/library_snapshot.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Row {
    qint64 id;
    TimeStamp date;
    const char *shownName; // "" leaves the group to the text
    bool sensitive;
};

// Newest first, as the catalogue lists them.
const Row rows[] = {
    {1, 100, "Sketchpad", true}, // names its group and stack until it is locked
    {2, 99, "Notes", true},      // one of the two notes
    {3, 98, "SketchPad", false}, // the same application under another spelling
    {4, 97, "Desktop", true},
    {5, 96, "Notes", false},
    {6, 95, "Sketchpad", false},
    {8, 94, "Terminal", true}, // as new as the newest book, and before it
    {7, 94, "Books", false},
    {9, 93, "Books", false},
    {10, 92, "Terminal", false},
    {11, 91, "Terminal", false},
    {12, 90, "", true}, // no application: the unknown group
    {13, 89, "Xcode", true}, // the only shot of its application
};

QList<Shot> library()
{
    QList<Shot> shots;
    for (const Row &row : rows) {
        Shot shot;
        shot.id = row.id;
        shot.date = row.date;
        shot.shownName = QString::fromUtf8(row.shownName);
        shot.ocr = QStringLiteral("hello");
        shot.ocrDone = true;
        if (row.sensitive)
            shot.sensitive = {QStringLiteral("password")};
        shots.append(shot);
    }
    return shots;
}

struct Change {
    const char *name;
    bool protectBefore;
    QSet<qint64> unlockedBefore;
    bool protectAfter;
    QSet<qint64> unlockedAfter;
};

const Change changes[] = {
    {"lockingTheNewestRenamesGroupAndStack", true, {1}, true, {}},
    {"unlockingTheNewestNamesThemAgain", true, {}, true, {1}},
    {"stackDropsBelowTwoMembers", true, {2}, true, {}},
    {"stackReachesTwoMembers", true, {}, true, {2}},
    {"contentKindShotsLock", true, {4, 12}, true, {}},
    {"contentKindShotUnlocks", true, {}, true, {4}},
    {"onlyShotOfAnApplicationUnlocks", true, {}, true, {13}},
    {"onlyShotOfAnApplicationLocks", true, {13}, true, {}},
    {"newestTiesWithAnotherStack", true, {}, true, {8}},
    {"newestTieUndone", true, {8}, true, {}},
    {"everyShotLocks", true, {1, 2, 4, 8, 12, 13}, true, {}},
    {"everyShotUnlocks", true, {}, true, {1, 2, 4, 8, 12, 13}},
    {"protectionTurnedOff", true, {2}, false, {}},
    {"protectionTurnedOn", false, {}, true, {8}},
    {"nothingChanges", true, {1}, true, {1}},
};

// Readable on failure: what every group and stack shows, in order.
std::vector<std::string> shown(const LibrarySnapshot &library)
{
    std::vector<std::string> lines;
    for (const ContentGroupCount &entry : library.contentGroups())
        lines.push_back(QStringLiteral("group %1 %2 %3").arg(entry.group.key, entry.group.title).arg(entry.count).toStdString());
    for (const ShotStack &stack : library.shotStacks()) {
        QList<qint64> ids(stack.shotIDs.cbegin(), stack.shotIDs.cend());
        std::sort(ids.begin(), ids.end());
        QStringList members;
        for (qint64 id : ids)
            members << QString::number(id);
        lines.push_back(QStringLiteral("stack %1 %2 %3 [%4]")
                            .arg(stack.id, stack.title)
                            .arg(stack.newest)
                            .arg(members.join(QLatin1Char(' ')))
                            .toStdString());
    }
    return lines;
}

class ProtectTest : public testing::TestWithParam<Change> {};

TEST_P(ProtectTest, LeavesWhatAWholeBuildDerives)
{
    const Change &change = GetParam();
    const LibrarySnapshot::Protection before{change.protectBefore, change.unlockedBefore};
    const LibrarySnapshot::Protection after{change.protectAfter, change.unlockedAfter};
    const auto changed = LibrarySnapshot::build(library(), nullptr, before);
    changed->protect(after);
    const auto whole = LibrarySnapshot::build(library(), nullptr, after);

    EXPECT_EQ(shown(*changed), shown(*whole));
    // Also what the lines leave out (identifiers, symbols).
    EXPECT_TRUE(changed->contentGroups() == whole->contentGroups());
    EXPECT_TRUE(changed->shotStacks() == whole->shotStacks());
    for (const Shot &shot : whole->shots()) {
        ASSERT_NE(changed->groupOf(shot.id), nullptr);
        EXPECT_EQ(*changed->groupOf(shot.id), *whole->groupOf(shot.id)) << shot.id;
        for (const ShotStack &stack : whole->shotStacks())
            EXPECT_EQ(changed->inStack(shot, stack.id), whole->inStack(shot, stack.id)) << shot.id;
    }
}

// The cases rest on what the library holds: a stack of two notes, groups of
// equal counts, a group whose first and newest shots differ in spelling.
TEST(ProtectFixture, HoldsTheCasesItIsMeantFor)
{
    const auto open = LibrarySnapshot::build(library(), nullptr, {false, {}});
    QStringList titles;
    for (const ContentGroupCount &group : open->contentGroups())
        titles << group.group.title + QString::number(group.count);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Sketchpad3"), QStringLiteral("Terminal3"), QStringLiteral("Books2"),
                                   QStringLiteral("Notes2"), QStringLiteral("Xcode1")}));
    const auto locked = LibrarySnapshot::build(library(), nullptr, {true, {}});
    const ContentGroup *sketchpad = nullptr;
    for (const ContentGroupCount &group : locked->contentGroups())
        sketchpad = group.group.key == QStringLiteral("app:sketchpad") ? &group.group : sketchpad;
    ASSERT_NE(sketchpad, nullptr);
    EXPECT_EQ(sketchpad->title, QStringLiteral("SketchPad"));
}

INSTANTIATE_TEST_SUITE_P(Changes, ProtectTest, testing::ValuesIn(changes),
                         [](const testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

} // namespace
