// Selection, arrow-key movement through the gallery order, and saved searches.
#include "store_fixture.h"

#include <functional>

#include "support/event_wait.h"

using namespace store_testing;

// Eleven shots in one folder, each dated one step earlier than the one before, with grouping by
// day off. Tests refer to shots by gallery position through `order`.
class SelectionTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    // Filled from `ordered()` after the reload. `order[p]` is the id at position `p`, and the
    // cases below index it up to 10.
    QList<qint64> order; // gallery order, position 0 first

    void SetUp() override
    {
        // Set before the reload, so the order read below is taken with grouping off.
        store->settings().setGroupByDay(false);
        // Shot `s0` gets `noon`, `s1` gets `noon - 1`, and so on down to `s10` at `noon - 10`.
        for (int i = 0; i < 11; ++i)
            insert(store->database(), QStringLiteral("/f"), {.name = QStringLiteral("s%1.png").arg(i), .date = noon - i});
        // Without this reload the store would not list the inserted rows, and the size assertion
        // below would fail.
        store->reload();
        order = idsOf(store->ordered());
        // Stops the test rather than letting later `order[10]` lookups run past the end.
        ASSERT_EQ(order.size(), 11);
    }
};

// Each case sets a column count and a selection, makes one plain (non-extending) move, and expects
// exactly one shot selected.
TEST_F(SelectionTest, MovesThroughTheGrid)
{
    struct Case {
        int columns;
        // Positions in `order`, not ids; they are turned into ids below.
        QList<int> selected; // positions
        MoveDirection direction;
        // The gallery position expected to be the only one selected afterwards.
        int expected;
    };
    // With nothing selected, down and left both land on position 0. Moves clamp at the ends: left
    // from 0 stays 0, right from 10 stays 10, up from 2 in four columns gives 0, and down from 9
    // gives 10 rather than 13. Down from 5 in four columns is 9, and up from 5 in one column is 4.
    // Zero columns steps like one: down from 5 gives 6. `none` keeps 5.
    const QList<Case> cases = {
        {1, {}, MoveDirection::down, 0},
        {4, {}, MoveDirection::left, 0},
        {1, {0}, MoveDirection::left, 0},
        {1, {10}, MoveDirection::right, 10},
        {4, {2}, MoveDirection::up, 0},
        {4, {9}, MoveDirection::down, 10},
        {4, {5}, MoveDirection::down, 9},
        {4, {5}, MoveDirection::right, 6},
        {1, {5}, MoveDirection::up, 4},
        {0, {5}, MoveDirection::down, 6},
        {4, {5}, MoveDirection::none, 5},
    };
    for (const Case &c : cases) {
        // Set directly on the store's field before each move; nothing resets it between cases.
        store->gridColumns = c.columns;
        QSet<qint64> selection;
        for (int position : c.selected)
            selection.insert(order[position]);
        store->setSelection(selection);
        // `false`: a plain move, which replaces the selection instead of extending it.
        store->move(c.direction, false);
        // Printing the columns and expected position tells which case failed.
        EXPECT_EQ(store->selection(), QSet<qint64>{order[c.expected]}) << c.columns << " " << c.expected;
    }
}

// Starting at position 3, three extending moves to the right reach four selected shots. An
// extending move back to the left must keep every one of them.
TEST_F(SelectionTest, ShiftExtendsAndNeverShrinks)
{
    store->setSelection({order[3]});
    for (int i = 0; i < 3; ++i)
        store->move(MoveDirection::right, true);
    EXPECT_EQ(store->selection().size(), 4);
    const QSet<qint64> four = store->selection();
    store->move(MoveDirection::left, true);
    // `QSet::contains` with a set argument is a superset test: all four earlier ids are still
    // selected.
    EXPECT_TRUE(store->selection().contains(four));
    EXPECT_GE(store->selection().size(), 4);
}

// An extending left move from position 10 selects two shots, and a plain move then leaves exactly
// one.
TEST_F(SelectionTest, PlainMoveCollapsesAMultipleSelection)
{
    store->setSelection({order[10]});
    store->move(MoveDirection::left, true);
    store->move(MoveDirection::right, false);
    EXPECT_EQ(store->selection().size(), 1);
}

TEST_F(SelectionTest, HiddenSelectionStartsOverAtTheFirstShot)
{
    // Favorites are set in the database, so the reload below is what lets the store see them.
    store->database().setFavorite(order[0], true);
    store->database().setFavorite(order[4], true);
    store->reload();
    store->setSelection({order[7]});
    // The favorites filter hides position 7. The following move ignores it and starts from the
    // first shown shot, position 0, not from 4.
    store->setFilter(Filter::favorites());
    store->move(MoveDirection::down, false);
    EXPECT_EQ(store->selection(), QSet<qint64>{order[0]});
}

// No shot is a favorite here, so the filter shows nothing. The move then does nothing and the
// hidden selection at 3 stays.
TEST_F(SelectionTest, EmptyGalleryLeavesTheSelection)
{
    store->setSelection({order[3]});
    store->setFilter(Filter::favorites());
    store->move(MoveDirection::down, false);
    EXPECT_EQ(store->selection(), QSet<qint64>{order[3]});
}

// `selectAll` only takes shown shots. `focused()` is empty with two selected, yet set for a single
// hidden one. `selectedShots()` drops hidden ids, and an unknown id gives no focus.
TEST_F(SelectionTest, SelectAllSelectedShotsAndFocus)
{
    store->database().setFavorite(order[1], true);
    store->database().setFavorite(order[2], true);
    store->reload();
    store->setFilter(Filter::favorites());
    store->selectAll();
    EXPECT_EQ(store->selection(), (QSet<qint64>{order[1], order[2]}));
    EXPECT_FALSE(store->focused());

    // A hidden selected shot is focused but not among the selected shots.
    store->setSelection({order[5]});
    EXPECT_TRUE(store->selectedShots().isEmpty());
    ASSERT_TRUE(store->focused());
    EXPECT_EQ(store->focused()->id, order[5]);
    store->setSelection({order[1], order[5]});
    EXPECT_EQ(idsOf(store->selectedShots()), QList<qint64>{order[1]});
    store->setSelection({123456});
    EXPECT_FALSE(store->focused());
}

// Select All's set may be made ahead on a worker and the selection's counts
// kept between changes: whichever way they come, they are what a walk of the
// gallery's list at that moment gives, also right after the list changed.
TEST_F(SelectionTest, SelectAllAndTheSelectionsCountsFollowTheListShown)
{
    store->selectAllAheadFrom = 1;
    Database &db = store->database();
    // Older shots after the eleven: a few selected of a long list are looked up by id.
    for (int i = 0; i < 120; ++i)
        insert(db, QStringLiteral("/f"), {.name = QStringLiteral("older%1.png").arg(i), .date = noon - 100 - i});
    // Makes the 120 older shots part of the lists the steps below walk.
    store->reload();
    // The older shots sort after the original eleven, so positions 0 to 10 still mean what `order`
    // says.
    ASSERT_EQ(idsOf(store->ordered()).mid(0, 11), order);
    // Dereferences without a check: only call it for positions still in the store.
    const auto shot = [&](int position) { return *store->shotWithID(order[position]); };
    // The ids of the list shown now, as a set, compared with the selection in steps marked `all`.
    const auto shownIDs = [&] {
        QSet<qint64> ids;
        for (const Shot &s : store->visible())
            ids.insert(s.id);
        return ids;
    };
    // Rests long enough for the set of the list shown to be made.
    const auto rest = [] { testing_support::spin(700); };
    // A reload on a worker, `meanwhile` done before it is published.
    const auto publishedAfter = [&](const std::function<void()> &meanwhile) {
        // Captured by reference in the connection below, which is why it is disconnected before
        // this lambda returns. A later emission would otherwise write to a dead local.
        bool published = false;
        const QMetaObject::Connection told =
            QObject::connect(store.get(), &Store::shotsChanged, [&] { published = true; });
        store->reloadInBackground();
        // Runs synchronously while the worker builds. The signal cannot have arrived yet, which
        // the next check asserts.
        meanwhile();
        EXPECT_FALSE(published);
        // Spins the event loop until the publication's `shotsChanged` is delivered.
        EXPECT_TRUE(testing_support::waitFor([&] { return published; }));
        QObject::disconnect(told);
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        // The selection is then every shot shown.
        bool all;
    };
    // Steps run in order on one store, and each inherits the filter, selection and removed shots
    // left by the one before. Positions 7, 8, 9, 6 and 10 are removed along the way and never used
    // again as shown shots.
    const Step steps[] = {
        {"at once after the first reload", [&] { store->selectAll(); }, true},
        {"with the set made", [&] { rest(); store->selectAll(); }, true},
        {"a record changed in place",
         [&] {
             // The byte count changes only in the database. The toggle makes the store take in the
             // changed record, and the summary's bytes must follow it.
             db.setBytes(order[0], 123456);
             store->toggleFavorite(shot(0));
         },
         true},
        {"another filter, at once", [&] { store->setFilter(Filter::favorites()); store->selectAll(); }, true},
        {"back, a few chosen", [&] {
             store->setFilter(Filter::inbox());
             rest();
             // 987654 is an id no shot has, so it cannot count in the summary's walk.
             store->setSelection({order[1], order[3], 987654});
         },
         false},
        {"one filed in place while all are selected",
         [&] {
             store->setFilter(Filter::all());
             rest();
             store->selectAll();
             // The record changes at its existing path; this step expects that to be reflected in
             // `filed`, which `someUnfiled` follows.
             db.setPath(order[5], shot(5).path, true);
             store->toggleFavorite(shot(5));
         },
         true},
        {"only filed ones selected", [&] { store->setSelection({order[5]}); }, false},
        {"a shot gone while all are selected",
         [&] {
             rest();
             store->selectAll();
             // Forgotten by the other process: the reload takes it out of the selection.
             db.removeAll({order[7]}, true);
             store->reload();
             // After the reload the removed id is gone from the store entirely.
             EXPECT_FALSE(store->shotWithID(order[7]));
         },
         true},
        {"at once after a publication in the background",
         [&] {
             // Cleared first, so only the `selectAll` after the publication can make the selection
             // every shown shot.
             store->setSelection({});
             publishedAfter([] {});
             store->selectAll();
         },
         true},
        {"all selected, a record changed in a publication in the background",
         [&] {
             store->selectAll();
             db.setBytes(order[2], 4242);
             db.setPath(order[3], shot(3).path, true);
             publishedAfter([] {});
         },
         true},
        {"all selected, a shot gone in a publication in the background",
         [&] {
             store->selectAll();
             db.removeAll({order[8]}, true);
             publishedAfter([] {});
             EXPECT_FALSE(store->shotWithID(order[8]));
         },
         true},
        {"Select All while a publication with a shot gone is built",
         [&] {
             rest();
             store->setSelection({order[1]});
             db.removeAll({order[9]}, true);
             // `selectAll` happens while shot 9 is removed in the database but still shown. After
             // publication the selection must match the new list without 9.
             publishedAfter([&] { store->selectAll(); });
             EXPECT_FALSE(store->shotWithID(order[9]));
         },
         true},
        {"a few selected, one gone and one unknown, in the background",
         [&] {
             store->setSelection({order[1], order[6], 987654});
             db.removeAll({order[6]}, true);
             publishedAfter([] {});
             // Once the background list lands, both the removed id and the unknown id are gone
             // from the selection.
             EXPECT_EQ(store->selection(), QSet<qint64>{order[1]});
         },
         false},
        {"all selected, another filter while a publication is built",
         [&] {
             store->selectAll();
             // The filter changes before the publication lands; `selectAll` is asked again after
             // it, against whatever list is then shown.
             publishedAfter([&] { store->setFilter(Filter::inbox()); });
             store->selectAll();
         },
         true},
        {"Select All and another selection while a publication is built",
         [&] {
             rest();
             store->setSelection({order[2]});
             db.removeAll({order[10]}, true);
             publishedAfter([&] {
                 store->selectAll();
                 // The later explicit selection wins over the `selectAll` just before it. Shot 10,
                 // gone in the publication, then drops out.
                 store->setSelection({order[1], order[10]});
             });
             EXPECT_EQ(store->selection(), QSet<qint64>{order[1]});
         },
         false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (step.all) {
            EXPECT_EQ(store->selection(), shownIDs());
        }
        // The expected summary comes from walking the visible list in order and counting only
        // selected shots. Hidden or unknown selected ids add nothing.
        Store::SelectionSummary walked;
        QList<qint64> selectedInOrder;
        for (const Shot &s : store->visible()) {
            if (!store->selection().contains(s.id))
                continue;
            selectedInOrder.append(s.id);
            ++walked.shown;
            walked.bytes += s.bytes;
            walked.someUnfiled = walked.someUnfiled || !s.filed;
        }
        const Store::SelectionSummary &summary = store->selectionSummary();
        EXPECT_EQ(summary.shown, walked.shown);
        EXPECT_EQ(summary.bytes, walked.bytes);
        EXPECT_EQ(summary.someUnfiled, walked.someUnfiled);
        // `selectedShots()` must come in gallery order, not set order.
        EXPECT_EQ(idsOf(store->selectedShots()), selectedInOrder);
    }
}

// The saved text is trimmed, and the status quotes it in curly quotes. The query itself keeps its
// spaces and tab.
TEST_F(StoreTest, SavingSearches)
{
    auto store = makeStore();
    store->setQuery(QStringLiteral("  tax 2024\t"));
    store->saveCurrentSearch();
    EXPECT_EQ(store->settings().savedSearches(), QStringList{"tax 2024"});
    EXPECT_EQ(store->status(), QStringLiteral("Saved \u201Ctax 2024\u201D"));
    EXPECT_EQ(store->query(), QStringLiteral("  tax 2024\t"));

    // A marker status: if it survives, neither save below set a message.
    store->setStatus(QStringLiteral("other"));
    store->setQuery(QStringLiteral("tax 2024"));
    // Equal to the saved search after trimming, so nothing is added.
    store->saveCurrentSearch();
    store->setQuery(QStringLiteral("   "));
    // Only whitespace, so nothing is saved.
    store->saveCurrentSearch();
    EXPECT_EQ(store->settings().savedSearches(), QStringList{"tax 2024"});
    EXPECT_EQ(store->status(), QStringLiteral("other"));
}

// Removing a saved search that is not shown leaves the filter alone. Removing the shown one falls
// back to all shots while keeping the typed query.
TEST_F(StoreTest, RemovingTheSavedSearchOnShow)
{
    auto store = makeStore();
    for (const char *text : {"alpha", "beta"}) {
        store->setQuery(QString::fromLatin1(text));
        store->saveCurrentSearch();
    }
    store->setFilter(Filter::saved("alpha"));
    store->setQuery("alpha");
    store->removeSaved("beta");
    EXPECT_EQ(store->filter(), Filter::saved("alpha"));
    store->removeSaved("alpha");
    EXPECT_EQ(store->filter(), Filter::all());
    EXPECT_EQ(store->query(), QStringLiteral("alpha"));
    EXPECT_TRUE(store->settings().savedSearches().isEmpty());
}

TEST_F(StoreTest, SavedSearchesOfTheOtherProcessSurvive)
{
    // Two processes, each with its own copy of the suite file.
    DefaultsSuite otherSuite(suitePath);
    Environment otherEnv;
    auto mine = makeStore();
    // Built from the same dependency helper, but on the second suite and environment.
    Store other(dependencies(&otherSuite, &otherEnv));

    other.setQuery("from the companion");
    other.saveCurrentSearch();
    // This process has not re-read the settings since it started.
    mine->setQuery("from the window");
    // Saving must merge with what is in the file, not write back this process's stale copy, or the
    // other process's entry would be lost.
    mine->saveCurrentSearch();
    // Re-reads the file, so the value below shows what was written, not a cached copy.
    suite->synchronize();
    EXPECT_EQ(defaults_value::asTextList(suite->value("savedSearches")),
              (QStringList{"from the companion", "from the window"}));
    EXPECT_EQ(mine->settings().savedSearches(), (QStringList{"from the companion", "from the window"}));

    // The other process's removal must stick: the next save here must not bring "from the window"
    // back.
    other.removeSaved("from the window");
    mine->setQuery("third");
    mine->saveCurrentSearch();
    suite->synchronize();
    EXPECT_EQ(defaults_value::asTextList(suite->value("savedSearches")), (QStringList{"from the companion", "third"}));
}
