// Start-up: initial fields, values taken from the defaults suite, the role,
// and the catalogue that cannot be opened.
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <sqlite3.h>

#include "published_library.h"
#include "support/store_settle.h"
#include "store_keeping_fixture.h"
#include "support/event_wait.h"
#include "support/log_capture.h"

using namespace store_testing;

TEST_F(StoreTest, FreshStoreShowsTheInbox)
{
    // A new store starts on the inbox with nothing loaded, one grid column and no edit request,
    // yet already holds a non-null edit nonce.
    auto store = makeStore();
    EXPECT_EQ(store->filter(), Filter::inbox());
    EXPECT_TRUE(store->shots().isEmpty());
    EXPECT_EQ(store->query(), QString());
    EXPECT_EQ(store->gridColumns, 1);
    EXPECT_FALSE(store->editRequestShotID);
    EXPECT_FALSE(store->editRequestNonce().isNull());
}

// An invalid QVariant means the key is left out of the suite. The expected fields give what the
// store should read back.
struct DefaultsCase {
    const char *name;
    QVariant showMenuBar;
    bool expectedShowMenuBar;
    QVariant lastCapturedID;
    std::optional<qint64> expectedCaptured;
};

class StartupDefaultsTest : public StoreTest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(StartupDefaultsTest, ReadsTheSuiteByKind)
{
    const DefaultsCase &c = GetParam();
    if (c.showMenuBar.isValid())
        suite->setValue(QStringLiteral("showMenuBar"), c.showMenuBar);
    if (c.lastCapturedID.isValid())
        suite->setValue(QStringLiteral("lastCapturedID"), c.lastCapturedID);
    auto store = makeStore();
    EXPECT_EQ(store->showMenuBar(), c.expectedShowMenuBar);
    EXPECT_EQ(store->lastCapturedID(), c.expectedCaptured);
}

// Values count only when stored as the right kind. A text "false" leaves the flag at its default
// of true, and the integer 2 does too. For the captured ID, text "7" gives nothing while the
// numbers 42 and 3.0 are read, as 42 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupDefaultsTest,
    ::testing::Values(DefaultsCase{"absent", QVariant(), true, QVariant(), std::nullopt},
                      DefaultsCase{"text", QVariant(QStringLiteral("false")), true, QVariant(QStringLiteral("7")),
                                   std::nullopt},
                      DefaultsCase{"stored", QVariant(false), false, QVariant(qint64(42)), 42},
                      DefaultsCase{"number for flag", QVariant(qint64(2)), true, QVariant(3.0), 3}),
    [](const auto &info) {
        // The row names become test names, which cannot hold spaces: "number for flag" becomes
        // "number_for_flag".
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST_F(StoreTest, ForgetsARecordingWhoseFileIsGone)
{
    suite->setValue(QStringLiteral("lastRecordingPath"), home.path("gone.mov"));
    auto store = makeStore();
    // A stored recording path whose file is missing is dropped both from the store and from the
    // suite itself.
    EXPECT_FALSE(store->lastRecordingURL());
    suite->synchronize();
    EXPECT_FALSE(suite->contains(QStringLiteral("lastRecordingPath")));
}

TEST_F(StoreTest, KeepsARecordingThatExists)
{
    const QString path = home.path("kept.mov");
    ASSERT_TRUE(testing_support::writeFile(path, "movie"));
    suite->setValue(QStringLiteral("lastRecordingPath"), path);
    auto store = makeStore();
    ASSERT_TRUE(store->lastRecordingURL());
    EXPECT_EQ(store->lastRecordingURL()->toLocalFile(), path);
}

TEST_F(StoreTest, LastRecordingIsWrittenOnEveryAssignment)
{
    auto store = makeStore();
    SignalCount spy(store.get(), &Store::lastRecordingURLChanged);
    store->setLastRecordingURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mov")));
    store->setLastRecordingURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mov")));
    // Two assignments of the same URL give two signals, so the store does not compare before it
    // notifies.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(suite->value(QStringLiteral("lastRecordingPath")).toString(), QStringLiteral("/tmp/a.mov"));
    // And in the file, for the other process.
    const auto inFile = [&] {
        // File writes are deferred, so the check waits for them before reading the suite's file as
        // another process would.
        suite->waitForWrites();
        const QVariantMap file = DefaultsSuite::readFile(suite->filePath()).value_or(QVariantMap());
        return file.value(QStringLiteral("lastRecordingPath"));
    };
    EXPECT_EQ(inFile(), QVariant(QStringLiteral("/tmp/a.mov")));
    // Clearing the URL removes the key from the suite and from the file, rather than storing an
    // empty value.
    store->setLastRecordingURL(std::nullopt);
    EXPECT_FALSE(suite->contains(QStringLiteral("lastRecordingPath")));
    EXPECT_FALSE(inFile().isValid());
}

TEST_F(StoreTest, MenuBarSwitchWritesSettingsOnlyWhenItDiffers)
{
    auto store = makeStore();
    SignalCount settingsSpy(&store->settings(), &Settings::showMenuBarChanged);
    SignalCount storeSpy(store.get(), &Store::showMenuBarChanged);
    // The menu bar flag starts at true. Setting true still notifies the store's listeners but
    // leaves the settings alone; setting false changes the settings and notifies them once.
    store->setShowMenuBar(true);
    EXPECT_EQ(storeSpy.count(), 1);
    EXPECT_EQ(settingsSpy.count(), 0);
    store->setShowMenuBar(false);
    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_FALSE(store->settings().showMenuBar());
}

TEST_F(StoreTest, EveryAssignmentNotifiesEvenWhenEqual)
{
    auto store = makeStore();
    SignalCount status(store.get(), &Store::statusChanged);
    SignalCount filter(store.get(), &Store::filterChanged);
    store->setStatus(QString());
    store->setStatus(QString());
    // The filter is already the inbox, yet setting it again still notifies once, just as each
    // equal status below notifies.
    store->setFilter(Filter::inbox());
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(filter.count(), 1);
}

struct RoleCase {
    const char *name;
    bool helper;
    QStringList arguments;
    bool worker;
};

class StartupRoleTest : public StoreTest, public ::testing::WithParamInterface<RoleCase> {};

// Only the companion, or a run given exactly "--scan", makes a watcher. "--scanner" makes none, so
// the argument is matched whole and not by prefix.
TEST_P(StartupRoleTest, OnlyTheWorkerWatches)
{
    const RoleCase &c = GetParam();
    StoreDependencies deps = dependencies();
    deps.isMenuBarHelper = c.helper;
    deps.arguments = c.arguments;
    Store store(std::move(deps));
    EXPECT_EQ(env.watchersMade, c.worker ? 1 : 0);
    // Every role owns a hot-key registry; only the worker registers keys.
    EXPECT_EQ(env.hotkeysMade, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, StartupRoleTest,
                         ::testing::Values(RoleCase{"main", false, {QStringLiteral("lumbrix")}, false},
                                           RoleCase{"companion", true, {QStringLiteral("lumbrix-menubar")}, true},
                                           RoleCase{"scan", false, {QStringLiteral("lumbrix"), QStringLiteral("--scan")}, true},
                                           RoleCase{"scanlike", false, {QStringLiteral("lumbrix"), QStringLiteral("--scanner")}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Counts the work the main thread's event loop delivers: timers (the tasks
// queued on the main thread) and queued calls.
class QueuedWorkProbe : public QObject {
public:
    // An application-wide event filter, removed again in the destructor so later tests are not
    // counted.
    QueuedWorkProbe() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedWorkProbe() override { QCoreApplication::instance()->removeEventFilter(this); }
    int delivered = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued calls arrive as MetaCall events and timer-driven tasks as Timer events. Returning
        // false lets every event through unchanged.
        if (event->type() == QEvent::Timer || event->type() == QEvent::MetaCall)
            ++delivered;
        return false;
    }
};

} // namespace

TEST_F(KeepingTest, NothingQueuedRunsDuringStartUp)
{
    // A source screenshot already waiting, so the worker's start-up scan has something to
    // catalogue and recognise.
    writePng(sources + "/Screenshot at start.png");
    QueuedWorkProbe probe;
    // The companion's start-up scan queues the three pipelines and the poll
    // loop; a headless run that ends before the event loop turns runs none.
    auto store = makeWorkerStore();
    EXPECT_EQ(probe.delivered, 0);
    EXPECT_EQ(engines.recognitions, 0);
    ASSERT_EQ(store->shots().size(), 1);
    // The scan catalogues the shot during construction, but its recognition is only queued.
    EXPECT_FALSE(store->shots().first().ocrDone);
    // Once it turns, they run.
    ASSERT_TRUE(testing_support::waitFor([&] { return engines.recognitions > 0; }));
    EXPECT_GT(probe.delivered, 0);
}

TEST_F(StoreTest, ALibraryReadInTheBackgroundArrivesWholeAndNothingIsWrittenBefore)
{
    auto other = Database::open(cataloguePath);
    ASSERT_TRUE(other);
    for (int i = 0; i < 3; ++i)
        insert(*other, home.library(), {.name = QStringLiteral("s%1.png").arg(i), .date = noon - i,
                                              .tags = i == 0 ? QStringList{QStringLiteral("keep")} : QStringList()});
    // The catalogue's data version, read on this other connection, changes when any other
    // connection commits. Comparing it later shows whether the store wrote.
    const qint32 before = other->dataVersion();

    StoreDependencies deps = dependencies();
    deps.loadInBackground = true;
    Store store(std::move(deps));
    SignalCount published(&store, &Store::shotsChanged);
    // Until the worker is done the store holds the empty library, and says
    // so; its connection cannot write before the worker checked the file.
    EXPECT_FALSE(store.libraryLoaded());
    EXPECT_TRUE(store.shots().isEmpty());
    EXPECT_EQ(store.inboxCount(), 0);
    // The row's ID is taken from the other connection, since the store has none loaded yet.
    const qint64 first = other->allShots().first().id;
    // Before the worker has checked the catalogue, the store's own connection refuses writes and
    // reports failure.
    EXPECT_FALSE(store.database().setNote(first, QStringLiteral("too early")));

    ASSERT_TRUE(testing_support::waitFor([&] { return published.count() > 0; }));
    // The whole library arrives in one publication, not shot by shot.
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(store.libraryLoaded());
    EXPECT_EQ(store.shots(), other->allShots());
    // All three rows are unfiled, so all count toward the inbox.
    EXPECT_EQ(store.inboxCount(), 3);
    EXPECT_EQ(store.tags(), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(store.visible().size(), 3);
    // Neither the start-up nor the worker's read wrote to the catalogue.
    EXPECT_EQ(other->dataVersion(), before);
    EXPECT_EQ(store.database().changeCount(), 0);
    // Once the check passed, which may end after the read, this process writes again.
    ASSERT_TRUE(testing_support::waitFor([&] { return StoreTestAccess::catalogueChecked(store); }));
    EXPECT_TRUE(store.database().setNote(first, QStringLiteral("in time")));
    EXPECT_EQ(other->shot(first)->note, QStringLiteral("in time"));
}

TEST_F(StoreTest, AWindowsStoreTouchesNoCatalogueUntilItsWorkersOpenIt)
{
    // Not made yet: a first start.
    cataloguePath = home.path("first start/Lumbrix/lumbrix.sqlite");
    StoreDependencies deps = dependencies();
    deps.loadInBackground = true;
    Store store(std::move(deps));
    // Nothing of the catalogue exists before the event loop turns, and
    // nothing is written meanwhile.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cataloguePath).absolutePath()));
    EXPECT_FALSE(store.libraryLoaded());
    Shot early;
    early.path = home.path("early.png");
    early.name = QStringLiteral("early.png");
    // An insert before the check returns 0 and leaves no row.
    EXPECT_EQ(store.database().insert(early), 0);
    EXPECT_TRUE(store.database().allShots().isEmpty());

    ASSERT_TRUE(testing_support::waitFor([&] { return store.libraryLoaded(); }));
    EXPECT_TRUE(QFileInfo::exists(cataloguePath));
    EXPECT_TRUE(store.shots().isEmpty());
    // Once checked, the store writes to the file the worker made.
    ASSERT_TRUE(testing_support::waitFor([&] { return store.database().insert(early) != 0; }));
    EXPECT_EQ(Database::open(cataloguePath)->allShots().size(), 1);
}

struct FirstStartCase {
    const char *name;
    // The catalogue file as the start finds it: null for none at all.
    const char *left;
    // A race: tried several times.
    int starts;
};

class FirstStartTest : public StoreTest, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStartTest, TheFirstLoadWaitsForTheTablesAndLogsNoError)
{
    const FirstStartCase &c = GetParam();
    for (int start = 0; start < c.starts; ++start) {
        // Each start gets its own folder, so each one meets either no catalogue or just the file
        // the row leaves behind.
        cataloguePath = home.path(QStringLiteral("start %1/Lumbrix/lumbrix.sqlite").arg(start));
        // A null left writes nothing. An empty string writes an empty file.
        if (c.left) {
            ASSERT_TRUE(testing_support::writeFile(cataloguePath, QByteArray(c.left)));
        }
        testing_support::LogCapture log;
        {
            StoreDependencies deps = dependencies();
            deps.loadInBackground = true;
            Store store(std::move(deps));
            ASSERT_TRUE(testing_support::waitFor(
                [&] { return store.libraryLoaded() && StoreTestAccess::catalogueChecked(store); }));
            EXPECT_TRUE(store.shots().isEmpty());
            EXPECT_EQ(store.inboxCount(), 0);
            EXPECT_TRUE(store.tags().isEmpty());
            // The store's own connection reads the tables the check made.
            EXPECT_TRUE(store.database().allShots().isEmpty());
            // Every pool task finishes while the store still exists, so any line it logs falls
            // inside this start's capture.
            QThreadPool::globalInstance()->waitForDone();
        }
        // The captured "SQL error" lines are joined and compared with an empty string, so a
        // failure prints them in full.
        EXPECT_EQ(testing_support::LogCapture::taken().filter(QStringLiteral("SQL error")).join(u'\n').toStdString(),
                  "")
            << "start " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FirstStartTest,
                         ::testing::Values(FirstStartCase{"NoCatalogue", nullptr, 5},
                                           // An earlier first start ended before it made the tables.
                                           FirstStartCase{"AnEmptyFileLeft", "", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, ALibraryReadBeforeItsCheckUpgradedTheCatalogueIsReadAgain)
{
    // A catalogue of an early version: none of the later columns, and an
    // index without prefixes. The first read cannot read its rows; the
    // check adds what is missing.
    QDir().mkpath(QFileInfo(cataloguePath).absolutePath());
    // The early schema is written through raw SQLite. Opening through Database would create the
    // current tables instead.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cataloguePath).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE shots (id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, name TEXT NOT NULL,"
                           " date REAL NOT NULL, added REAL NOT NULL, bytes INTEGER NOT NULL DEFAULT 0,"
                           " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
                           " appName TEXT NOT NULL DEFAULT '', captureType TEXT NOT NULL DEFAULT '',"
                           " filed INTEGER NOT NULL DEFAULT 0, ocr TEXT NOT NULL DEFAULT '',"
                           " ocrDone INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '',"
                           " tags TEXT NOT NULL DEFAULT '', favorite INTEGER NOT NULL DEFAULT 0);"
                           "CREATE VIRTUAL TABLE shots_fts USING fts5(name, appName, ocr, note, tags);"
                           "INSERT INTO shots (id, path, name, date, added, ocr, ocrDone, tags)"
                           " VALUES (7, '/old/a.png', 'a.png', 1600000000, 1600000000, 'old text', 1, 'x'),"
                           "        (8, '/old/b.png', 'b.png', 1600000100, 1600000100, '', 0, '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The raw connection is closed before the store opens the file.
    sqlite3_close(raw);

    StoreDependencies deps = dependencies();
    deps.loadInBackground = true;
    Store store(std::move(deps));
    // The test waits for both rows. A first read that failed on the old columns has to be followed
    // by a second read once the check has upgraded them.
    ASSERT_TRUE(testing_support::waitFor([&] { return store.shots().size() == 2; }));
    EXPECT_EQ(shotWithID(store, 8).name, QStringLiteral("b.png"));
    EXPECT_EQ(shotWithID(store, 7).ocr, QStringLiteral("old text"));
    // Rows 7 and 8 keep their IDs, text and tags across the upgrade.
    EXPECT_EQ(shotWithID(store, 7).tags, QStringList{"x"});
    EXPECT_EQ(store.tags(), QStringList{"x"});
}

TEST_F(StoreTest, ACatalogueFailingItsCheckInTheBackgroundEndsTheProcessAndIsLeftAsItIs)
{
    // The threadsafe style runs the death test in a freshly started process, which fits a process
    // that already has worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray damaged(4096, 'x');
    ASSERT_TRUE(testing_support::writeFile(cataloguePath, damaged));
    // The check runs on a worker after construction. The child therefore turns its event loop for
    // up to 20 seconds, and the statement only passes if the process exits with code 1 during that
    // time.
    EXPECT_EXIT(
        {
            StoreDependencies deps = dependencies();
            deps.loadInBackground = true;
            Store store(std::move(deps));
            testing_support::waitFor([] { return false; }, 20000);
        },
        ::testing::ExitedWithCode(1), "Cannot open database at ");
    QFile file(cataloguePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed check must leave the damaged file byte for byte as it was.
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(StoreTest, UnopenableCatalogueIsReportedWithoutExiting)
{
    // A file where the catalogue's folder should be.
    ASSERT_TRUE(testing_support::writeFile(home.path("blocked"), "x"));
    // A file stands where a folder is needed, so the catalogue's folders cannot be created.
    cataloguePath = home.path("blocked/Lumbrix/lumbrix.sqlite");
    // Opening in the foreground reports the failure by throwing StoreStartupError rather than
    // ending the process.
    try {
        Store store(dependencies());
        FAIL() << "the store started without a catalogue";
    } catch (const StoreStartupError &failure) {
        EXPECT_FALSE(failure.error.message.isEmpty());
    }
}

TEST_F(StoreTest, NotADatabaseIsFatal)
{
    ASSERT_TRUE(testing_support::writeFile(cataloguePath, QByteArray(4096, 'x')));
    try {
        Store store(dependencies());
        FAIL() << "the store started on a file that is not a catalogue";
    } catch (const StoreStartupError &failure) {
        EXPECT_EQ(failure.error.domain, QStringLiteral("Lumbrix"));
        EXPECT_EQ(failure.error.code, 1);
        // A file that is not a database gives domain "Lumbrix", code 1 and a message naming the
        // path.
        EXPECT_EQ(failure.error.message, QStringLiteral("Cannot open database at ") + cataloguePath);
    }
}

TEST_F(StoreTest, CreateOrExitEndsTheProcessWithTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(testing_support::writeFile(cataloguePath, QByteArray(4096, 'x')));
    // createOrExit turns the same start-up failure into exit code 1, with the message written out.
    EXPECT_EXIT(Store::createOrExit(dependencies()), ::testing::ExitedWithCode(1), "Cannot open database at ");
}

namespace {

// What is done while a window's library waits for its groups and
// collections, which a worker works out after the shots are shown.
struct Meanwhile {
    const char *name;
    // The action receives the store, the environment whose authenticator it may answer, and a
    // second connection it uses to commit as another process would.
    std::function<void(Store &store, Environment &env, Database &other)> apply;
};

const Meanwhile meanwhile[] = {
    {"Nothing", [](Store &, Environment &, Database &) {}},
    {"OneShotEdited",
     [](Store &store, Environment &, Database &) {
         const Shot shot = store.shots().at(3);
         // Two edits to the same shot, made while the groups are still being worked out.
         store.toggleFavorite(shot);
         store.setNote(QStringLiteral("seen"), shot);
     }},
    {"ManyShotsTagged",
     [](Store &store, Environment &, Database &) { store.addTag(QStringLiteral("batch"), store.shots()); }},
    {"CollectionShown",
     [](Store &store, Environment &, Database &) { store.setFilter(Filter::smart(SmartCollection::errors)); }},
    {"StackShown",
     [](Store &store, Environment &, Database &) {
         store.setFilter(Filter::stack(QStringLiteral("stack:app:mail"), QStringLiteral("Mail")));
         // Reading the sections forces the stack's sectioned list to be built before any groups
         // exist.
         store.sections();
     }},
    {"UnlockedAndLockedAgain",
     [](Store &store, Environment &env, Database &) {
         const Shot secret = shotWithID(store, store.database().allShots().first().id);
         store.withAccess({secret}, [] {});
         env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
         // waitFor turns the event loop so the granted answer can take effect. The workers are
         // still held, so grouping cannot finish meanwhile.
         ASSERT_TRUE(testing_support::waitFor([&] { return !store.isProtected(secret); }));
         // The unlock has to land before the groups do, for this row to test that order at all.
         EXPECT_FALSE(store.libraryGrouped());
         store.lockSensitive();
     }},
    {"TheOtherProcessCommits",
     [](Store &store, Environment &, Database &other) {
         // Commits from another connection, which the store only learns of by reading the
         // catalogue again. fresh() reads them directly.
         other.setOCR(store.shots().at(5).id, QStringLiteral("exception in thread main"), {});
         other.setShownName(store.shots().at(6).id, QStringLiteral("TextEdit"));
     }},
};

// Found by argument-dependent lookup, it makes GoogleTest print a row by its name instead of its
// bytes.
void PrintTo(const Meanwhile &meanwhile, std::ostream *out)
{
    *out << meanwhile.name;
}

// Keeps every thread of the global pool busy from the first hold() to release().
class HeldWorkers {
public:
    void hold()
    {
        // shotsChanged fires more than once, but only the first call takes the threads. release
        // then frees exactly the tasks that were started.
        if (std::exchange(m_used, true))
            return;
        QThreadPool *pool = QThreadPool::globalInstance();
        m_held = pool->maxThreadCount();
        // One blocking task per pool thread keeps work queued after them waiting until release().
        for (int i = 0; i < m_held; ++i)
            pool->start([gate = m_gate] { gate->acquire(); });
    }
    // Releases as many permits as tasks were started, then zeroes the count, so the destructor's
    // call after an explicit release frees nothing more.
    void release() { m_gate->release(std::exchange(m_held, 0)); }
    // Releasing on destruction keeps a failed assertion that returns early from leaving pool
    // threads blocked.
    ~HeldWorkers() { release(); }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_held = 0;
    bool m_used = false;
};

class SteppedStartupTest : public StoreTest, public ::testing::WithParamInterface<Meanwhile> {};

} // namespace

TEST_P(SteppedStartupTest, TheLibraryShownInStepsEndsAsOneReadAtOnce)
{
    auto other = Database::open(cataloguePath);
    ASSERT_TRUE(other);
    const QString folder = home.library();
    // Groups by attribution, by shown name and by text; every collection;
    // protected text; more shots than an edit puts into the library in place.
    const QString texts[] = {
        QStringLiteral("Invoice 1024\nSubtotal $40.00\nTax $4.00\nTotal $44.00\nPaid with Visa"),
        QStringLiteral("fatal error: build failed"),
        QStringLiteral("func main() {\nlet x = 1\n}"),
        QStringLiteral("reply\nmessage delivered\ntyping"),
        QStringLiteral("PROJ-42 status open priority high assignee ann"),
        QStringLiteral("example.com/path\nsign in privacy terms cookie"),
        QStringLiteral("quarterly report ").repeated(20),
        QString(),
    };
    // Ninety shots cycle through the eight texts, each tagged with " #i" so no two texts are the
    // same. Odd i are Mail and even i are Preview; multiples of 5 are untrusted, multiples of 7
    // carry the shown name Terminal, and multiples of 3 are filed.
    for (int i = 0; i < 90; ++i) {
        const QString text = texts[i % std::size(texts)];
        insert(*other, folder,
               {.name = QStringLiteral("s%1.png").arg(i), .date = noon - 600 * i, .filed = i % 3 == 0,
                .ocr = text.isEmpty() ? text : text + QStringLiteral(" #%1").arg(i),
                .sensitive = i == 0 ? QStringList{QStringLiteral("password")} : QStringList(),
                .tags = i % 4 ? QStringList() : QStringList{QStringLiteral("keep")},
                .appName = i % 2 ? QStringLiteral("Mail") : QStringLiteral("Preview"), .trusted = i % 5 != 0,
                .shownName = i % 7 == 0 ? QStringLiteral("Terminal") : QString()});
    }

    StoreDependencies deps = dependencies();
    deps.loadInBackground = true;
    Store store(std::move(deps));
    // The workers are held from the moment the shots are shown until the
    // action is done: it finds the library without its groups.
    HeldWorkers held;
    SignalCount shown(&store, &Store::shotsChanged);
    // hold() runs inside the first shotsChanged handler, when the shots have just been published.
    QObject::connect(&store, &Store::shotsChanged, &store, [&] { held.hold(); });
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.count() > 0; }));
    // The shots and what does not read their texts come first.
    EXPECT_FALSE(store.libraryGrouped());
    EXPECT_EQ(store.shots(), other->allShots());
    // 60 is the 90 shots less the 30 filed ones, where i is a multiple of 3. Only shot 0 carries
    // sensitive text.
    EXPECT_EQ(store.inboxCount(), 60);
    EXPECT_EQ(store.sensitiveCount(), 1);
    EXPECT_EQ(store.tags(), QStringList{QStringLiteral("keep")});
    EXPECT_TRUE(store.contentGroups().isEmpty());
    EXPECT_TRUE(store.smartCounts().isEmpty());
    // What a gallery shows, read again whenever the store says it changed.
    QList<Shot> seen = Published(store).visible;
    auto look = [&] { seen = Published(store).visible; };
    QObject::connect(&store, &Store::shotsChanged, &store, look);
    QObject::connect(&store, &Store::filterChanged, &store, look);
    GetParam().apply(store, env, *other);
    // Releasing the workers lets the held grouping and any work queued by the action run.
    held.release();

    // Then everything as a store that reads the catalogue at once shows it,
    // for the same filter and selection.
    auto fresh = [&] {
        // The reference store loads in the foreground, so the library it publishes is complete
        // once construction ends.
        Environment otherEnv;
        otherEnv.now = env.now;
        Store reference(dependencies(suite.get(), &otherEnv));
        reference.setFilter(store.filter());
        reference.setSelection(store.selection());
        return Published(reference);
    };
    // Polls until grouping is done and the whole published state matches. The field-by-field
    // checks that follow give readable failures.
    EXPECT_TRUE(testing_support::waitFor([&] { return store.libraryGrouped() && Published(store) == fresh(); }));
    const Published expected = fresh();
    const Published ended(store);
    EXPECT_EQ(ended.shots, expected.shots);
    EXPECT_EQ(ended.contentGroups, expected.contentGroups);
    EXPECT_EQ(ended.smartCounts, expected.smartCounts);
    EXPECT_EQ(ended.shotStacks, expected.shotStacks);
    EXPECT_EQ(ended.visible, expected.visible);
    EXPECT_EQ(ended.sections, expected.sections);
    // The last list seen through signals alone must be the final visible list.
    EXPECT_EQ(seen, expected.visible);
    // The data is meant to give content groups and six smart counts, so the equalities above
    // compared lists that are not empty.
    EXPECT_FALSE(expected.contentGroups.isEmpty());
    EXPECT_EQ(expected.smartCounts.size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Table, SteppedStartupTest, ::testing::ValuesIn(meanwhile),
                         [](const auto &info) { return std::string(info.param.name); });
