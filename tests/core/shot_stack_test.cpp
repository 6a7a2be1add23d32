/*
 * Checks that ShotStack behaves as a value. Two stacks whose shot ID sets were filled in opposite
 * orders must compare equal and hash equal, with and without a seed. Changing any single field of
 * a copy, including the newest time stamp, must make it unequal to the original.
 */
#include "core/shot_stack.h"

#include <gtest/gtest.h>

TEST(ShotStackTest, MembersCompareAsASet)
{
    ShotStack a{"stack:app:safari", "Safari", "square.stack.3d.up", "com.apple.Safari", {}, 1700000000.5};
    ShotStack b = a;
    for (qint64 id : {1, 2, 3, 40, 500})
        a.shotIDs.insert(id);
    for (qint64 id : {500, 40, 3, 2, 1})
        b.shotIDs.insert(id);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The seeded overload must agree as well, so a seed of 7 gives equal hashes for equal stacks.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
}

TEST(ShotStackTest, EveryFieldTakesPartInEquality)
{
    const ShotStack base{"stack:app:safari", "Safari", "square.stack.3d.up", "com.apple.Safari", {1, 2}, 100};
    const std::function<void(ShotStack &)> changes[] = {
        [](ShotStack &s) { s.id = "stack:app:mail"; },
        [](ShotStack &s) { s.title = "Mail"; },
        [](ShotStack &s) { s.symbol = "photo"; },
        [](ShotStack &s) { s.bundleID = ""; },
        [](ShotStack &s) { s.shotIDs.insert(3); },
        // Same stack by identity, yet a different value: views key on `id`.
        [](ShotStack &s) { s.newest = 100.001; },
    };
    for (const auto &change : changes) {
        // A fresh copy per change keeps each case to one differing field; reusing one copy would
        // let an earlier edit make a later check pass.
        ShotStack other = base;
        change(other);
        EXPECT_NE(other, base);
    }
}
