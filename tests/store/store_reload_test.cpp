// Reload: tags, application groups, smart counts, stacks and the selection
// rebuilt from the catalogue; per-shot results kept only while their inputs hold.
#include "store_fixture.h"

using namespace store_testing;

namespace {

QString folder(StoreTest &) { return QStringLiteral("/shots"); }

// Text that the code collection recognises.
const QString codeText = QStringLiteral("import os\nclass A {\n}");

} // namespace

TEST_F(StoreTest, EmptyCatalogueGivesEmptyState)
{
    auto store = makeStore();
    store->setSelection({1, 2});
    store->reload();
    EXPECT_TRUE(store->shots().isEmpty());
    EXPECT_TRUE(store->tags().isEmpty());
    EXPECT_TRUE(store->contentGroups().isEmpty());
    EXPECT_TRUE(store->smartCounts().isEmpty());
    EXPECT_TRUE(store->shotStacks().isEmpty());
    EXPECT_TRUE(store->selection().isEmpty());
}

TEST_F(StoreTest, ProjectTagsAreHiddenFromTheTagList)
{
    auto store = makeStore();
    insert(store->database(), folder(*this),
           {.name = QStringLiteral("a.png"), .tags = {QStringLiteral("project:Alpha"), QStringLiteral("invoice"), QStringLiteral("project")}});
    store->reload();
    EXPECT_EQ(store->tags(), (QStringList{QStringLiteral("invoice"), QStringLiteral("project")}));
}

TEST_F(StoreTest, ApplicationGroupsByCountThenTitle)
{
    auto store = makeStore();
    Database &db = store->database();
    int n = 0;
    auto add = [&](const QString &app, int count) {
        for (int i = 0; i < count; ++i)
            insert(db, folder(*this), {.name = QStringLiteral("s%1.png").arg(n++), .date = noon - n, .appName = app, .trusted = true});
    };
    add(QStringLiteral("Safari"), 3);
    add(QStringLiteral("Mail"), 3);
    add(QStringLiteral("Terminal"), 5);
    insert(db, folder(*this), {.name = QStringLiteral("desk.png"), .shownName = QStringLiteral("Desktop")});
    insert(db, folder(*this), {.name = QStringLiteral("plain.png")});
    store->reload();
    QStringList titles;
    QList<int> counts;
    for (const ContentGroupCount &entry : store->contentGroups()) {
        titles.append(entry.group.title);
        counts.append(entry.count);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Terminal"), QStringLiteral("Mail"), QStringLiteral("Safari")}));
    EXPECT_EQ(counts, (QList<int>{5, 3, 3}));
}

TEST_F(StoreTest, ProtectedShotLeavesGroupsAndStacksButCountsInCollections)
{
    auto store = makeStore();
    Database &db = store->database();
    const qint64 secret = insert(db, folder(*this),
                                 {.name = QStringLiteral("a.png"), .date = noon, .ocr = codeText,
                                  .sensitive = {QStringLiteral("apiKey")}, .appName = QStringLiteral("Editor"), .trusted = true});
    insert(db, folder(*this), {.name = QStringLiteral("b.png"), .date = noon - 10, .ocr = codeText,
                               .appName = QStringLiteral("Editor"), .trusted = true});
    store->reload();
    ASSERT_EQ(store->contentGroups().size(), 1);
    EXPECT_EQ(store->contentGroups().first().count, 1);
    EXPECT_TRUE(store->shotStacks().isEmpty());
    EXPECT_EQ(store->smartCounts().value(SmartCollection::code), 2);

    // Unlocked in this process, it is counted again at the next reload.
    env.authenticator->available = true;
    store->withAccess({shotWithID(*store, secret)}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    EXPECT_EQ(store->contentGroups().first().count, 2);
    ASSERT_EQ(store->shotStacks().size(), 1);
    EXPECT_EQ(store->shotStacks().first().shotIDs.size(), 2);
}

TEST_F(StoreTest, CollectionWithoutMembersHasNoEntry)
{
    auto store = makeStore();
    insert(store->database(), folder(*this), {.name = QStringLiteral("a.png"), .ocr = QStringLiteral("crash report")});
    store->reload();
    EXPECT_EQ(store->smartCounts(), (Store::SmartCounts{{SmartCollection::errors, 1}}));
    EXPECT_FALSE(store->smartCounts().contains(SmartCollection::code));
}

TEST_F(StoreTest, ReloadDropsSelectedShotsThatAreGone)
{
    auto store = makeStore();
    Database &db = store->database();
    const qint64 a = insert(db, folder(*this), {.name = QStringLiteral("a.png")});
    const qint64 b = insert(db, folder(*this), {.name = QStringLiteral("b.png")});
    const qint64 c = insert(db, folder(*this), {.name = QStringLiteral("c.png")});
    store->reload();
    store->setSelection({a, b, c});
    db.remove(b, false);
    SignalCount selectionChanges(store.get(), &Store::selectionChanged);
    store->reload();
    EXPECT_EQ(store->selection(), (QSet<qint64>{a, c}));
    store->reload();
    EXPECT_EQ(selectionChanges.count(), 2);
}

TEST_F(StoreTest, GroupFollowsAChangedShownName)
{
    auto store = makeStore();
    Database &db = store->database();
    const qint64 id = insert(db, folder(*this), {.name = QStringLiteral("a.png"), .appName = QStringLiteral("Mail"), .trusted = true});
    insert(db, folder(*this), {.name = QStringLiteral("b.png"), .appName = QStringLiteral("Mail"), .trusted = true});
    store->reload();
    ASSERT_EQ(store->contentGroups().size(), 1);
    db.setShownName(id, QStringLiteral("Notes"));
    store->reload();
    ASSERT_EQ(store->contentGroups().size(), 2);
    // The changed text changes the collections too.
    db.setOCR(id, QStringLiteral("fatal error"), {});
    store->reload();
    EXPECT_EQ(store->smartCounts().value(SmartCollection::errors), 1);
}

// Reload classifies on every core. An observer that keeps a copy of the shots
// and reads the derived lists shares the list with the workers: a worker that
// copied it on its own corrupted the heap (the sanitizer build reports it).
TEST_F(StoreTest, ObserversReadingTheListsDuringReloadsKeepTheHeapWhole)
{
    auto store = makeStore();
    store->setFilter(Filter::all());
    Database &db = store->database();
    constexpr int count = 3000;
    db.transaction([&] {
        for (int i = 0; i < count; ++i)
            insert(db, folder(*this), {.name = QStringLiteral("s%1.png").arg(i), .date = noon - i,
                                       .ocr = i % 2 ? QStringLiteral("fatal error %1").arg(i) : QString(),
                                       .appName = i % 3 ? QStringLiteral("Mail") : QStringLiteral("Safari"), .trusted = true});
        return true;
    });
    QList<Shot> kept;
    qsizetype seen = 0;
    QObject::connect(store.get(), &Store::shotsChanged, [&] {
        kept = store->shots();
        seen = store->visible().size();
    });
    for (int round = 0; round < 30; ++round) {
        // A changed text makes the shot's group and collections be worked out afresh.
        db.setOCR(kept.isEmpty() ? 1 : kept[round % kept.size()].id, QStringLiteral("round %1").arg(round), {});
        store->reload();
        ASSERT_EQ(seen, count);
    }
    EXPECT_EQ(kept.size(), count);
}
