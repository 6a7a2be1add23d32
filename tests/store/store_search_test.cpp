// Search, the visible set, gallery order, day sections, the counts, and the
// kept lists matching a fresh computation.
#include <QDir>
#include <QFile>
#include <QLocale>

#include "store_fixture.h"
#include "support/event_wait.h"
#include "support/log_capture.h"

using namespace store_testing;

namespace {

// Gathers the names in the list's own order, so a comparison also checks the order the store gave.
QStringList namesOf(const QList<Shot> &shots)
{
    QStringList names;
    for (const Shot &shot : shots)
        names.append(shot.name);
    return names;
}

} // namespace

// Each test starts with a store made when the fixture is built; `add` writes rows straight into
// that store's catalogue, so a test calls `reload` before the store sees them.
class SearchTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();

    // Every row is put under the folder "/f"; tests that need other folders call `insert`
    // directly.
    qint64 add(const Spec &spec) { return insert(store->database(), QStringLiteral("/f"), spec); }
    // Runs the search synchronously, so `visible()` and `snippets()` reflect the query as soon as
    // this returns.
    void search(const QString &text)
    {
        store->setQuery(text);
        store->runSearch();
    }
};

// An empty query, or one of only spaces and tabs, behaves like no query: the one shot stays
// visible and no excerpts are made.
TEST_F(SearchTest, BlankQueryIsNoSearch)
{
    add({.name = "a.png", .ocr = "invoice"});
    store->reload();
    store->setFilter(Filter::all());
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t ")}) {
        search(blank);
        EXPECT_EQ(store->visible().size(), 1);
        EXPECT_TRUE(store->snippets().isEmpty());
    }
}

// A query that matches nothing leaves the visible list empty under the all, inbox and saved
// filters alike, so no filter falls back to showing shots.
TEST_F(SearchTest, NothingMatchesShowsNothingWhateverTheFilter)
{
    add({.name = "a.png", .ocr = "invoice"});
    store->reload();
    search("zebra");
    for (const Filter &filter : {Filter::all(), Filter::inbox(), Filter::saved("zebra")}) {
        store->setFilter(filter);
        EXPECT_TRUE(store->visible().isEmpty());
    }
}

TEST_F(SearchTest, SnippetsMarkTheHitAndAreAskedForLazily)
{
    const qint64 a = add({.name = "a.png", .ocr = "please pay the invoice today"});
    const qint64 b = add({.name = "invoice.png"}); // matches by name, has no text
    store->reload();
    store->setFilter(Filter::all());
    search("inv");
    EXPECT_EQ(store->visible().size(), 2);
    // The hit is marked by the control characters U+0002 and U+0003, and the prefix "inv" marks
    // the whole word "invoice". Shot b matches only by its name, so it gets no excerpt at all.
    EXPECT_TRUE(store->snippets().value(a).contains(QStringLiteral("\u0002invoice\u0003")));
    EXPECT_FALSE(store->snippets().contains(b));
    // Asked one by one or all at once, the excerpts are the catalogue's.
    EXPECT_EQ(store->snippets().toHash(), store->database().searchSnippets("inv"));
}

TEST_F(SearchTest, TheExcerptsAtTheTopOfTheGalleryComeWithTheSearch)
{
    const qint64 top = add({.name = "a.png", .date = noon, .ocr = "invoice one"});
    add({.name = "b.png", .date = noon - 60, .ocr = "invoice two"});
    store->reload();
    store->setFilter(Filter::all());
    const QString before = QString::fromUtf8("\u0002invoice\u0003 one");
    // One pass searches synchronously and one on the worker. Each pass uses its own query text, so
    // the second is a new search rather than a repeat of the first.
    for (const bool onTheWorker : {false, true}) {
        // The end of the previous pass changed this text, so it is put back before each search.
        store->database().setOCR(top, QStringLiteral("invoice one"), {});
        store->setQuery(onTheWorker ? QStringLiteral("invo") : QStringLiteral("inv"));
        bool shown = false;
        // The connection is kept so it can be removed at the end of the pass: its lambda holds a
        // reference to `shown`, which dies with the loop body.
        const QMetaObject::Connection arrived =
            QObject::connect(store.get(), &Store::snippetsChanged, store.get(), [&] { shown = true; });
        onTheWorker ? store->runSearchInBackground() : store->runSearch();
        ASSERT_TRUE(testing_support::waitFor([&] { return shown; }));
        QObject::disconnect(arrived);
        // Read before the first paint asks: the excerpt is the one the search
        // found, not one read from the catalogue later.
        store->database().setOCR(top, QStringLiteral("invoice changed"), {});
        EXPECT_EQ(store->snippets().value(top), before) << onTheWorker;
    }
}

// Only even i match "invoice", so 200 of the 400 shots match. Newest first, gallery position k
// holds shot i = 2k.
TEST_F(SearchTest, AnExcerptAskedForComesWithThoseOfItsNeighboursInTheGallery)
{
    // Every other shot matches; the gallery is newest first.
    for (int i = 0; i < 400; ++i)
        add({.name = QStringLiteral("s%1.png").arg(i), .date = noon - 60.0 * i,
             .ocr = QString::fromLatin1(i % 2 ? "receipt" : "invoice old")});
    store->reload();
    store->setFilter(Filter::all());
    search("invoice");
    const ShotList &order = store->ordered();
    ASSERT_EQ(order.size(), 200);
    const auto idAt = [&](int i) { return order[i].id; };
    // Far below the excerpts that came with the search.
    const int asked = 150;
    // Positions 126, 149, 151 and 199 must come back in the batch fetched with position 150, while
    // 120 and 125 must fall outside it.
    const QList<int> near = {asked - 24, asked - 1, asked + 1, asked + 49}, far = {asked - 30, asked - 25};
    // This first read is what fetches the batch. It has to come before the texts below are
    // changed, so that the neighbours hold the old words.
    ASSERT_TRUE(store->snippets().value(idAt(asked)).contains(QStringLiteral("old")));
    for (const int i : near + far)
        store->database().setOCR(idAt(i), QStringLiteral("invoice new"), {});
    // Those fetched with it keep what the catalogue held then; the others are read when asked.
    for (const int i : near)
        EXPECT_TRUE(store->snippets().value(idAt(i)).contains(QStringLiteral("old"))) << i;
    for (const int i : far)
        EXPECT_TRUE(store->snippets().value(idAt(i)).contains(QStringLiteral("new"))) << i;
}

// The visible list is the result of the last search. A reload adds the new shot to `shots()` but
// does not match it again.
TEST_F(SearchTest, ShotAddedDuringASearchWaitsForTheNextSearch)
{
    add({.name = "a.png", .ocr = "invoice"});
    store->reload();
    store->setFilter(Filter::all());
    search("invoice");
    add({.name = "b.png", .ocr = "invoice"});
    store->reload();
    EXPECT_EQ(store->shots().size(), 2);
    EXPECT_EQ(store->visible().size(), 1);
    // The trailing space makes the query text differ from the last one while matching the same
    // shots, so the search runs anew.
    search("invoice ");
    EXPECT_EQ(store->visible().size(), 2);
}

TEST_F(SearchTest, TheSearchShownRunsAgainWhenNewTextIsPublished)
{
    // The shot's text is read after the search was typed.
    const QString shots = home.path("shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(testing_support::writeFile(shots + "/b.png", "x"));
    StoreDependencies deps = dependencies();
    // Recognition gives this same text for every file it reads.
    deps.analysers.recognizeText = [](const QString &) -> std::optional<QString> {
        return QStringLiteral("notes about sqlite");
    };
    // Replaces the fixture's store so that this recognizer and OCR setting are the ones used.
    store = std::make_unique<Store>(deps);
    store->settings().setRunOCR(true);
    add({.name = "a.png", .ocr = "invoice"});
    Shot unread;
    unread.name = "b.png";
    unread.path = shots + "/b.png";
    unread.date = noon;
    unread.added = noon;
    // The row is inserted without text, so it is left for recognition to read.
    const qint64 id = store->database().insert(unread);
    ASSERT_NE(id, 0);
    store->reload();
    store->setFilter(Filter::all());
    search("sqlite");
    EXPECT_TRUE(store->visible().isEmpty());

    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return store->visible().size() == 1; }));
    EXPECT_EQ(store->visible()[0].id, id);
    EXPECT_TRUE(store->snippets().value(id).contains(QStringLiteral("\u0002sqlite\u0003")));
}

TEST_F(SearchTest, SearchesOnTheWorkerArriveInOrderUnlessOneRunAtOnceOvertookThem)
{
    const qint64 invoice = add({.name = "a.png", .ocr = "invoice"});
    const qint64 receipt = add({.name = "b.png", .ocr = "receipt"});
    store->reload();
    store->setFilter(Filter::all());
    QList<QSet<qint64>> shown;
    QObject::connect(store.get(), &Store::snippetsChanged, store.get(), [&] {
        QSet<qint64> ids;
        for (const Shot &shot : store->visible())
            ids.insert(shot.id);
        shown << ids;
    });

    // Readying the worker (the search field taking the focus) shows nothing.
    store->prepareSearch();
    store->prepareSearch();
    // Nothing changes before the main thread turns; then every search shows,
    // with the shots it matched, in the order they were asked for.
    for (const char *text : {"inv", "rec", ""}) {
        store->setQuery(QString::fromLatin1(text));
        store->runSearchInBackground();
    }
    // Results from the worker are delivered only on a later turn of the event loop, never inside
    // these calls.
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown, (QList<QSet<qint64>>{{invoice}, {receipt}, {invoice, receipt}}));

    // A search run at once shows at once; those asked for before it never do.
    shown.clear();
    // A worker search is still pending when a synchronous one runs. The synchronous result shows
    // at once, and the spin below proves the earlier one is never delivered.
    store->setQuery("rec");
    store->runSearchInBackground();
    store->setQuery("inv");
    store->runSearch();
    ASSERT_EQ(shown.size(), 1);
    testing_support::spin(100);
    EXPECT_EQ(shown, (QList<QSet<qint64>>{{invoice}}));
    EXPECT_TRUE(store->snippets().value(invoice).contains(QStringLiteral("\u0002invoice\u0003")));
}

TEST_F(SearchTest, WithoutAReadingConnectionTheWorkRunsAtOnceAndTheLogSaysWhyOnce)
{
    const qint64 invoice = add({.name = "a.png", .ocr = "invoice"});
    store->reload();
    store->setFilter(Filter::all());
    // The store's own connection keeps the file open; a new one cannot.
    ASSERT_TRUE(QFile::remove(cataloguePath));
    testing_support::LogCapture log;
    int published = 0;
    QObject::connect(store.get(), &Store::shotsChanged, store.get(), [&] { ++published; });

    store->prepareSearch();
    store->setQuery("zebra");
    store->runSearchInBackground();
    // The visible list is already updated when the call returns, without any waiting, so the
    // "background" work ran on this thread.
    EXPECT_TRUE(store->visible().isEmpty());
    store->setQuery("inv");
    store->runSearchInBackground();
    ASSERT_EQ(store->visible().size(), 1);
    EXPECT_EQ(store->visible().first().id, invoice);
    // A background reload still publishes once, even without the reading connection.
    store->reloadInBackground();
    ASSERT_TRUE(testing_support::waitFor([&] { return published == 1; }));

    // The message must appear exactly once across all four background calls, and it must name the
    // catalogue file.
    const QStringList told = log.lines().filter(QStringLiteral("reading connection"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(cataloguePath));
}

// `matching` works on the catalogue apart from the window's query. Here the window's query matches
// nothing, yet both shots come back, newest first, and the filed one is included.
TEST_F(SearchTest, MatchingIsIndependentOfTheWindow)
{
    add({.name = "a.png", .date = noon, .ocr = "invoice"});
    add({.name = "b.png", .date = noon - 5, .filed = true, .ocr = "invoice"});
    store->reload();
    search("zebra");
    EXPECT_EQ(namesOf(store->matching("inv")), (QStringList{"a.png", "b.png"}));
    EXPECT_TRUE(store->matching("  ").isEmpty());
    EXPECT_TRUE(store->visible().isEmpty());
}

TEST_F(SearchTest, TheFirstMatchesOnTheWorkerAreThoseOfTheWholeSearch)
{
    // Two libraries of 150 shots: one whose order nearly follows the rows
    // (neighbours swapped), one whose order is unrelated to them. Words of
    // every density, so that the first shots hold enough matches, too few,
    // or none.
    constexpr int count = 150;
    // Every shot has "common". Every third has "every3". Shots 7, 47, 87 and 127 have "sparse",
    // and only shots 9 and 131 have "rare".
    const auto text = [](int i) {
        QStringList words{QStringLiteral("common")};
        if (i % 3 == 0)
            words << QStringLiteral("every3");
        if (i % 40 == 7)
            words << QStringLiteral("sparse");
        if (i == 9 || i == 131)
            words << QStringLiteral("rare");
        return words.join(QLatin1Char(' '));
    };
    // `place` maps a row's index to its gallery position, since an older date puts a shot lower.
    // `i ^ 1` swaps neighbours (0 with 1, 2 with 3). Because 67 and 150 share no factor, `(i * 67)
    // % 150` is a permutation, for example 1→67, 2→134, 3→51.
    const QList<std::pair<const char *, std::function<int(int)>>> orders{
        // (Each in a catalogue of its own.)
        {"near the rows", [](int i) { return i ^ 1; }},
        {"unrelated to the rows", [](int i) { return (i * 67) % count; }},
    };
    const QStringList queries{"co", "common", "ev", "every3 common", "sp", "rare", "rare every3", "zebra", "  "};
    for (const auto &[orderName, place] : orders) {
        SCOPED_TRACE(orderName);
        // Each order gets a catalogue and store of its own, so the rows of the first order do not
        // mix into the second.
        cataloguePath = home.path(QStringLiteral("data/Lumbrix/%1.sqlite").arg(QString::fromLatin1(orderName)));
        store = makeStore();
        for (int i = 0; i < count; ++i)
            add({.name = QStringLiteral("%1.png").arg(i), .date = noon - 60 * place(i), .ocr = text(i)});
        store->reload();
        for (const QString &query : queries) {
            // A limit of -1 asks for every match. It is compared below against the whole
            // synchronous result.
            for (const qsizetype limit : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(40), qsizetype(-1)}) {
                SCOPED_TRACE(query.toStdString() + " limit " + std::to_string(limit));
                std::optional<QList<Shot>> found;
                store->matchInBackground(query, store.get(), [&](const QList<Shot> &shots) { found = shots; }, limit);
                ASSERT_TRUE(testing_support::waitFor([&] { return found.has_value(); }));
                const QList<Shot> whole = store->matching(query);
                // A limited answer must be exactly the first `limit` shots of the full synchronous
                // result, not some other subset of the matches.
                EXPECT_EQ(namesOf(*found), namesOf(limit >= 0 ? whole.mid(0, limit) : whole));
            }
        }
    }
}

TEST_F(SearchTest, OnlyTheLastOfQuickMatchesIsAnswered)
{
    // Shot i alone contains "word" followed by i, so each query matches one shot.
    for (int i = 0; i < 30; ++i)
        add({.name = QStringLiteral("%1.png").arg(i), .date = noon - i, .ocr = QStringLiteral("word%1 common").arg(i)});
    store->reload();
    store->prepareSearch();
    // Typed faster than the worker answers: the searches typed over are
    // skipped, and none answers after the last.
    QStringList answered;
    constexpr int asked = 20;
    for (int i = 0; i < asked; ++i) {
        store->matchInBackground(
            QStringLiteral("word%1").arg(i), store.get(),
            [&answered, i](const QList<Shot> &shots) {
                // The index is captured by value, because the callback runs after the loop has
                // moved on.
                answered << QStringLiteral("%1:%2").arg(i).arg(namesOf(shots).join(QLatin1Char(',')));
            },
            40);
    }
    EXPECT_TRUE(answered.isEmpty()) << "answers come at a later turn";
    // Waits until the answer to the last query, index 19, arrives.
    ASSERT_TRUE(testing_support::waitFor([&] { return answered.size() > 0 && answered.last().startsWith("19:"); }));
    // After a further spin, no later answer may follow the last query's. Fewer than 20 answers
    // means some of the queries that were typed over were skipped.
    testing_support::spin(100);
    EXPECT_EQ(answered.last(), "19:19.png");
    EXPECT_LT(answered.size(), asked);
}

TEST_F(SearchTest, SectionsWithoutVisibleShots)
{
    store->reload();
    store->settings().setGroupByDay(true);
    // With grouping by day and nothing visible there are no sections. Without grouping there is
    // always one untitled section, even when it is empty.
    EXPECT_TRUE(store->sections().isEmpty());
    store->settings().setGroupByDay(false);
    ASSERT_EQ(store->sections().size(), 1);
    EXPECT_EQ(store->sections().first().title, QString());
    EXPECT_TRUE(store->sections().first().shots.isEmpty());
}

TEST_F(SearchTest, GalleryOrderAndDaySections)
{
    // Two days: the 14th (today) and the 13th (yesterday), a minute either side of midnight.
    const TimeStamp midnight = noon - 12 * 3600;
    add({.name = "shot 10.png", .date = midnight + 60});
    add({.name = "Shot 2.png", .date = midnight + 120});
    add({.name = "late.png", .date = midnight - 60});
    add({.name = "early.png", .date = midnight - 7200});
    store->reload();
    store->setFilter(Filter::all());
    Settings &settings = store->settings();

    struct Case {
        GallerySort sort;
        bool byDay;
        QStringList titles;
        QStringList order;
    };
    // Name order ignores case and compares numbers by value, so "Shot 2" comes before "shot 10".
    // When grouped, days still run newest first under name order, and only the shots within a day
    // follow their names.
    const QList<Case> cases = {
        {GallerySort::newest, true, {"Today", "Yesterday"}, {"Shot 2.png", "shot 10.png", "late.png", "early.png"}},
        {GallerySort::oldest, true, {"Yesterday", "Today"}, {"early.png", "late.png", "shot 10.png", "Shot 2.png"}},
        {GallerySort::name, true, {"Today", "Yesterday"}, {"Shot 2.png", "shot 10.png", "early.png", "late.png"}},
        {GallerySort::name, false, {""}, {"early.png", "late.png", "Shot 2.png", "shot 10.png"}},
        {GallerySort::newest, false, {""}, {"Shot 2.png", "shot 10.png", "late.png", "early.png"}},
    };
    for (const Case &c : cases) {
        settings.setGallerySort(c.sort);
        settings.setGroupByDay(c.byDay);
        QStringList titles;
        for (const ShotSection &section : store->sections())
            titles.append(section.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(namesOf(store->ordered()), c.order);
    }
}

TEST_F(SearchTest, SameNameNewerFirstUnderNameOrder)
{
    const qint64 older = insert(store->database(), QStringLiteral("/x"), {.name = "a.png", .date = noon - 100});
    const qint64 newer = insert(store->database(), QStringLiteral("/y"), {.name = "A.png", .date = noon});
    add({.name = "B.png", .date = noon + 100});
    store->reload();
    store->setFilter(Filter::all());
    store->settings().setGroupByDay(false);
    store->settings().setGallerySort(GallerySort::name);
    // Under name order, "a.png" and "A.png" tie and the newer comes first. "B.png" comes after
    // both even though it is newest.
    EXPECT_EQ(idsOf(store->ordered()).mid(0, 2), (QList<qint64>{newer, older}));
}

TEST_F(SearchTest, DayTitlesFollowTheClock)
{
    add({.name = "a.png", .date = noon});
    store->reload();
    store->setFilter(Filter::all());
    ASSERT_EQ(store->sections().size(), 1);
    EXPECT_EQ(store->sections().first().title, QStringLiteral("Today"));
    // Titles are worked out from the environment's clock when they are read: a day later, the same
    // shot is "Yesterday".
    env.now = noon + 86400;
    EXPECT_EQ(store->sections().first().title, QStringLiteral("Yesterday"));
    env.now = noon + 3 * 86400;
    // Beyond yesterday, the title is the shot's day formatted by the locale as weekday, short
    // month and day.
    EXPECT_EQ(store->sections().first().title, QLocale().toString(QDate(2025, 3, 14), QStringLiteral("dddd, MMM d")));
}

TEST_F(SearchTest, CountsCoverTheWholeCatalogue)
{
    const qint64 a = add({.name = "a.png"});
    add({.name = "b.png", .filed = true, .ocr = "x", .sensitive = {"password"}});
    add({.name = "c.png", .ocr = "y", .sensitive = {"token"}});
    store->reload();
    // The search matches nothing, yet the counts still cover every row: two unfiled shots, and two
    // with sensitive labels.
    search("zebra");
    EXPECT_EQ(store->inboxCount(), 2);
    EXPECT_EQ(store->sensitiveCount(), 2);
    // Giving shot a a sensitive label in the catalogue raises the count only after the reload.
    store->database().setOCR(a, "z", {"password"});
    store->reload();
    EXPECT_EQ(store->sensitiveCount(), 3);
}

TEST_F(SearchTest, KeptListsEqualAFreshComputationAfterEveryChange)
{
    // Shots are two hours apart. Every third is filed, odd ones say "invoice", and every fifth is
    // a favourite.
    for (int i = 0; i < 30; ++i)
        add({.name = QStringLiteral("s%1.png").arg(i), .date = noon - i * 7200, .filed = i % 3 == 0,
             .ocr = i % 2 ? QStringLiteral("invoice %1").arg(i) : QStringLiteral("note"), .favorite = i % 5 == 0});
    store->reload();

    auto check = [&](const char *step) {
        const QList<Shot> first = store->visible();
        const QList<ShotSection> sections = store->sections();
        // A second store over the same catalogue and settings computes afresh.
        Environment otherEnv;
        otherEnv.now = env.now;
        Store fresh(dependencies(suite.get(), &otherEnv));
        fresh.setFilter(store->filter());
        fresh.setQuery(store->query());
        fresh.runSearch();
        EXPECT_EQ(first, fresh.visible()) << step;
        EXPECT_EQ(sections, fresh.sections()) << step;
        EXPECT_EQ(store->ordered(), fresh.ordered()) << step;
        // Reading again returns the kept lists themselves, not a recomputation:
        // the gallery order (worked out from the visible list) keeps its storage.
        const ShotList kept = store->ordered();
        store->visible();
        store->sections();
        EXPECT_TRUE(store->ordered().isSharedWith(kept)) << step;
    };
    check("start");
    store->setFilter(Filter::all());
    check("filter");
    search("inv");
    check("search");
    store->settings().setGallerySort(GallerySort::oldest);
    check("sort");
    store->settings().setGroupByDay(false);
    check("grouping");
    // The favourite is set in the catalogue directly, so it reaches the store's lists only through
    // the reload that follows.
    store->database().setFavorite(store->shots().first().id, true);
    store->setFilter(Filter::favorites());
    store->reload();
    check("reload");
    // A day later, the same shots fall under other day titles. The kept sections must follow the
    // clock just as a fresh store's would.
    env.now += 86400;
    check("time");
}
