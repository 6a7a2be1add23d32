// Scans on a worker: what they publish against a store that reads the whole
// catalogue again, a scan racing a reload of the other process's work, and the
// first misses of vanished files kept in the catalogue across processes.
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>

#include <algorithm>

#include <sqlite3.h>

#include "maintenance/settings_backend.h"
#include "store_keeping_fixture.h"

// Reads the Store's m_ members directly so that tests can tell when background work is over.
class StoreTestAccess {
public:
    static bool scanning(const Store &store) { return store.m_scanning; }
    static bool building(const Store &store) { return store.m_building; }
    // The pipelines a scan starts read and write on the writing worker.
    static bool pipelinesBusy(const Store &store)
    {
        // True while any hashing, codes or OCR task exists, any of their reads is outstanding, or
        // any write is still in flight; any one of these keeps settled() false.
        return store.m_hashTask || store.m_codesTask || store.m_ocrTask || store.m_hashReading
            || store.m_codesReading || store.m_ocrReading || store.m_writesInFlight > 0;
    }
};

using namespace store_testing;

namespace {

// Takes its list by value and sorts the copy, so the order in which shots were published never
// affects a comparison.
QList<Shot> byID(QList<Shot> shots)
{
    std::sort(shots.begin(), shots.end(), [](const Shot &a, const Shot &b) { return a.id < b.id; });
    return shots;
}

// Every field of every shot, with the name of the first that differs.
void expectSameShots(const QList<Shot> &published, const QList<Shot> &read)
{
    const QList<Shot> a = byID(published);
    const QList<Shot> b = byID(read);
    // An ASSERT leaves the function on a size mismatch, so the loop never indexes past the shorter
    // list.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Names the shot's path in any failure that follows.
        SCOPED_TRACE(b.at(i).path.toStdString());
        EXPECT_EQ(a.at(i).id, b.at(i).id);
        EXPECT_EQ(a.at(i).path, b.at(i).path);
        EXPECT_EQ(a.at(i).name, b.at(i).name);
        EXPECT_EQ(a.at(i).date, b.at(i).date);
        EXPECT_EQ(a.at(i).added, b.at(i).added);
        EXPECT_EQ(a.at(i).bytes, b.at(i).bytes);
        EXPECT_EQ(a.at(i).width, b.at(i).width);
        EXPECT_EQ(a.at(i).height, b.at(i).height);
        EXPECT_EQ(a.at(i).appName, b.at(i).appName);
        EXPECT_EQ(a.at(i).bundleID, b.at(i).bundleID);
        EXPECT_EQ(a.at(i).appAttributionTrusted, b.at(i).appAttributionTrusted);
        EXPECT_EQ(a.at(i).captureType, b.at(i).captureType);
        EXPECT_EQ(a.at(i).filed, b.at(i).filed);
        EXPECT_EQ(a.at(i).tags, b.at(i).tags);
        EXPECT_EQ(a.at(i).note, b.at(i).note);
        EXPECT_EQ(a.at(i).ocr, b.at(i).ocr);
        EXPECT_EQ(a.at(i).ocrDone, b.at(i).ocrDone);
        // The whole-shot comparison also catches fields the checks above do not list, such as
        // phash.
        EXPECT_TRUE(a.at(i) == b.at(i));
    }
}

// Keeping fixture with recognition switched off, plus helpers for stores whose scans run on a
// worker and for waiting until those scans are over.
class BackgroundScanTest : public KeepingTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the settings suite exists before it is written to.
        KeepingTest::SetUp();
        // Recognition would change rows between a publication and the read
        // it is compared with.
        Settings(*suite).setRunOCR(false);
    }

    // A window's store whose scans run on a worker.
    std::unique_ptr<Store> makeScanningStore(Environment *ownEnv = nullptr)
    {
        // Only scanInBackground differs from what keepingDependencies returns.
        StoreDependencies deps = keepingDependencies(nullptr, ownEnv);
        deps.scanInBackground = true;
        return std::make_unique<Store>(std::move(deps));
    }

    // The scan, the pipelines it started and the reloads they asked for
    // have all been published.
    static bool settled(const Store &store)
    {
        // Checking only the scanning flag is not enough: the hashing, codes and OCR work a scan
        // starts, and the reloads it asks for, would still be changing rows.
        return !StoreTestAccess::scanning(store) && !StoreTestAccess::building(store)
            && !StoreTestAccess::pipelinesBusy(store);
    }

    static void rescanAndWait(Store &store)
    {
        store.rescan();
        ASSERT_TRUE(StoreTestAccess::scanning(store)) << "the scan runs after this turn, not within it";
        // Waits with waitFor's default limit; a scan that never settles fails the test here.
        ASSERT_TRUE(testing_support::waitFor([&] { return settled(store); }));
    }

    // What a store sees that reads the whole catalogue again.
    QList<Shot> readAgain()
    {
        // A new window store reads every row from the catalogue, so its list is what the worker's
        // publication must equal field for field.
        auto fresh = makeWindowStore();
        return fresh->shots();
    }
};

} // namespace

TEST_F(BackgroundScanTest, AWorkerScanPublishesWhatAStoreReadingEverythingAgainSees)
{
    // Two screenshots in a source and one already filed in the library, which is 12 by 7 pixels.
    writePng(sources + "/Screenshot kept.png");
    writePng(sources + "/Screenshot deleted.png");
    writePng(library + "/2026/2026-11/old.png", QSize(12, 7));
    auto store = makeScanningStore();
    // The assertion right after shows that this first scan() has listed all three by the time it
    // returns, unlike rescan().
    store->scan();
    ASSERT_EQ(store->shots().size(), 3);
    const qint64 kept = store->database().indexedPathIDs().value(sources + "/Screenshot kept.png");
    // The note is written straight to the database and reloaded; the last checks show that it
    // survives every scan that follows.
    store->database().setNote(kept, "a note");
    store->reload();

    // A change to the files, then the names expected after a rescan and the status it should
    // leave; "before" means the scan did not touch the status.
    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList names;
        QString status;
    };
    const QString moved = home.path("Moved Library");
    // The steps run in order and each builds on the ones before it, so their order matters.
    const Step steps[] = {
        {"nothing changed", [] {}, {"Screenshot deleted.png", "Screenshot kept.png", "old.png"}, "before"},
        {"new files in a source and in the library",
         [&] {
             writePng(sources + "/Screenshot new.png");
             writePng(library + "/2026/2026-12/new.png", QSize(20, 10));
             // A text file in a source is not a shot, so this step adds only two.
             writeFile(sources + "/Screenshot notes.txt");
         },
         {"Screenshot deleted.png", "Screenshot kept.png", "Screenshot new.png", "new.png", "old.png"},
         "Added 2 shots"},
        {"a file deleted: kept after the first miss",
         [&] { QFile::remove(sources + "/Screenshot deleted.png"); },
         {"Screenshot deleted.png", "Screenshot kept.png", "Screenshot new.png", "new.png", "old.png"},
         "before"},
        {"forgotten at the second miss some seconds later",
         [&] { env.now += VanishedFiles::confirmAfterSeconds; },
         {"Screenshot kept.png", "Screenshot new.png", "new.png", "old.png"},
         "before"},
        {"the library folder moved: every path new",
         [&] {
             // The library is moved aside, recreated empty, and its old contents moved back inside
             // it as Moved: every file keeps its contents but gets a new path, so both copies of
             // new.png and old.png are listed until the old paths are confirmed missing.
             ASSERT_TRUE(QDir().rename(library, moved));
             QDir().mkpath(library);
             ASSERT_TRUE(QDir().rename(moved, library + "/Moved"));
         },
         {"Screenshot kept.png", "Screenshot new.png", "new.png", "new.png", "old.png", "old.png"},
         "Added 2 shots"},
        {"the old paths forgotten at the second miss",
         [&] { env.now += VanishedFiles::confirmAfterSeconds; },
         {"Screenshot kept.png", "Screenshot new.png", "new.png", "old.png"},
         "before"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The status is reset before each rescan, so a step that adds nothing can be told apart
        // from one that reports "Added N shots".
        store->setStatus("before");
        rescanAndWait(*store);
        EXPECT_EQ(namesOf(store->shots()), step.names);
        EXPECT_EQ(store->status(), step.status);
        // Compared after every step, not only at the end, so a wrong publication is caught at the
        // step that made it.
        expectSameShots(store->shots(), readAgain());
    }
    EXPECT_EQ(shotWithID(*store, kept).note, "a note");
    for (const Shot &shot : store->shots()) {
        // After the move, filed holds exactly for shots under library/Moved; library shots carry
        // no app name and source shots carry the expected one.
        EXPECT_EQ(shot.filed, shot.path.startsWith(library + "/Moved/")) << shot.path.toStdString();
        EXPECT_EQ(shot.appName, shot.filed ? QString() : QStringLiteral("Safari"));
    }
}

TEST_F(BackgroundScanTest, AScanRacingAReloadOfTheOtherProcesssWorkPublishesBoth)
{
    // Forty files give the scan enough work that the other process's insert and the reload can
    // land while it runs.
    auto store = makeScanningStore();
    for (int i = 0; i < 40; ++i)
        writePng(sources + QStringLiteral("/Screenshot %1.png").arg(i));
    // A second database handle on the same catalogue file acts as the other process.
    auto other = Database::open(cataloguePath);
    ASSERT_TRUE(other);

    store->rescan();
    // The other process commits while the scan runs, and its poll asks for a
    // reload of it.
    const qint64 theirs = insert(*other, home.path("Elsewhere"), {.name = "theirs.png", .tags = {"from them"}});
    store->reloadInBackground();
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store); }));
    // Forty screenshots plus the other process's row.
    EXPECT_EQ(store->shots().size(), 41);
    // The other process's tags reach the published shot as well.
    EXPECT_EQ(shotWithID(*store, theirs).tags, QStringList{"from them"});
    expectSameShots(store->shots(), readAgain());

    // The same with the reload asked first.
    insert(*other, home.path("Elsewhere"), {.name = "theirs 2.png"});
    // This time the reload is asked for before the rescan; 41 + "theirs 2.png" + "Screenshot
    // last.png" = 43.
    store->reloadInBackground();
    writePng(sources + "/Screenshot last.png");
    store->rescan();
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->shots().size(), 43);
    expectSameShots(store->shots(), readAgain());
}

TEST_F(BackgroundScanTest, ARescanAskedWhileOneRunsRunsOnceMoreAfterIt)
{
    auto store = makeScanningStore();
    writePng(sources + "/Screenshot a.png");
    // The later file is written after the first rescan has been asked for, so that scan may miss
    // it; the extra rescans must still end with it listed.
    store->rescan();
    writePng(sources + "/Screenshot b.png");
    store->rescan();
    store->rescan();
    // The test checks what is finally listed, not how many scans ran.
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store) && store->shots().size() == 2; }));
    EXPECT_EQ(namesOf(store->shots()), QStringList({"Screenshot a.png", "Screenshot b.png"}));
}

TEST_F(BackgroundScanTest, TheCompanionsScansAtStartAndOnTheWatchersWakeUpRunOnAWorker)
{
    writePng(sources + "/Screenshot first.png");
    StoreDependencies deps = keepingDependencies();
    // A companion store whose scans run on a worker.
    deps.isMenuBarHelper = true;
    deps.scanInBackground = true;
    Store companion(std::move(deps));
    // The companion starts a scan as it is built, but nothing is published while the constructor
    // runs.
    EXPECT_TRUE(StoreTestAccess::scanning(companion));
    EXPECT_TRUE(companion.shots().isEmpty());
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(companion) && companion.shots().size() == 1; }));

    // watcher is the fixture's member; fire() wakes the companion as a change in the watched
    // folder would.
    ASSERT_TRUE(watcher);
    writePng(sources + "/Screenshot watched.png");
    watcher->fire();
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(companion) && companion.shots().size() == 2; }));
    EXPECT_EQ(namesOf(companion.shots()), QStringList({"Screenshot first.png", "Screenshot watched.png"}));
}

TEST_F(BackgroundScanTest, AutoFilingMovesTheShotItsOwnScanFound)
{
    {
        // Without renaming, the filed path is the library location for the shot's own name, which
        // filedAsItWas compares with; the block ends the Settings object before any store is
        // built.
        Settings settings(*suite);
        settings.setRenameOnFile(false);
    }
    const auto companionStore = [this] {
        StoreDependencies deps = keepingDependencies();
        deps.isMenuBarHelper = true;
        deps.scanInBackground = true;
        return std::make_unique<Store>(std::move(deps));
    };
    // True when the named shot is filed, lies at the library location its date and name give, and
    // the file is really there.
    const auto filedAsItWas = [](const Store &store, const QString &name) {
        const QList<Shot> shots = store.shots();
        const auto it = std::find_if(shots.cbegin(), shots.cend(), [&](const Shot &shot) { return shot.name == name; });
        return it != shots.cend() && it->filed
            && it->path == store.settings().libraryLocation(dateTimeOf(it->date), name) && QFile::exists(it->path);
    };

    // Catalogued while filing was off, by a companion that has ended since.
    writePng(sources + "/Screenshot waiting.png");
    {
        // The first companion lists the screenshot unfiled and is destroyed at the end of the
        // block, before filing is switched on.
        auto first = companionStore();
        ASSERT_TRUE(testing_support::waitFor([&] { return settled(*first) && first->shots().size() == 1; }));
        EXPECT_FALSE(first->shots().first().filed);
    }
    // Auto-filing is switched on only after the shot was catalogued.
    Settings(*suite).setAutoFile(true);

    // The companion's start-up scan files what waits in the inbox.
    auto store = companionStore();
    // The store's status is printed if the wait fails.
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store) && filedAsItWas(*store, "Screenshot waiting.png"); }))
        << store->status().toStdString();
    // Filing moves the file out of the source rather than copying it.
    EXPECT_FALSE(QFile::exists(sources + "/Screenshot waiting.png"));

    // A screenshot saved into the watched folder while it runs is filed by
    // the scan that catalogues it, not by a later one.
    const QString saved = writePng(sources + "/Screenshot saved.png");
    ASSERT_TRUE(watcher);
    watcher->fire();
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store) && filedAsItWas(*store, "Screenshot saved.png"); }))
        << store->status().toStdString();
    EXPECT_FALSE(QFile::exists(saved));
    // The status counts only this scan's filing, not the shot filed at start-up.
    EXPECT_EQ(store->status(), "Filed 1 shot into the library");
    expectSameShots(store->shots(), readAgain());
}

TEST_F(KeepingTest, APipelineWaitingForTheWriteLockLeavesTheMainThreadFree)
{
    const QString a = writePng(sources + "/Screenshot a.png");
    const QString b = writePng(sources + "/Screenshot b.png");
    StoreDependencies deps = keepingDependencies();
    deps.scanInBackground = true;
    Store store(std::move(deps));
    store.scan();
    ASSERT_EQ(store.shots().size(), 2);

    // The other process holds the write lock for a while.
    sqlite3 *other = nullptr;
    // A raw SQLite connection with BEGIN IMMEDIATE takes the catalogue's write lock, so every
    // write the store tries must wait for it.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cataloguePath).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // All three pipelines start while the lock is held.
    store.startOCR();
    store.startHashing();
    store.startCodes();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    // Each poll records the gap since the previous one, for 1.5 seconds with a 5-second limit; a
    // gap of a second or more means the event loop was blocked.
    testing_support::waitFor(
        [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
            return clock.elapsed() > 1500;
        },
        5000);
    // Both recognised at once and hashed meanwhile; the writes wait on their worker.
    EXPECT_EQ(engines.recognitions, 2);
    EXPECT_GE(engines.hashes, 2);
    EXPECT_LT(longest, 1000) << "the main thread waited for the lock";
    // Committing frees the lock, so the writes waiting on the worker can go ahead.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Waits until every shot has recognised text and a nonzero hash.
    ASSERT_TRUE(testing_support::waitFor([&] {
        return std::all_of(store.shots().begin(), store.shots().end(),
                           [](const Shot &shot) { return shot.ocrDone && shot.phash != 0; });
    }));
    for (const QString &path : {a, b}) {
        const Shot shot = shotWithID(store, store.database().indexedPathIDs().value(path));
        // The test engines' recognised text is "text of " followed by the file name.
        EXPECT_EQ(shot.ocr, QStringLiteral("text of ") + QFileInfo(path).fileName());
        // The published shot equals the row in the catalogue.
        EXPECT_EQ(shot, *store.database().shot(shot.id));
    }
}

// A headless run (`lumbrix --scan`, from cron) scans once and ends: the first
// miss must outlive it.
TEST_F(KeepingTest, AFileMissingInTwoScansOfSeparateRunsIsForgotten)
{
    // Each run gets its own clock and arguments that ask for one scan, and the Store is destroyed
    // before the lambda returns, so only the catalogue carries anything from one run to the next.
    auto headless = [&](TimeStamp at) {
        Environment runEnv;
        runEnv.now = at;
        StoreDependencies deps = keepingDependencies(nullptr, &runEnv);
        deps.arguments = {QStringLiteral("lumbrix"), QStringLiteral("--scan")};
        Store run(std::move(deps));
        return namesOf(run.shots());
    };
    writePng(sources + "/Screenshot gone.png");
    writePng(sources + "/Screenshot back.png");
    writePng(sources + "/Screenshot stays.png");
    const QStringList all{"Screenshot back.png", "Screenshot gone.png", "Screenshot stays.png"};
    ASSERT_EQ(headless(noon), all);

    // One file deleted for good, one moved aside to come back later.
    QFile::remove(sources + "/Screenshot gone.png");
    ASSERT_TRUE(QFile::rename(sources + "/Screenshot back.png", home.path("aside.png")));
    EXPECT_EQ(headless(noon + 60), all) << "a first miss";
    EXPECT_EQ(headless(noon + 65), all) << "less than ten seconds after the first miss";
    // The file put back before the next run: its wait starts over.
    ASSERT_TRUE(QFile::rename(home.path("aside.png"), sources + "/Screenshot back.png"));
    // Back in place at noon + 68: its recorded miss is dropped.
    EXPECT_EQ(headless(noon + 68), all);
    // Moved aside again at noon + 72: the deleted file has now been missing for twelve seconds and
    // is forgotten, while the other starts a fresh wait.
    ASSERT_TRUE(QFile::rename(sources + "/Screenshot back.png", home.path("aside.png")));
    EXPECT_EQ(headless(noon + 72), QStringList({"Screenshot back.png", "Screenshot stays.png"}))
        << "missing since noon + 60, twelve seconds; the other again since now";

    // A window's scan goes on from what the headless run found.
    auto window = makeWindowStore();
    // At noon + 82 the file moved aside has been missing for ten seconds since noon + 72, so the
    // window's scan forgets it and no miss is left.
    env.now = noon + 82;
    window->scan();
    EXPECT_EQ(namesOf(window->shots()), QStringList({"Screenshot stays.png"}));
    EXPECT_TRUE(window->database().misses().isEmpty());
}

TEST_F(KeepingTest, AMissIsForgottenWhenTheRowsFileMovedMeanwhile)
{
    writePng(sources + "/Screenshot moving.png");
    auto store = makeWindowStore();
    store->scan();
    ASSERT_EQ(store->shots().size(), 1);
    const qint64 id = store->shots().first().id;
    QDir().mkpath(home.path("Away"));
    // The file leaves the watched folders, so the next scan records a miss for its row.
    ASSERT_TRUE(QFile::rename(sources + "/Screenshot moving.png", home.path("Away/x.png")));
    store->scan();
    // The miss is keyed by the row's id and keeps the path it was missing from.
    EXPECT_EQ(store->database().misses().value(id).path, sources + "/Screenshot moving.png");
    // The other process records the file's new place: the row is not the
    // one that went missing, and is kept.
    ASSERT_TRUE(store->database().setPath(id, home.path("Away/x.png"), false));
    // Past the confirmation wait, so the scan would forget the row if the miss still matched it;
    // the row's new path no longer matches the recorded one, so it is kept.
    env.now += VanishedFiles::confirmAfterSeconds + 1;
    store->scan();
    EXPECT_EQ(store->shots().size(), 1);
    EXPECT_EQ(store->shots().first().path, home.path("Away/x.png"));
}

TEST_F(BackgroundScanTest, TheSettingsWindowsScansLeaveTheMainThreadAtOnce)
{
    writePng(sources + "/Screenshot first.png");
    auto store = makeScanningStore();
    // The first scan is awaited, so the backend's scan starts from one listed shot.
    store->scan();
    ASSERT_TRUE(testing_support::waitFor([&] { return settled(*store); }));
    ASSERT_EQ(store->shots().size(), 1);

    // "Rescan Now", a chosen library and an added folder all ask the window's
    // store for this scan.
    StoreSettingsBackend backend(*store);
    writePng(sources + "/Screenshot second.png");
    // Returns before anything is listed; the new shot appears only once the worker publishes.
    backend.scan();
    EXPECT_TRUE(StoreTestAccess::scanning(*store)) << "the scan runs on the worker, after this turn";
    EXPECT_EQ(store->shots().size(), 1) << "nothing was listed within the call";
    ASSERT_TRUE(testing_support::waitFor([&] { return store->shots().size() == 2 && settled(*store); }));
    EXPECT_EQ(store->status(), "Added 1 shot");
}

TEST_F(BackgroundScanTest, AWindowsSettingsSwitchesAreWrittenByTheSuitesOwnThread)
{
    auto store = makeScanningStore();
    Settings &settings = store->settings();
    struct Switch {
        const char *key;
        std::function<void(bool)> flip;
        std::function<bool()> read;
    };
    // Each switch gives its key, a setter and a getter; showMenuBar is set through the store
    // rather than through the settings.
    const Switch switches[] = {
        {"autoFile", [&](bool on) { settings.setAutoFile(on); }, [&] { return settings.autoFile(); }},
        {"renameOnFile", [&](bool on) { settings.setRenameOnFile(on); }, [&] { return settings.renameOnFile(); }},
        {"captureHotkey", [&](bool on) { settings.setCaptureHotkey(on); }, [&] { return settings.captureHotkey(); }},
        {"quickFindHotkey", [&](bool on) { settings.setQuickFindHotkey(on); },
         [&] { return settings.quickFindHotkey(); }},
        {"runOCR", [&](bool on) { settings.setRunOCR(on); }, [&] { return settings.runOCR(); }},
        {"protectSensitive", [&](bool on) { settings.setProtectSensitive(on); },
         [&] { return settings.protectSensitive(); }},
        {"showMenuBar", [&](bool on) { store->setShowMenuBar(on); }, [&] { return settings.showMenuBar(); }},
    };

    // The other process holds the file: a write in the caller's turn would
    // wait for it.
    auto held = std::make_unique<QLockFile>(suitePath + ".lock");
    ASSERT_TRUE(held->tryLock(0));
    QHash<QString, bool> flipped;
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.key);
        // Each switch is set to the opposite of its current value, so every write is a real
        // change.
        const bool next = !s.read();
        s.flip(next);
        EXPECT_EQ(s.read(), next) << "this process reads it at once";
        // The in-memory suite holds the new value while the file is still locked.
        EXPECT_EQ(settings.suite().value(s.key).toBool(), next);
        flipped.insert(s.key, next);
    }
    // While the lock is held none of the flipped values is on disk yet; a file that does not exist
    // passes too.
    const std::optional<QVariantMap> before = DefaultsSuite::readFile(suitePath);
    for (const Switch &s : switches)
        EXPECT_TRUE(!before || before->value(s.key) != QVariant(flipped.value(s.key))) << s.key;

    // Releasing the lock lets the suite's own thread write, and waitForWrites returns only after
    // those writes are done.
    held.reset();
    settings.suite().waitForWrites();
    const std::optional<QVariantMap> file = DefaultsSuite::readFile(suitePath);
    ASSERT_TRUE(file);
    // Every flipped value is now on disk.
    for (const Switch &s : switches)
        EXPECT_EQ(file->value(s.key), QVariant(flipped.value(s.key))) << s.key;
}
