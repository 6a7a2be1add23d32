/*
 * Tests IdSet against a sorted, deduplicated copy of its input, used as the reference answer.
 * Iteration must give exactly that sequence, size() its length, and contains() must agree with a
 * binary search of it for every probe.
 */
#include <gtest/gtest.h>

#include "core/id_set.h"

#include <limits>

// Each case is checked against the plain answer for every id near the set,
// whether the set keeps bits or searches its list.
TEST(IdSetTest, HoldsExactlyItsIds)
{
    // The largest qint64; the range cases and the probe guards below use it.
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        std::vector<qint64> ids;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one", {7}},
        {"dense, unsorted, repeated", {5, 3, 64, 63, 65, 3, 1, 200, 127, 128}},
        {"spread thinly", {1, 1'000'000, 2'000'000'000}},
        {"at the ends of the range", {std::numeric_limits<qint64>::min(), -1, 0, big}},
        {"negative and dense", {-70, -64, -1, 0, 1}},
    };
    for (const Case &c : cases) {
        const IdSet set(c.ids);
        std::vector<qint64> expected = c.ids;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(std::vector<qint64>(set.begin(), set.end()), expected) << c.name;
        EXPECT_EQ(set.size(), qsizetype(expected.size())) << c.name;
        // Fixed probes fall in gaps of the dense and sparse cases (66, 129, 199, 201, 999'999) and
        // next to both ends of the qint64 range.
        std::vector<qint64> probes = {0, 1, -1, 2, 66, 129, 199, 201, 999'999, big, big - 1,
                                      std::numeric_limits<qint64>::min() + 1};
        for (const qint64 id : expected) {
            probes.push_back(id);
            // Neighbours are added only where they exist in qint64, since min − 1 and max + 1
            // would overflow.
            if (id > std::numeric_limits<qint64>::min())
                probes.push_back(id - 1);
            if (id < big)
                probes.push_back(id + 1);
        }
        for (const qint64 probe : probes) {
            EXPECT_EQ(set.contains(probe), std::binary_search(expected.begin(), expected.end(), probe))
                << c.name << ": " << probe;
        }
    }
}
