// Batches of writes in one transaction: the other process sees all of a batch
// or none of it, and one failing write does not undo the others.
#include "core/database.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace {

Shot shotAt(const QString &path)
{
    Shot shot;
    shot.path = path;
    shot.name = path.section(QLatin1Char('/'), -1);
    shot.date = 1000;
    shot.added = 1000;
    return shot;
}

TEST(DatabaseTransaction, OtherConnectionSeesTheBatchOnlyWhenCommitted)
{
    testing_support::TempHome home;
    const QString path = home.path(QStringLiteral("cat/lumbrix.sqlite"));
    auto db = Database::open(path);
    auto other = Database::open(path);
    ASSERT_TRUE(db && other);

    const qint32 before = other->dataVersion();
    bool insideSawNothing = false;
    EXPECT_TRUE(db->transaction([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(db->insert(shotAt(QStringLiteral("/x/%1.png").arg(i))), 0);
        insideSawNothing = other->allShots().isEmpty();
        return true;
    }));
    EXPECT_TRUE(insideSawNothing);
    EXPECT_EQ(other->allShots().size(), 3);
    EXPECT_NE(other->dataVersion(), before);
    EXPECT_EQ(db->indexedPathIDs().size(), 3);
    EXPECT_EQ(db->indexedPathIDs().value(QStringLiteral("/x/1.png")), db->allShots().at(1).id);
}

TEST(DatabaseTransaction, FailedWorkRollsBackAndNestedRunsInside)
{
    testing_support::TempHome home;
    auto db = Database::open(home.path(QStringLiteral("cat/lumbrix.sqlite")));
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->transaction([&] {
        db->insert(shotAt(QStringLiteral("/y/a.png")));
        return false;
    }));
    EXPECT_TRUE(db->allShots().isEmpty());

    EXPECT_TRUE(db->transaction([&] {
        const qint64 id = db->insert(shotAt(QStringLiteral("/y/b.png")));
        // A write that fails (no such row) leaves the others in place.
        db->setTags(id + 100, {QStringLiteral("t")});
        return db->transaction([&] { return db->setTags(id, {QStringLiteral("kept")}); });
    }));
    ASSERT_EQ(db->allShots().size(), 1);
    EXPECT_EQ(db->allShots().first().tags, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(db->searchIDs(QStringLiteral("kept"))->size(), 1);
}

} // namespace
