// The analysis pipelines with fake engines: batch sizes, the progress count,
// chaining, the faults of stale batches and of unreadable files, and the
// automation rules.
#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/automation_rule.h"
#include "core/texts.h"
#include "maintenance/settings_backend.h"
#include "store_keeping_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;

namespace {

// Inserts `count` shots whose files exist, the newest first in name order.
QList<qint64> insertWithFiles(Database &db, const QString &folder, int count, const QString &prefix = "s",
                              TimeStamp newest = noon)
{
    QList<qint64> ids;
    db.transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1%2.png").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
            QFile file(QDir(folder).filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write("x");
            ids << insert(db, folder, {.name = name, .date = newest - i});
        }
        return true;
    });
    return ids;
}

} // namespace

TEST_F(KeepingTest, TextRecognitionRunsBatchesOf200AndChainsThem)
{
    auto store = makeWindowStore();
    insertWithFiles(store->database(), sources, 450);
    store->reload();
    QList<int> progress;
    QObject::connect(store.get(), &Store::ocrRemainingChanged, [&] { progress << store->ocrRemaining(); });

    store->startOCR();
    EXPECT_EQ(store->ocrRemaining(), 200);
    // 450 recognitions in three batches: slow under the sanitizers on a busy machine.
    ASSERT_TRUE(testing_support::waitFor([&] { return store->database().pendingOCR(1).isEmpty() && store->ocrRemaining() == 0; }, 60000));
    // The last batch's reload is published at a later turn of the main thread.
    ASSERT_TRUE(testing_support::waitFor([&] {
        return std::all_of(store->shots().cbegin(), store->shots().cend(), [](const Shot &shot) { return shot.ocrDone; });
    }));
    EXPECT_EQ(engines.recognitions, 450);
    // The count starts at each batch's size and goes down one by one to 0,
    // which the batch's end assigns once more.
    QList<int> expected;
    for (const int size : {200, 200, 50}) {
        for (int left = size; left >= 0; --left)
            expected << left;
        expected << 0;
    }
    EXPECT_EQ(progress, expected);
    for (const Shot &shot : store->shots()) {
        EXPECT_TRUE(shot.ocrDone);
        EXPECT_EQ(shot.ocr, "text of " + shot.name);
    }
}

TEST_F(KeepingTest, RecognizerThatCannotStartLeavesShotsPendingAndSaysSo)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    insertWithFiles(db, sources, 5);
    store->reload();
    engines.recognizerMissing = true;

    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return store->status() == texts::textRecognitionUnavailable(); }));
    testing_support::spin(200);
    // The batch stopped at the readings under way and chained no other.
    EXPECT_GE(engines.recognitions, 1);
    EXPECT_LE(engines.recognitions, 4);
    EXPECT_EQ(store->ocrRemaining(), 0);
    EXPECT_EQ(db.pendingOCR(10).size(), 5);
    EXPECT_EQ(db.pendingCodes(10).size(), 5);
    for (const Shot &shot : store->shots())
        EXPECT_FALSE(shot.ocrDone) << shot.name.toStdString();

    // Once it starts, the same shots are read.
    engines.recognizerMissing = false;
    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty() && store->ocrRemaining() == 0; }));
    // The batch's reload is published from a worker, a little after the writes.
    const auto allRead = [&] {
        for (const Shot &shot : store->shots()) {
            if (shot.ocr != "text of " + shot.name)
                return false;
        }
        return !store->shots().isEmpty();
    };
    testing_support::waitFor(allRead);
    for (const Shot &shot : store->shots())
        EXPECT_EQ(shot.ocr, "text of " + shot.name);
}

TEST_F(KeepingTest, TextRecognitionOffChangesNothing)
{
    auto store = makeWindowStore();
    insertWithFiles(store->database(), sources, 3);
    store->settings().setRunOCR(false);
    store->setOcrRemaining(7);
    SignalCount changes(store.get(), &Store::ocrRemainingChanged);
    store->startOCR();
    testing_support::spin(100);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store->ocrRemaining(), 7);
    EXPECT_EQ(engines.recognitions, 0);
}

TEST_F(KeepingTest, SwitchingRecognitionOnReadsTheShotsThatWaitedForIt)
{
    StoreDependencies deps = keepingDependencies();
    deps.scanInBackground = true;
    Store store(std::move(deps));
    // The settings window's footer counts what is left to read.
    StoreSettingsBackend footer(store);
    const auto catalogue = [&](const QString &name, qsizetype count) {
        writePng(sources + '/' + name);
        store.rescan();
        ASSERT_TRUE(testing_support::waitFor([&] { return !store.isScanning() && store.shots().size() == count; }));
        testing_support::spin(200);
    };
    const auto read = [&](const QString &name) {
        const QList<Shot> shots = store.shots();
        return std::any_of(shots.cbegin(), shots.cend(), [&](const Shot &shot) { return shot.name == name && shot.ocrDone; });
    };

    store.settings().setRunOCR(false);
    catalogue("Screenshot waiting.png", 1);
    EXPECT_EQ(engines.recognitions, 0);
    EXPECT_EQ(footer.ocrRemaining(), 0);

    store.settings().setRunOCR(true);
    EXPECT_TRUE(testing_support::waitFor([&] { return read("Screenshot waiting.png") && footer.ocrRemaining() == 0; }))
        << "still " << footer.ocrRemaining() << " left";
    EXPECT_EQ(engines.recognitions, 1);

    // Switched on by the other process: that process reads, not both.
    store.settings().setRunOCR(false);
    catalogue("Screenshot elsewhere.png", 2);
    {
        DefaultsSuite other(suitePath);
        Settings(other).setRunOCR(true);
    }
    ASSERT_TRUE(testing_support::waitFor([&] { return store.settings().runOCR(); }, 5000));
    testing_support::spin(300);
    EXPECT_EQ(engines.recognitions, 1);
    EXPECT_FALSE(read("Screenshot elsewhere.png"));
}

TEST_F(KeepingTest, QrCodeOnlyGivesASensitiveKindAndMissingFilesCountAsRecognised)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    const qint64 qr = insertWithFiles(db, sources, 1, "qr").first();
    engines.texts.insert("qr0000.png", "");
    engines.codes.insert("qr0000.png", {"token=abc"});
    const qint64 missing = insert(db, sources, {.name = "missing.png", .date = noon - 100});
    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty(); }));
    ASSERT_TRUE(testing_support::waitFor([&] { return store->ocrRemaining() == 0; }));
    const Shot coded = *db.shot(qr);
    EXPECT_EQ(coded.ocr, "");
    EXPECT_EQ(coded.sensitive, QStringList{"Token"});
    EXPECT_EQ(coded.barcodes, QStringList{"token=abc"});
    EXPECT_TRUE(db.shot(missing)->ocrDone);
    // Its codes wait for the barcode pipeline, which finds none.
    EXPECT_EQ(db.pendingCodes(10).size(), 1);
    store->startCodes();
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingCodes(1).isEmpty(); }));
}

TEST_F(KeepingTest, AShotMovedWhileItsBatchWaitsIsNotMarkedEmpty)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    const QList<qint64> ids = insertWithFiles(db, sources, 3);
    store->startOCR(); // the batch is read now and runs at the next turn
    // The other process files the last one before its turn comes.
    const Shot moved = *db.shot(ids[2]);
    const QString target = library + "/moved.png";
    ASSERT_TRUE(QFile::rename(moved.path, target));
    auto other = Database::open(cataloguePath);
    ASSERT_TRUE(other->setPath(moved.id, target, true));

    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty(); }));
    const Shot after = *db.shot(moved.id);
    EXPECT_EQ(after.path, target);
    EXPECT_EQ(after.ocr, "text of moved.png"); // recognised at its new place by the next batch
}

// More shots than a batch holds, copied into a folder at once: one start
// takes them all, batch after batch, and a shot whose hash cannot be
// computed is tried once.
TEST_F(KeepingTest, HashesAndCodesGoOnBatchAfterBatchUntilNoShotWaits)
{
    struct Case {
        const char *pipeline;
        void (Store::*start)();
        QList<Shot> (Database::*pending)(int);
        std::atomic<int> FakeEngines::*calls;
        qsizetype leftPending;
    };
    const Case cases[] = {
        {"hashes", &Store::startHashing, &Database::pendingHash, &FakeEngines::hashes, 400},
        {"barcodes", &Store::startCodes, &Database::pendingCodes, &FakeEngines::detections, 0},
    };
    {
        auto seed = makeWindowStore();
        // The newest, all unreadable: the first batch holds nothing else.
        insertWithFiles(seed->database(), sources, 400, "bad");
        insertWithFiles(seed->database(), library, 50, "ok", noon - 1000);
    }
    for (int i = 0; i < 400; ++i)
        engines.unreadable << QStringLiteral("bad%1.png").arg(i, 4, 10, QLatin1Char('0'));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.pipeline);
        // As the companion runs them: read and written on the writing worker.
        StoreDependencies deps = keepingDependencies();
        deps.scanInBackground = true;
        Store store(std::move(deps));
        Database &db = store.database();
        const auto pending = [&] { return (db.*c.pending)(2000).size(); };
        ASSERT_EQ(pending(), 450);

        (store.*c.start)();
        (store.*c.start)(); // ignored while the first batch runs
        ASSERT_TRUE(testing_support::waitFor([&] { return pending() == c.leftPending; }, 30000))
            << pending() << " still pending";
        testing_support::spin(300);
        // Each shot once; the unreadable ones are not taken up again.
        EXPECT_EQ(engines.*c.calls, 450);
        EXPECT_EQ(pending(), c.leftPending);
    }
}

// Automation rules -----------------------------------------------------------------------------

namespace {

AutomationRule rule(QString text, QString source, QString tag = {}, QString project = {}, bool favorite = false,
                    bool file = false)
{
    AutomationRule r;
    r.containsText = std::move(text);
    r.source = std::move(source);
    r.tag = std::move(tag);
    r.project = std::move(project);
    r.favorite = favorite;
    r.fileToLibrary = file;
    return r;
}

} // namespace

TEST_F(KeepingTest, RulesMatchTextNameAndApplicationGroup)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    const qint64 byText = insert(db, sources, {.name = "a.png", .ocr = "TOTAL INVOICE 42"});
    const qint64 byName = insert(db, sources, {.name = "Invoice march.png", .ocr = "nothing"});
    const qint64 safari = insert(db, sources, {.name = "s.png", .ocr = "a page", .appName = "Safari", .trusted = true});
    const qint64 desktop = insert(db, sources, {.name = "d.png", .ocr = "x", .shownName = "Desktop"});
    const qint64 untrusted = insert(db, sources, {.name = "u.png", .ocr = "x", .appName = "Safari"});
    store->settings().setAutomationRules({rule("  invoice\n", "", "billing"), rule("", "safari", "web"),
                                          rule("", "", "never", "", true), rule("", "Desktop", "desk")});
    store->reload();
    store->applyAutomationRules();

    struct Expect {
        qint64 id;
        QStringList tags;
    } expected[] = {{byText, {"billing"}}, {byName, {"billing"}}, {safari, {"web"}}, {desktop, {}}, {untrusted, {}}};
    for (const Expect &e : expected) {
        EXPECT_EQ(shotWithID(*store, e.id).tags, e.tags) << e.id;
        EXPECT_FALSE(shotWithID(*store, e.id).favorite);
    }
    EXPECT_EQ(store->status(), "Applied automatic rules");
}

TEST_F(KeepingTest, RulesThatChangeNothingWriteNoStatus)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    const qint64 id = insert(db, library, {.name = "done.png", .filed = true, .ocr = "receipt", .tags = {"paid"}, .favorite = true});
    store->settings().setAutomationRules({rule("receipt", "", "paid", "", true, true)});
    store->reload();
    store->setStatus("unchanged");
    SignalCount reloads(store.get(), &Store::shotsChanged);
    store->applyAutomationRules();
    EXPECT_EQ(store->status(), "unchanged");
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(shotWithID(*store, id).tags, QStringList{"paid"});

    // No rules at all: not even a reload.
    store->settings().setAutomationRules({});
    store->applyAutomationRules();
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(KeepingTest, RulesAssignProjectsFavouriteAndFile)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    writePng(sources + "/Screenshot alpha.png");
    const qint64 id = insert(db, sources, {.name = "Screenshot alpha.png", .ocr = "alpha plan"});
    store->settings().setProjects({"Beta", "Zulu"});
    AutomationRule disabled = rule("alpha", "", "off");
    disabled.enabled = false;
    store->settings().setAutomationRules({rule("alpha", "", "", " Alpha ", true, true), disabled});
    store->settings().setRenameOnFile(false);
    store->reload();
    store->applyAutomationRules();
    ASSERT_TRUE(testing_support::settleWrites(*store));

    const Shot shot = shotWithID(*store, id);
    EXPECT_EQ(shot.tags, QStringList{"project:Alpha"});
    EXPECT_TRUE(shot.favorite);
    EXPECT_TRUE(shot.filed);
    EXPECT_TRUE(shot.path.startsWith(library + '/'));
    EXPECT_EQ(store->settings().projects(), QStringList({"Beta", "Zulu", "Alpha"}));
    // The rules' message replaces the filing one.
    EXPECT_EQ(store->status(), "Applied automatic rules");
}

// The rules' message stands for the filing, but a shot left behind is told.
TEST_F(KeepingTest, RulesThatTagAndFileTellAShotThatCouldNotBeFiled)
{
    auto store = makeWindowStore();
    Database &db = store->database();
    writePng(sources + "/here.png");
    const qint64 here = insert(db, sources, {.name = "here.png", .ocr = "alpha plan"});
    const qint64 gone = insert(db, sources, {.name = "gone.png", .ocr = "alpha plan"});
    store->settings().setAutomationRules({rule("alpha", "", "plans", "", false, true)});
    store->settings().setRenameOnFile(false);
    store->reload();
    store->applyAutomationRules();
    ASSERT_TRUE(testing_support::settleWrites(*store));

    EXPECT_TRUE(shotWithID(*store, here).filed);
    EXPECT_FALSE(shotWithID(*store, gone).filed);
    EXPECT_EQ(shotWithID(*store, gone).tags, QStringList{"plans"});
    EXPECT_EQ(store->status(), "Applied automatic rules · could not file 1: No such file or directory");
}

TEST_F(KeepingTest, RulesRunAfterEveryTextBatch)
{
    auto store = makeWindowStore();
    insertWithFiles(store->database(), sources, 2);
    engines.texts.insert("s0000.png", "Quarterly report");
    store->settings().setAutomationRules({rule("quarterly", "", "reports")});
    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return store->status() == "Applied automatic rules"; }));
    EXPECT_EQ(store->tags(), QStringList{"reports"});
}

// A recogniser whose every reading waits until another one is under way, or
// until a while has passed: alone it takes that while per shot.
struct OverlapRecorder {
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;
    int mostInFlight = 0;
    QStringList started;
    QList<int> niceLevels;
    QList<int> ioClasses;

    std::optional<QString> read(const QString &path)
    {
        std::unique_lock lock(mutex);
        started << QFileInfo(path).fileName();
        const auto thread = ::gettid();
        niceLevels << ::getpriority(PRIO_PROCESS, id_t(thread));
        ioClasses << IOPRIO_PRIO_CLASS(int(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, int(thread))));
        mostInFlight = std::max(mostInFlight, ++inFlight);
        arrived.notify_all();
        arrived.wait_for(lock, std::chrono::milliseconds(300), [&] { return inFlight > 1; });
        arrived.notify_all();
        // Kept in flight a little, so that a reader starting now overlaps too.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
        --inFlight;
        return QStringLiteral("text of ") + QFileInfo(path).fileName();
    }
};

TEST_F(KeepingTest, ShotsAreReadSeveralAtOnceAtLowPriorityNewestFirst)
{
    OverlapRecorder recorder;
    StoreDependencies deps = keepingDependencies();
    deps.analysers.recognizeText = [&](const QString &path) -> std::optional<QString> {
        const std::optional<QString> text = recorder.read(path);
        return path.endsWith("s0003.png") ? QStringLiteral("Quarterly report") : text;
    };
    auto store = std::make_unique<Store>(std::move(deps));
    Database &db = store->database();
    const int count = 24;
    insertWithFiles(db, sources, count);
    store->settings().setAutomationRules({rule("quarterly", "", "reports")});
    store->reload();
    QList<int> progress;
    QObject::connect(store.get(), &Store::ocrRemainingChanged, [&] {
        progress << store->ocrRemaining();
        // A start while the batch runs changes nothing: one batch at a time.
        if (store->ocrRemaining() == count / 2)
            store->startOCR();
    });

    store->startOCR();
    ASSERT_TRUE(testing_support::waitFor([&] { return store->status() == "Applied automatic rules"; }, 30000));

    std::lock_guard lock(recorder.mutex);
    EXPECT_GE(recorder.mostInFlight, 2);
    // Each shot read once, taken up newest first: a shot starts at most as
    // many places before its turn as there are other readers, whose threads
    // may not have started their earlier shots yet. (It may start any number
    // of places later: its own thread may be slow to start.)
    ASSERT_EQ(recorder.started.size(), count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("s%1.png").arg(i, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(recorder.started.count(name), 1) << name.toStdString();
        EXPECT_LE(i - int(recorder.started.indexOf(name)), Store::textReaders() - 1)
            << name.toStdString() << ": " << recorder.started.join(QLatin1Char(' ')).toStdString();
    }
    // The readers give way to the desktop, for the processor and the disk.
    EXPECT_EQ(recorder.niceLevels, QList<int>(count, 19));
    EXPECT_EQ(recorder.ioClasses, QList<int>(count, IOPRIO_CLASS_IDLE));
    // The count goes down one shot at a time as the results are written.
    QList<int> expected;
    for (int left = count; left >= 0; --left)
        expected << left;
    expected << 0;
    EXPECT_EQ(progress, expected);
    for (const Shot &shot : db.allShots()) {
        EXPECT_TRUE(shot.ocrDone);
        EXPECT_EQ(shot.ocr, shot.name == "s0003.png" ? "Quarterly report" : "text of " + shot.name);
    }
    EXPECT_EQ(store->tags(), QStringList{"reports"});
}
