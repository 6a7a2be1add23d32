#include "core/perceptual.h"

#include <QImageWriter>

#include <QSet>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace {

QImage filled(int width, int height, const std::function<QRgb(int x, int y)> &colour,
              QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    }
    return image;
}

QRgb grey(int level)
{
    return qRgb(level, level, level);
}

Shot shot(qint64 id, qint64 phash, TimeStamp date = 0)
{
    Shot s;
    s.id = id;
    s.phash = phash;
    s.date = date;
    return s;
}

QList<qint64> ids(const QList<Shot> &shots)
{
    QList<qint64> result;
    for (const Shot &s : shots)
        result.append(s.id);
    return result;
}

// A hash with the lowest n bits set.
qint64 lowBits(int n)
{
    return n >= 64 ? -1 : qint64((quint64(1) << n) - 1);
}

} // namespace

TEST(PerceptualTest, HashEdgeCases)
{
    struct Row {
        const char *name;
        QImage image;
        qint64 expected;
    };
    const Row rows[] = {
        {"plain white", filled(200, 100, [](int, int) { return grey(255); }), 1},
        {"plain black", filled(200, 100, [](int, int) { return grey(0); }), 1},
        {"darker to the right", filled(300, 200, [](int x, int) { return grey(255 - x * 255 / 299); }), -1},
        {"brighter to the right", filled(300, 200, [](int x, int) { return grey(x * 255 / 299); }), 1},
        {"transparent shows white",
         filled(64, 64, [](int, int) { return qRgba(0, 0, 0, 0); }, QImage::Format_ARGB32), 1},
        {"drop only in the top half",
         filled(300, 200, [](int x, int y) { return y < 100 ? grey(255 - x * 255 / 299) : grey(128); }),
         qint64(0xffffffffULL)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(perceptual::hash(row.image), row.expected) << row.name;
}

TEST(PerceptualTest, OneDropPerRowGivesTheSameByteInEveryRow)
{
    const QImage halves = filled(180, 80, [](int x, int) { return grey(x < 90 ? 255 : 0); });
    const quint64 bits = quint64(perceptual::hash(halves));
    const quint64 firstRow = bits & 0xff;
    EXPECT_EQ(std::popcount(firstRow), 1);
    for (int r = 1; r < 8; ++r)
        EXPECT_EQ((bits >> (r * 8)) & 0xff, firstRow) << r;
}

TEST(PerceptualTest, HashOfFiles)
{
    testing_support::TempHome home;
    const QImage gradient = filled(1920, 1080, [](int x, int) { return grey(255 - x * 255 / 1919); });
    ASSERT_TRUE(gradient.save(home.path("gradient.png")));
    ASSERT_TRUE(gradient.save(home.path("gradient.jpg"), "jpeg", 90));
    ASSERT_TRUE(testing_support::writeFile(home.path("notes.png"), "not an image"));
    EXPECT_EQ(perceptual::hash(home.path("gradient.png")), -1);
    EXPECT_LE(perceptual::distance(perceptual::hash(home.path("gradient.jpg")), -1), 2);
    EXPECT_EQ(perceptual::hash(home.path("notes.png")), 0);
    EXPECT_EQ(perceptual::hash(home.path("missing.png")), 0);
    EXPECT_EQ(perceptual::hash(QImage()), 0);
}

TEST(PerceptualTest, Distance)
{
    EXPECT_EQ(perceptual::distance(0, 0), 0);
    EXPECT_EQ(perceptual::distance(0, -1), 64);
    EXPECT_EQ(perceptual::distance(lowBits(6), 0), 6);
    EXPECT_EQ(perceptual::distance(std::numeric_limits<qint64>::min(), 0), 1);
}

TEST(PerceptualTest, GroupsTable)
{
    const qint64 a = qint64(0x0f0f0f0f0f0f0f0fULL);
    struct Row {
        const char *name;
        QList<Shot> shots;
        QList<QList<qint64>> expected;
    };
    const Row rows[] = {
        {"6 bits apart join", {shot(1, a), shot(2, a ^ lowBits(6))}, {{1, 2}}},
        {"7 bits apart do not", {shot(1, a), shot(2, a ^ lowBits(7))}, {}},
        {"distances to the first member only",
         {shot(1, a), shot(2, a ^ lowBits(5)), shot(3, a ^ lowBits(10))},
         {{1, 2}}},
        {"unhashed shots never group", {shot(1, 0), shot(2, 0), shot(3, a)}, {}},
        {"fewer than two hashed", {shot(1, a)}, {}},
        {"empty", {}, {}},
        {"members newest first", {shot(1, a, 10), shot(2, a, 30), shot(3, a, 20)}, {{2, 3, 1}}},
        {"equal dates keep their order", {shot(1, a, 10), shot(2, a, 10)}, {{1, 2}}},
        {"groups largest first, ties in the order formed",
         {shot(1, 1), shot(2, 1), shot(3, a), shot(4, a), shot(5, a), shot(6, -1), shot(7, -1)},
         {{3, 4, 5}, {1, 2}, {6, 7}}},
    };
    for (const Row &row : rows) {
        QList<QList<qint64>> got;
        for (const QList<Shot> &group : perceptual::groups(row.shots, 6))
            got.append(ids(group));
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(PerceptualTest, ChainedNeighbourSeedsItsOwnGroup)
{
    const qint64 a = 0;
    const qint64 b = lowBits(5);
    const qint64 c = lowBits(10);
    const qint64 d = lowBits(12);
    QList<QList<qint64>> got;
    for (const QList<Shot> &group : perceptual::groups({shot(1, a | (qint64(1) << 40)), shot(2, b), shot(3, c), shot(4, d)}, 6))
        got.append(ids(group));
    EXPECT_EQ(got, (QList<QList<qint64>>{{1, 2}, {3, 4}}));
}

// Hash groups are only candidates: a member is kept once its picture is
// confirmed alike its group's first; those left out group among themselves
// the same way. Here a shot's "picture" is the tens of its id.
TEST(PerceptualTest, ConfirmedGroupsTable)
{
    const qint64 a = qint64(0x0f0f0f0f0f0f0f0fULL);
    struct Row {
        const char *name;
        QList<Shot> shots;
        QList<QList<qint64>> expected;
        // Pairs of one ten that are not alike all the same.
        QList<std::pair<qint64, qint64>> unlike = {};
    };
    const qint64 near = a ^ lowBits(4);
    const Row rows[] = {
        {"all alike", {shot(10, a, 3), shot(11, a, 2), shot(12, a, 1)}, {{10, 11, 12}}},
        {"a copy alike to the original only, not to the newest copy, joins through the original",
         {shot(10, a, 3), shot(11, a, 2), shot(12, a, 1)}, {{10, 11, 12}}, {{10, 12}}},
        {"two groups joined by a shot alike to both", {shot(10, a, 4), shot(11, a, 3), shot(12, a, 2)},
         {{10, 11, 12}}, {{10, 11}}},
        {"copies whose hashes lie nearer another shot's than their original's still join it",
         {shot(20, a, 4), shot(11, near, 3), shot(12, near, 2), shot(10, near ^ (lowBits(4) << 8), 1)},
         {{11, 12, 10}}},
        {"none alike", {shot(10, a, 3), shot(20, a, 2), shot(30, a, 1)}, {}},
        {"the first kept with its copy only", {shot(10, a, 3), shot(20, a, 2), shot(11, a, 1)}, {{10, 11}}},
        {"those left out make their own group",
         {shot(10, a, 4), shot(20, a ^ 1, 3), shot(11, a, 2), shot(21, a ^ 3, 1)},
         {{10, 11}, {20, 21}}},
        {"a group left out needs its own hashes near",
         {shot(10, a, 3), shot(20, a ^ lowBits(6), 2), shot(21, a ^ lowBits(6) << 8, 1)},
         {}},
        {"newest first in each group, whatever the order of the list",
         {shot(20, a, 1), shot(10, a, 3), shot(11, a, 2)},
         {{10, 11}}},
        {"groups that shrink are sorted again by size",
         {shot(10, a, 9), shot(11, a, 8), shot(20, a, 7), shot(30, a, 6), shot(40, -1, 5), shot(41, -1, 4),
          shot(42, -1, 3)},
         {{40, 41, 42}, {10, 11}}},
    };
    for (const Row &row : rows) {
        const auto alike = [&row](qsizetype first, qsizetype member) {
            const qint64 x = row.shots[first].id;
            const qint64 y = row.shots[member].id;
            return x / 10 == y / 10 && !row.unlike.contains({x, y}) && !row.unlike.contains({y, x});
        };
        const auto candidates = perceptual::nearComponents(row.shots, 6);
        QList<QList<qint64>> got;
        for (const QList<Shot> &group :
             perceptual::groupsAt(row.shots, perceptual::confirmedPositions(row.shots, candidates, 6, alike)))
            got.append(ids(group));
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

namespace {

// The grouping as its rule reads: each seed measured against every candidate
// not yet in a group, whatever its place.
QList<QList<qint64>> groupsMeasuringEveryPair(const QList<Shot> &shots, int tolerance)
{
    QList<Shot> candidates;
    for (const Shot &s : shots) {
        if (s.phash != 0)
            candidates.append(s);
    }
    QSet<qint64> used;
    QList<QList<Shot>> result;
    for (const Shot &seed : candidates) {
        if (used.contains(seed.id))
            continue;
        used.insert(seed.id);
        QList<Shot> group{seed};
        for (const Shot &other : candidates) {
            if (!used.contains(other.id) && perceptual::distance(seed.phash, other.phash) <= tolerance) {
                group.append(other);
                used.insert(other.id);
            }
        }
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [](const Shot &x, const Shot &y) { return x.date > y.date; });
        result.append(group);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QList<Shot> &x, const QList<Shot> &y) { return x.size() > y.size(); });
    QList<QList<qint64>> groupIDs;
    for (const QList<Shot> &group : result)
        groupIDs.append(ids(group));
    return groupIDs;
}

// Shots joined by chains of pairs within the tolerance, found by measuring
// every pair: ids in list order, in the order of their first shots.
QList<QList<qint64>> componentsMeasuringEveryPair(const QList<Shot> &shots, int tolerance)
{
    QList<qsizetype> hashed;
    for (qsizetype p = 0; p < shots.size(); ++p) {
        if (shots[p].phash != 0)
            hashed.append(p);
    }
    QList<qsizetype> label(hashed.size());
    for (qsizetype i = 0; i < hashed.size(); ++i)
        label[i] = i;
    // Labels spread until nothing changes: slow and plain.
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype i = 0; i < hashed.size(); ++i) {
            for (qsizetype j = 0; j < hashed.size(); ++j) {
                if (label[j] < label[i]
                    && perceptual::distance(shots[hashed[i]].phash, shots[hashed[j]].phash) <= tolerance) {
                    label[i] = label[j];
                    changed = true;
                }
            }
        }
    }
    QList<QList<qint64>> result;
    QHash<qsizetype, qsizetype> at;
    for (qsizetype i = 0; i < hashed.size(); ++i) {
        if (label.count(label[i]) < 2)
            continue;
        if (!at.contains(label[i])) {
            at.insert(label[i], result.size());
            result.append(QList<qint64>());
        }
        result[at.value(label[i])].append(shots[hashed[i]].id);
    }
    return result;
}

QList<QList<qint64>> componentIDs(const QList<Shot> &shots, int tolerance)
{
    QList<QList<qint64>> result;
    for (const QList<qsizetype> &component : perceptual::nearComponents(shots, tolerance)) {
        result.append(QList<qint64>());
        for (const qsizetype p : component)
            result.last().append(shots[p].id);
    }
    return result;
}

} // namespace

// Clusters of hashes a few bits apart, chained clusters, bits flipped across
// block edges and repeated dates: the indexed search finds exactly the groups
// that measuring every pair finds, for tolerances below and above the index's
// reach.
TEST(PerceptualTest, IndexedGroupsEqualGroupsOfEveryPair)
{
    std::mt19937_64 random(24);
    for (const int tolerance : {0, 1, 3, 4, 6, 7, 8, 9, 15, 20}) {
        QList<Shot> shots;
        qint64 id = 1;
        for (int cluster = 0; cluster < 60; ++cluster) {
            const qint64 centre = qint64(random());
            const int members = 1 + int(random() % 5);
            for (int m = 0; m < members; ++m) {
                qint64 hash = centre;
                const int flips = int(random() % 9);
                for (int f = 0; f < flips; ++f)
                    hash ^= qint64(1) << (random() % 64);
                shots.append(shot(id++, hash == 0 ? 1 : hash, double(random() % 7)));
            }
        }
        shots.append(shot(id++, 0));
        std::shuffle(shots.begin(), shots.end(), random);
        QList<QList<qint64>> got;
        for (const QList<Shot> &group : perceptual::groups(shots, tolerance))
            got.append(ids(group));
        EXPECT_EQ(got, groupsMeasuringEveryPair(shots, tolerance)) << "tolerance " << tolerance;
        EXPECT_EQ(componentIDs(shots, tolerance), componentsMeasuringEveryPair(shots, tolerance))
            << "tolerance " << tolerance;
    }
}

// Hashes that differ only in their low bits crowd the same few buckets of
// the index (every byte above them is zero): the groups are still those that
// measuring every pair finds, also with repeated hashes and seeds taking
// members that later seeds' buckets still hold.
TEST(PerceptualTest, CrowdedIndexBucketsGroupAsEveryPair)
{
    std::mt19937_64 random(7);
    // Two bits over 2,000 shots: more pairs of neighbours than the grouping
    // keeps lists of, so it measures seed by seed.
    for (const auto &[lowBitCount, count] :
         {std::pair(6, 400), std::pair(12, 400), std::pair(20, 400), std::pair(2, 2000)}) {
        QList<Shot> shots;
        for (qint64 id = 1; id <= count; ++id) {
            const qint64 hash = qint64(random() & ((quint64(1) << lowBitCount) - 1));
            shots.append(shot(id, hash == 0 ? 1 : hash, double(random() % 5)));
        }
        QList<QList<qint64>> got;
        for (const QList<Shot> &group : perceptual::groups(shots, 6))
            got.append(ids(group));
        EXPECT_EQ(got, groupsMeasuringEveryPair(shots, 6)) << lowBitCount << " low bits";
        if (count <= 400) {
            EXPECT_EQ(componentIDs(shots, 6), componentsMeasuringEveryPair(shots, 6)) << lowBitCount << " low bits";
        }
    }
}
