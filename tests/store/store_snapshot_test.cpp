// The published library without a full reload on the main thread: this
// process's own edits put into the published state, the other process's
// commits read on a worker, and re-locking. Each must leave every published
// field and the gallery's lists as a full reload would.
#include <QDir>
#include <QFile>

#include "published_library.h"
#include "store_fixture.h"
#include "support/event_wait.h"
#include "support/store_settle.h"

using namespace store_testing;

// Each test here compares what the live store publishes after a change with fresh(), a second
// store that reads the catalogue all at once, so any published field left stale by the change
// shows as a difference.
class SnapshotTest : public StoreTest {
protected:
    QString folder = home.path("shots");
    std::unique_ptr<Store> store;

    // SetUp writes nine one-byte files and their rows: four Mail and Safari pairs, then one
    // Terminal shot, each an hour older than the one before.
    void SetUp() override
    {
        QDir().mkpath(folder);
        store = makeStore();
        Database &db = store->database();
        int n = 0;
        // The designated initialisers run in order, so n is already incremented when .tags reads
        // it: s3 (n becomes 4) and s7 (n becomes 8) get the tag "keep". Of the Mail shots, s2 and
        // s6 are filed (i is 1 and 3), and so is s8.
        auto add = [&](const QString &app, const QString &ocr, bool filed) {
            const QString name = QStringLiteral("s%1.png").arg(n);
            QFile file(QDir(folder).filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write("x");
            return insert(db, folder, {.name = name, .date = noon - 3600 * n++, .filed = filed, .ocr = ocr,
                                       .tags = n % 4 ? QStringList() : QStringList{QStringLiteral("keep")},
                                       .appName = app, .trusted = true});
        };
        for (int i = 0; i < 4; ++i) {
            add(QStringLiteral("Mail"), QStringLiteral("invoice total 12"), i % 2);
            add(QStringLiteral("Safari"), QStringLiteral("fatal error"), false);
        }
        add(QStringLiteral("Terminal"), QStringLiteral("hello"), true);
        // Marking a shot's text as sensitive, with protection switched on below, gives the library
        // one locked shot for the relocking test.
        db.setOCR(store->database().allShots().first().id, QStringLiteral("password hunter2"), {QStringLiteral("password")});
        store->settings().setProtectSensitive(true);
        // A reload is needed so the published state takes in the sensitive text and the protection
        // setting written just above.
        store->reload();
    }

    // What a store that reads everything afresh publishes, for the same
    // filter, search and selection.
    Published fresh()
    {
        // The reference store gets its own environment but the same clock. Groupings that depend
        // on the date then come out the same in both stores.
        Environment otherEnv;
        otherEnv.now = env.now;
        Store other(dependencies(suite.get(), &otherEnv));
        // Filter, query, search and selection are copied in this order before the reload. This way
        // the reference's visible list and snippets are built from the same inputs as the live
        // store's.
        other.setFilter(store->filter());
        other.setQuery(store->query());
        other.runSearch();
        other.setSelection(store->selection());
        other.reload();
        return Published(other);
    }

    Shot at(qsizetype i) const { return store->shots().at(i); }
};

// One table row: a test name, the filter and sort set before the edit, and the edit itself, which
// the test applies to the shot at index 1.
struct Edit {
    const char *name;
    Filter filter;
    GallerySort sort;
    std::function<void(Store &, const Shot &)> apply;
};

// Each edit under a filter the edited shot joins or leaves, or whose groups
// or stacks it changes.
const Edit edits[] = {
    {"favouriteJoinsTheFavourites", Filter::favorites(), GallerySort::newest,
     [](Store &s, const Shot &shot) { s.toggleFavorite(shot); }},
    {"favouriteInTheInbox", Filter::inbox(), GallerySort::newest, [](Store &s, const Shot &shot) { s.toggleFavorite(shot); }},
    {"note", Filter::all(), GallerySort::newest, [](Store &s, const Shot &shot) { s.setNote(QStringLiteral("a note"), shot); }},
    {"newTagJoinsTheTagFilter", Filter::tag(QStringLiteral("fresh")), GallerySort::newest,
     [](Store &s, const Shot &shot) { s.addTag(QStringLiteral("fresh"), {shot}); }},
    {"lastUseOfATagRemoved", Filter::tag(QStringLiteral("keep")), GallerySort::newest,
     [](Store &s, const Shot &) {
         // The loop walks a copy of the list, so each removeTag may change the store's own list
         // without disturbing it.
         for (const Shot &tagged : QList<Shot>(s.shots())) {
             if (tagged.tags.contains(QStringLiteral("keep")))
                 s.removeTag(QStringLiteral("keep"), tagged);
         }
     }},
    {"project", Filter::project(QStringLiteral("Alpha")), GallerySort::newest,
     [](Store &s, const Shot &shot) { s.assignProject(QStringLiteral("Alpha"), {shot}); }},
    {"shownNameMovesItToAnotherGroup", Filter::content(QStringLiteral("app:mail"), QStringLiteral("Mail")), GallerySort::newest,
     [](Store &s, const Shot &shot) { s.setShownName(QStringLiteral("Notes"), shot); }},
    {"shownNamesBreakAStack", Filter::stack(QStringLiteral("stack:app:safari"), QStringLiteral("Safari")), GallerySort::newest,
     [](Store &s, const Shot &) {
         // The copy lets each setShownName change the store's list while the loop goes on.
         for (const Shot &shot : QList<Shot>(s.shots())) {
             if (shot.appName == QStringLiteral("Safari"))
                 s.setShownName(QStringLiteral("Elsewhere"), shot);
         }
     }},
    {"renameUnderTheNameOrder", Filter::all(), GallerySort::name,
     [](Store &s, const Shot &shot) { s.rename(shot, QStringLiteral("zz last")); }},
    {"fileOfAShownShotChangesSize", Filter::all(), GallerySort::newest,
     [](Store &s, const Shot &shot) {
         // The size is written straight to the database, behind the store's back. Only
         // refreshShots then carries that row into the published state.
         s.database().setBytes(shot.id, shot.bytes + 5000);
         StoreTestAccess::refreshShots(s, {shot.id});
     }},
};

class SnapshotEditTest : public SnapshotTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(SnapshotEditTest, LeavesWhatAFullReloadWould)
{
    const Edit &edit = GetParam();
    store->setFilter(edit.filter);
    store->settings().setGallerySort(edit.sort);
    // A selection of two shots is set so that fresh() must carry it over and the equality also
    // covers the selection.
    store->setSelection({at(1).id, at(2).id});
    // The gallery has read its lists before the edit.
    const Published before(*store);
    edit.apply(*store, at(1));
    // A rename is written on the writer.
    ASSERT_TRUE(testing_support::settleWrites(*store));
    const Published after(*store);
    // A published state that did not change would show the edit never reached it. The next check
    // shows it arrived as a full reload would have it.
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == fresh());
    // The in-memory list must also match the rows on disk, not only the derived lists.
    EXPECT_EQ(store->shots(), store->database().allShots());
}

INSTANTIATE_TEST_SUITE_P(Table, SnapshotEditTest, ::testing::ValuesIn(edits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SnapshotTest, OwnEditShowsAtOnce)
{
    const Shot shot = at(3);
    // The edit must publish at once: one shotsChanged, with no event loop turn, and the new flag
    // already in the list.
    SignalCount published(store.get(), &Store::shotsChanged);
    store->toggleFavorite(shot);
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(shotWithID(*store, shot.id).favorite);
}

TEST_F(SnapshotTest, TheOtherProcessesCommitIsReadOnAWorker)
{
    store->setFilter(Filter::all());
    // Reading the sections first means the background reload must replace lists the store has
    // already worked out.
    store->sections();
    auto other = Database::open(cataloguePath);
    other->setNote(at(0).id, QStringLiteral("from the companion"));
    // The new shot is dated a minute after the newest one, so after the reload it heads the list.
    insert(*other, folder, {.name = QStringLiteral("new.png"), .date = noon + 60, .appName = QStringLiteral("Mail"), .trusted = true});

    SignalCount published(store.get(), &Store::shotsChanged);
    store->reloadInBackground();
    // Nothing changes before the main thread turns.
    EXPECT_EQ(published.count(), 0);
    ASSERT_TRUE(testing_support::waitFor([&] { return published.count() == 1; }));
    EXPECT_TRUE(Published(*store) == fresh());
    EXPECT_EQ(store->shots().first().name, QStringLiteral("new.png"));
}

TEST_F(SnapshotTest, ASnapshotOvertakenByAnOwnWriteIsNotPublished)
{
    auto other = Database::open(cataloguePath);
    other->setNote(at(0).id, QStringLiteral("from the companion"));
    SignalCount published(store.get(), &Store::shotsChanged);
    store->reloadInBackground();
    // This process writes before the worker's snapshot arrives: the snapshot
    // read before the write must not take the write back.
    const Shot shot = at(2);
    store->toggleFavorite(shot);
    // Once the companion's note shows, the snapshot has arrived. The spin then leaves time for any
    // late, stale publish to overwrite the favourite before it is checked.
    ASSERT_TRUE(testing_support::waitFor([&] { return at(0).note == QStringLiteral("from the companion"); }));
    testing_support::spin(100);
    EXPECT_TRUE(shotWithID(*store, shot.id).favorite);
    EXPECT_TRUE(Published(*store) == fresh());
}

TEST_F(SnapshotTest, RelockingLeavesWhatAFullReloadWould)
{
    const Shot secret = store->shots().first();
    ASSERT_TRUE(store->isProtected(secret));
    store->setFilter(Filter::stack(QStringLiteral("stack:app:mail"), QStringLiteral("Mail")));
    const Published locked(*store);
    // An empty action is enough to trigger the access request. Answering it with granted and
    // settling unlocks the secret shot.
    store->withAccess({secret}, [] {});
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    ASSERT_FALSE(store->isProtected(secret));
    // Unlocks belong to this store alone: it reads everything again itself.
    const Published unlocked(*store);
    EXPECT_FALSE(unlocked == locked);
    // A reload keeps the unlock, since it belongs to this store. lockSensitive must then bring
    // back exactly what a store that never unlocked shows.
    store->reload();
    EXPECT_TRUE(unlocked == Published(*store));
    store->lockSensitive();
    EXPECT_TRUE(Published(*store) == fresh());
}

TEST_F(SnapshotTest, ExcerptsAreEmptyOnlyWithoutAnyExcerpt)
{
    struct Case {
        const char *query;
        bool empty;
    } cases[] = {{"invoice", false}, {"plainname", true}, {"nothing-like-it", true}};
    // A shot with no text, so the query "plainname" matches it by name alone and yields no
    // excerpt. "invoice" matches OCR text and does yield one.
    insert(store->database(), folder, {.name = QStringLiteral("plainname.png"), .date = noon - 86400});
    store->reload();
    for (const Case &c : cases) {
        store->setQuery(QString::fromUtf8(c.query));
        store->runSearch();
        EXPECT_EQ(store->snippets().isEmpty(), c.empty) << c.query;
        // The snippet container and its hash form must agree on emptiness for every query.
        EXPECT_EQ(store->snippets().toHash().isEmpty(), c.empty) << c.query;
    }
}
