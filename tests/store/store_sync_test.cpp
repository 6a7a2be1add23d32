// The encrypted sync trigger, with the real engine between two libraries.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSemaphore>
#include <QThread>

#include <QFont>
#include <QPainter>

#include "core/ocr.h"
#include "core/perceptual.h"
#include "maintenance/encrypted_sync.h"
#include "store_actions_fixture.h"
#include "support/store_settle.h"

#include <atomic>
#include <cstdio>

using namespace store_testing;

namespace {

// The passphrase these tests use when they seal files with encrypted_sync::run and when a store
// opens them. Any other text, even one letter off, fails to open those files.
const QString passphrase = QStringLiteral("correct horse battery");

// A shot of one line of text, its file dated `modified` seconds since 1970.
bool renderLine(const QString &path, const QString &line, QSize size, qint64 modified)
{
    // White RGB32 with black 40-pixel text drawn at (60,100) gives a real recogniser a clear line
    // to read. The two sizes used below, 1000 and 1400 wide, tell the older copy from the newer
    // one.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(60, 100, line);
    painter.end();
    // QImage::save does not create missing directories, so the parent folders are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The date is set after the save, so the save's own write cannot replace it. The file is
    // opened only to give setFileTime a handle. Callers date a replacement later than the first
    // copy.
    return image.save(path, "PNG") && file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::fromSecsSinceEpoch(modified), QFileDevice::FileModificationTime);
}

// The default SyncRunner runs the real engine and turns the names it imported into library paths
// for the store. received is written before the result is checked, so it must not be null even
// when the run fails.
std::optional<SyncCounts> realSync(const QString &library, const QString &vault, const QString &passphrase,
                                   LumbrixError *error, QStringList *received)
{
    QStringList imported;
    const auto result = encrypted_sync::run(library, vault, passphrase, error, &imported);
    *received = encrypted_sync::libraryPaths(library, imported);
    if (!result)
        return std::nullopt;
    // Only the exported, imported and unreadable counts are passed on. Nothing else in the
    // engine's result reaches the store.
    return SyncCounts{result->exported, result->imported, result->unreadable};
}

} // namespace

class SyncTriggerTest : public ActionsTest {
protected:
    // Shared by every store a test builds. The overlap test replaces it before each store, because
    // makeSyncStore reads it to set syncRoot.
    QString vault = home.path("Vault");

    // Each call uses the suite and catalogue file it is given, so two stores in one test keep
    // separate settings and databases. The runner is swapped in before adjust runs.
    std::unique_ptr<Store> makeSyncStore(const QString &library, const QString &catalogue, DefaultsSuite *ownSuite,
                                         SyncRunner runner = realSync,
                                         const std::function<void(StoreDependencies &)> &adjust = {})
    {
        ownSuite->setValue(QStringLiteral("libraryRoot"), library);
        ownSuite->setValue(QStringLiteral("syncRoot"), vault);
        cataloguePath = catalogue;
        StoreDependencies deps = actionDependencies();
        deps.suite = ownSuite;
        deps.encryptedSync = std::move(runner);
        // adjust runs last, so it can override anything set above, such as the analysers or
        // scanInBackground.
        if (adjust)
            adjust(deps);
        return std::make_unique<Store>(deps);
    }

    // Any status other than the in-progress text counts as ended, whether the run succeeded or
    // failed.
    static bool syncEnded(const Store &store)
    {
        return store.status() != "Syncing encrypted library…";
    }
};

TEST_F(SyncTriggerTest, WithoutASyncFolderNothingStarts)
{
    bool ran = false;
    auto store = makeActionStore();
    StoreDependencies deps = actionDependencies();
    // This runner only records that it was called. The test proves it never is.
    deps.encryptedSync = [&](const QString &, const QString &, const QString &, LumbrixError *, QStringList *) {
        ran = true;
        return std::optional<SyncCounts>(SyncCounts{});
    };
    store = std::make_unique<Store>(deps);
    // The refusal is read at once, before any settling, so it must be decided synchronously inside
    // syncEncrypted.
    store->syncEncrypted("long enough passphrase");
    EXPECT_EQ(store->status(), "Choose a sync folder first");
    // Letting queued work finish first means ran being false shows the runner was never scheduled,
    // not merely not run yet.
    settle();
    EXPECT_FALSE(ran);
}

TEST_F(SyncTriggerTest, TwoLibrariesExchangeImagesThroughOneVault)
{
    const QString libraryA = home.path("A/Library");
    const QString libraryB = home.path("B/Library");
    QDir().mkpath(vault);
    QDir().mkpath(libraryB);
    for (const char *name : {"2025/2025-03/one.png", "2025/2025-03/two.png", "2024/2024-12/three.png"})
        ASSERT_TRUE(writeScreenshot(libraryA + "/" + name));

    DefaultsSuite suiteA(home.path("A/suite.json"));
    auto storeA = makeSyncStore(libraryA, home.path("A/lumbrix.sqlite"), &suiteA);
    // The in-progress text is set synchronously, before the engine's work completes.
    storeA->syncEncrypted("correct horse battery");
    EXPECT_EQ(storeA->status(), "Syncing encrypted library…");
    ASSERT_TRUE(settleUntil([&] { return storeA->status() != "Syncing encrypted library…"; }));
    EXPECT_EQ(storeA->status(), "Encrypted sync complete · 3 sent · 0 received");
    // One vault file per shot: three shots give three files.
    EXPECT_EQ(QDir(vault).entryList(QDir::Files).size(), 3);

    DefaultsSuite suiteB(home.path("B/suite.json"));
    auto storeB = makeSyncStore(libraryB, home.path("B/lumbrix.sqlite"), &suiteB);
    storeB->syncEncrypted("correct horse battery");
    ASSERT_TRUE(settleUntil([&] { return storeB->status() != "Syncing encrypted library…"; }));
    // B's library starts empty, so it sends nothing and receives all three. The byte comparison
    // below shows the picture came through the vault unchanged.
    EXPECT_EQ(storeB->status(), "Encrypted sync complete · 0 sent · 3 received");
    QFile one(libraryB + "/2025/2025-03/one.png");
    QFile original(libraryA + "/2025/2025-03/one.png");
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(one.readAll(), original.readAll());
}

TEST_F(SyncTriggerTest, FailuresAreReportedWithoutTheSecret)
{
    QDir().mkpath(vault);
    const QString library = home.path("Library");
    QDir().mkpath(library);
    DefaultsSuite own(home.path("suite.json"));
    auto store = makeSyncStore(library, home.path("lumbrix.sqlite"), &own);
    store->syncEncrypted("short");
    ASSERT_TRUE(settleUntil([&] { return store->status() != "Syncing encrypted library…"; }));
    EXPECT_EQ(store->status(), "Sync failed: Use a passphrase with at least 8 characters");
    // The refusal message must not echo the rejected passphrase.
    EXPECT_FALSE(store->status().contains("short"));

    // Another machine sealed a shot; one letter is mistyped here.
    ASSERT_TRUE(writeScreenshot(home.path("Other/one.png")));
    // The vault now holds one file sealed with the right passphrase from an unrelated library.
    ASSERT_TRUE(encrypted_sync::run(home.path("Other"), vault, passphrase));
    ASSERT_TRUE(writeScreenshot(library + "/mine.png"));
    store->syncEncrypted("correct horse batterz");
    ASSERT_TRUE(settleUntil([&] { return syncEnded(*store); }));
    EXPECT_EQ(store->status(), "Sync failed: This passphrase does not open the files in the sync folder. "
                               "A new passphrase needs an empty sync folder.");
    EXPECT_FALSE(store->status().contains("batterz"));
    // The count includes hidden files and is still one. So mine.png was not sealed under the wrong
    // passphrase, and the failed run left no other file behind.
    EXPECT_EQ(QDir(vault).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The main window scans on a worker: what that scan says of the received
// files comes later than the sync's own end, and must not be the last word.
TEST_F(SyncTriggerTest, TheCompletionTextFollowsTheScanAndCountsWhatCouldNotBeRead)
{
    const QString libraryA = home.path("A/Library");
    for (const char *name : {"2025/2025-03/one.png", "2025/2025-03/two.png", "2024/2024-12/three.png"})
        ASSERT_TRUE(writeScreenshot(libraryA + "/" + name));
    // Seals three shots from A so the vault has whole files for B to receive.
    ASSERT_TRUE(encrypted_sync::run(libraryA, vault, passphrase));
    // A file the file-sharing service has not finished copying.
    QFile whole(vault + "/" + encrypted_sync::vaultFileName("2025/2025-03/one.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The truncated copy gets its own name, so the three whole files stay readable. It shows up as
    // one file that could not be read, and it adds no row.
    QFile cut(vault + "/" + QString(64, 'a') + ".lumbrixvault");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(200));
    cut.close();

    DefaultsSuite suiteB(home.path("B/suite.json"));
    auto storeB = makeSyncStore(home.path("B/Library"), home.path("B/lumbrix.sqlite"), &suiteB, realSync,
                                [](StoreDependencies &deps) { deps.scanInBackground = true; });
    storeB->syncEncrypted(passphrase);
    ASSERT_TRUE(settleUntil([&] { return syncEnded(*storeB) && !storeB->isScanning(); }));
    // One more settle lets status updates queued by the finished scan land before the text is
    // checked.
    settle();
    EXPECT_EQ(storeB->status(), "Encrypted sync complete · 0 sent · 3 received · 1 could not be read");
    // Three rows: the truncated file never reaches the catalogue.
    EXPECT_EQ(storeB->database().indexedPaths().size(), 3);
}

// A newer copy from another machine takes the place of a catalogued file: its
// row must not keep the older copy's text, codes, hash and size, or search
// finds the old words in the new picture.
TEST_F(SyncTriggerTest, AShotReplacedByANewerCopyIsReadAgainKeepingWhatTheUserGaveIt)
{
    const QString relative = QStringLiteral("2025/2025-03/note.png");
    const QString libraryA = home.path("A/Library");
    const QString libraryB = home.path("B/Library");
    // An hour ago, so the replacement dated 600 seconds later is still in the past and still
    // newer.
    const qint64 firstDate = QDateTime::currentSecsSinceEpoch() - 3600;
    ASSERT_TRUE(renderLine(libraryA + "/" + relative, "Quarterly invoice draft", QSize(1000, 160), firstDate));
    ASSERT_TRUE(encrypted_sync::run(libraryA, vault, passphrase));

    DefaultsSuite suiteB(home.path("B/suite.json"));
    auto storeB = makeSyncStore(libraryB, home.path("B/lumbrix.sqlite"), &suiteB, realSync,
                                [](StoreDependencies &deps) {
                                    // Real analysers, so the row's text, codes and hash come from
                                    // the picture itself and must change when the picture does.
                                    deps.analysers.recognizeText
                                        = [](const QString &path) { return ocr::recognizeFile(path).text; };
                                    deps.analysers.barcodes = [](const QString &path) { return ocr::barcodesInFile(path); };
                                    deps.analysers.perceptualHash
                                        = [](const QString &path) { return quint64(perceptual::hash(path)); };
                                });
    Database &db = storeB->database();
    const QString path = libraryB + "/" + relative;
    // An uncatalogued path looks up id 0. The check passes only once the row exists with OCR done
    // and a nonzero perceptual hash.
    auto readWhole = [&] {
        const std::optional<Shot> row = db.shot(db.idOfPath(path).value_or(0));
        return row && row->ocrDone && row->phash != 0;
    };
    storeB->syncEncrypted(passphrase);
    ASSERT_TRUE(settleUntil([&] { return syncEnded(*storeB) && readWhole(); }));
    const qint64 id = *db.idOfPath(path);
    // On failure this prints what was recognised, to show why the search missed.
    ASSERT_TRUE(db.searchIDs("draft")->contains(id)) << db.shot(id)->ocr.toStdString();
    // Tags, note, favourite and shown name come from the user, not the picture. They must survive
    // the replacement below.
    ASSERT_TRUE(db.setTags(id, {"kept"}) && db.setNote(id, "my note") && db.setFavorite(id, true)
                && db.setShownName(id, "Shown name"));

    // The other machine puts another picture in its place, later.
    ASSERT_TRUE(renderLine(libraryA + "/" + relative, "Signed contract final", QSize(1400, 300), firstDate + 600));
    // Only the changed file is sealed again, so exactly one file is exported.
    ASSERT_EQ(encrypted_sync::run(libraryA, vault, passphrase)->exported, 1);
    storeB->syncEncrypted(passphrase);
    ASSERT_TRUE(settleUntil([&] { return syncEnded(*storeB) && readWhole(); }));
    EXPECT_EQ(storeB->status(), "Encrypted sync complete · 0 sent · 1 received");

    const Shot shot = *db.shot(id);
    // Same id: the row was updated in place, not deleted and inserted again, which keeps the
    // user's fields.
    EXPECT_EQ(*db.idOfPath(path), id) << "the same row";
    EXPECT_TRUE(db.searchIDs("contract")->contains(id)) << shot.ocr.toStdString();
    EXPECT_FALSE(db.searchIDs("draft")->contains(id)) << shot.ocr.toStdString();
    // Size, dimensions and hash must now describe the 1400×300 replacement, not the 1000×160
    // original.
    EXPECT_EQ(shot.bytes, QFileInfo(path).size());
    EXPECT_EQ(QSize(shot.width, shot.height), QSize(1400, 300));
    EXPECT_EQ(quint64(shot.phash), quint64(perceptual::hash(path)));
    EXPECT_EQ(shot.tags, QStringList{"kept"});
    EXPECT_EQ(shot.note, "my note");
    EXPECT_TRUE(shot.favorite);
    EXPECT_EQ(shot.shownName, "Shown name");
}

// The folders may change after the sync folder was chosen (in the other
// process too): each run checks again and writes nothing where they overlap.
TEST_F(SyncTriggerTest, ARunRefusesASyncFolderThatOverlapsTheLibraryOrAWatchedFolder)
{
    const QString library = home.path("Library");
    const QString watched = home.path("Inbox/Desktop");
    // ".." after a link leads above where the link leads, not back beside it.
    QDir().mkpath(library + "/2024");
    QDir().mkpath(home.path("Pictures"));
    // Pictures/into-library points at Library/2024, so Pictures/into-library/../Vault resolves to
    // Library/Vault, inside the library. A purely textual cleanup would give Pictures/Vault.
    ASSERT_TRUE(QFile::link(library + "/2024", home.path("Pictures/into-library")));
    struct Case {
        const char *what;
        QString sync;
        const char *because;
    };
    // Each case pairs a sync folder with the phrase its refusal must contain.
    const Case cases[] = {
        {"inside the library", library + "/Vault", "cannot lie inside the library"},
        {"inside the library through '..' after a link", home.path("Pictures/into-library/../Vault"),
         "cannot lie inside the library"},
        {"the library", library, "cannot be the library folder or hold it"},
        {"holding the library", home.root(), "cannot be the library folder or hold it"},
        {"a watched folder", watched, "cannot be a watched folder or hold one"},
        {"holding a watched folder", home.path("Inbox"), "cannot be a watched folder or hold one"},
        {"inside a watched folder", watched + "/Vault", "cannot lie inside a watched folder"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(c.sync);
        QDir().mkpath(watched);
        bool ran = false;
        // Each case gets its own suite and catalogue file, numbered by index, so no case sees
        // another's settings.
        DefaultsSuite own(home.path(QStringLiteral("suite%1.json").arg(index)));
        own.setValue(QStringLiteral("sources"), QStringList{watched});
        // Set before makeSyncStore, which writes vault into syncRoot.
        vault = c.sync;
        auto store = makeSyncStore(library, home.path(QStringLiteral("lumbrix%1.sqlite").arg(index++)), &own,
                                   [&](const QString &, const QString &, const QString &, LumbrixError *, QStringList *) {
                                       ran = true;
                                       return std::optional<SyncCounts>(SyncCounts{});
                                   });
        // The refusal is checked synchronously. The settle afterwards confirms the runner was
        // never scheduled.
        store->syncEncrypted("long enough passphrase");
        EXPECT_TRUE(store->status().startsWith("Sync failed: The sync folder ")) << store->status().toStdString();
        EXPECT_TRUE(store->status().contains(c.because)) << store->status().toStdString();
        settle();
        EXPECT_FALSE(ran);
    }
}

TEST_F(SyncTriggerTest, ASecondSyncWhileOneRunsIsRefused)
{
    QDir().mkpath(vault);
    // The semaphore starts with no permits, so the runner blocks in acquire. That keeps the first
    // sync running while the second request arrives.
    QSemaphore release;
    int runs = 0;
    DefaultsSuite own(home.path("suite.json"));
    auto store = makeSyncStore(home.path("Library"), home.path("lumbrix.sqlite"), &own,
                               [&](const QString &, const QString &, const QString &, LumbrixError *, QStringList *) {
                                   ++runs;
                                   release.acquire();
                                   // Counts {3, 1} give the status "3 sent · 1 received" checked
                                   // below.
                                   return std::optional<SyncCounts>(SyncCounts{3, 1});
                               });
    store->syncEncrypted("passphrase one");
    // Refused at once because the first run has not ended. runs stays 1.
    store->syncEncrypted("passphrase two");
    EXPECT_EQ(store->status(), "Encrypted sync is already running");
    release.release();
    ASSERT_TRUE(settleUntil([&] { return store->status().startsWith("Encrypted sync complete"); }));
    EXPECT_EQ(store->status(), "Encrypted sync complete · 3 sent · 1 received");
    EXPECT_EQ(runs, 1);

    // Once it ended, the next one may start.
    release.release();
    store->syncEncrypted("passphrase three");
    EXPECT_EQ(store->status(), "Syncing encrypted library…");
    ASSERT_TRUE(settleUntil([&] { return store->status().startsWith("Encrypted sync complete"); }));
    EXPECT_EQ(runs, 2);
}

TEST_F(SyncTriggerTest, ThePassphraseIsWipedInTheCallersStringWhenItIsNoLongerNeeded)
{
    const QString typed = QStringLiteral("typed passphrase");
    // Same length, every character NUL: the wipe overwrites the text in place and keeps its
    // length.
    const QString wiped(typed.size(), QChar(0));
    QDir().mkpath(vault);
    bool sawIt = false;
    DefaultsSuite own(home.path("suite.json"));
    auto store = makeSyncStore(home.path("Library"), home.path("lumbrix.sqlite"), &own,
                               [&](const QString &, const QString &, const QString &passphrase, LumbrixError *, QStringList *) {
                                   // The runner compares the passphrase while it is still intact,
                                   // before the wipe.
                                   sawIt = passphrase == typed;
                                   return std::optional<SyncCounts>(SyncCounts{0, 0});
                               });

    // Built at run time, as a text field's contents are; the caller keeps a copy too.
    QString field = QString::fromUtf8(typed.toUtf8());
    const QString copy = field;
    store->syncEncrypted(field);
    ASSERT_TRUE(settleUntil([&] { return store->status().startsWith("Encrypted sync complete"); }));
    EXPECT_TRUE(sawIt);
    EXPECT_EQ(field, wiped);
    EXPECT_EQ(copy, wiped);

    // A request that does not start wipes it at once.
    auto noFolder = makeActionStore();
    field = QString::fromUtf8(typed.toUtf8());
    noFolder->syncEncrypted(field);
    EXPECT_EQ(noFolder->status(), "Choose a sync folder first");
    EXPECT_EQ(field, wiped);
}

// A reading of the older copy that is still under way when the sync replaces
// the file ends after the row was reset for the new one: what it read must not
// stand for the new picture. The recogniser reads the picture's width and
// holds its first reading until the sync has ended.
TEST_F(SyncTriggerTest, AReadingOfTheOlderCopyUnderWayIsReadAgainAfterTheReplacement)
{
    QDir().mkpath(vault);
    const QString library = home.path("Library");
    const QString path = library + "/2025/2025-03/note.png";
    const qint64 firstDate = QDateTime::currentSecsSinceEpoch() - 3600;
    ASSERT_TRUE(renderLine(path, "Quarterly invoice draft", QSize(1000, 160), firstDate));

    std::atomic<int> readings = 0;
    std::atomic<bool> release = false;
    const auto recognise = [&](const QString &file) -> std::optional<QString> {
        // The width is read before the hold, so the held first reading keeps the older copy's
        // width, 1000, and returns the older text.
        const int width = QImageReader(file).size().width();
        if (readings++ == 0) {
            QElapsedTimer held;
            held.start();
            // Polls every 5 ms, capped at 30 seconds, so a run that never sets release still ends.
            while (!release && held.elapsed() < 30000)
                QThread::msleep(5);
        }
        return width == 1000 ? QStringLiteral("Quarterly invoice draft") : QStringLiteral("Signed contract final");
    };
    // The newer copy arrives as the sync writes files: whole, under the same name.
    const auto replace = [&](const QString &, const QString &, const QString &, LumbrixError *, QStringList *received) {
        const QString part = library + "/2025/2025-03/.note.png.part";
        if (!renderLine(part, "Signed contract final", QSize(1400, 300), firstDate + 600)
            || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
            return std::optional<SyncCounts>();
        *received = {path};
        return std::optional<SyncCounts>(SyncCounts{0, 1});
    };
    DefaultsSuite own(home.path("suite.json"));
    own.setValue(QStringLiteral("runOCR"), true);
    auto store = makeSyncStore(library, home.path("lumbrix.sqlite"), &own, replace,
                               [&](StoreDependencies &deps) { deps.analysers.recognizeText = recognise; });
    Database &db = store->database();
    // The shot is catalogued as filed before reload, so the store knows the row that startOCR will
    // read.
    const qint64 id = insert(db, QFileInfo(path).absolutePath(), {.name = "note.png", .filed = true});
    store->reload();

    QStringList stale;
    // Collects every path the store announces as stale, to check the older copy's decoded pictures
    // are dropped.
    QObject::connect(store.get(), &Store::thumbnailStale, [&](const QString &told) { stale.append(told); });

    store->startOCR();
    // Waits until the first reading has started and is holding on the older copy.
    ASSERT_TRUE(settleUntil([&] { return readings == 1; }));
    store->syncEncrypted(passphrase);
    ASSERT_TRUE(settleUntil([&] { return syncEnded(*store); }));
    EXPECT_EQ(store->status(), "Encrypted sync complete · 0 sent · 1 received");
    EXPECT_EQ(stale, QStringList{path}) << "the pictures decoded of the older copy are told to go";
    // Only now may the held reading finish, with the older text, after the row was reset for the
    // newer copy.
    release = true;
    // Waits until OCR is done, nothing remains queued and no write is pending, so the final row
    // reflects the second reading.
    ASSERT_TRUE(settleUntil([&] {
        const std::optional<Shot> row = db.shot(id);
        return row && row->ocrDone && store->ocrRemaining() == 0 && !StoreTestAccess::writesPending(*store);
    }));
    testing_support::settleWrites(*store);
    const Shot shot = *db.shot(id);
    // The held reading's "Quarterly invoice draft" must not stand. The row holds what the newer
    // 1400-wide copy reads.
    EXPECT_EQ(shot.ocr, "Signed contract final");
    EXPECT_TRUE(db.searchIDs("contract")->contains(id));
    EXPECT_FALSE(db.searchIDs("draft")->contains(id));
    EXPECT_EQ(shot.width, 1400);
}
