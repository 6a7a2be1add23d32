// Scanning: what a scan catalogues and forgets, the status it reports, the
// delayed rescan, the capture shelf, the maintenance passes, and the faults of
// a stale list of paths and of folders that are out of reach.
#include <QBuffer>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_keeping_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;

TEST_F(KeepingTest, ScanTakesScreenshotsFromSourcesAndEveryImageFromTheLibrary)
{
    for (const char *name : {"Screenshot 2024-05-01 at 10.00.00.png", "Screenshot from 2026-12-14 10-31-22.png",
                             "Screenshot_20261214_103122.png", "photo.JPG", ".Screenshot hidden.png",
                             "Screenshot notes.txt", "sub/Screenshot deeper.png", "Screenshot ignored.png"})
        writePng(sources + '/' + QString::fromUtf8(name));
    ASSERT_TRUE(shot_file::markCaptureType(writePng(sources + "/marked.jpeg"), QStringLiteral("display")));
    writePng(library + "/2026/2026-12/photo.jpg");
    writePng(library + "/.hidden.png");
    writePng(library + "/.cache/Screenshot.png");
    {
        auto db = Database::open(cataloguePath);
        Shot ignored;
        ignored.path = sources + "/Screenshot ignored.png";
        ignored.name = "Screenshot ignored.png";
        db->remove(db->insert(ignored), true);
    }

    auto store = makeWindowStore();
    store->setStatus("before");
    store->scan();

    EXPECT_EQ(namesOf(store->shots()),
              QStringList({"Screenshot 2024-05-01 at 10.00.00.png", "Screenshot from 2026-12-14 10-31-22.png",
                           "Screenshot_20261214_103122.png", "marked.jpeg", "photo.jpg"}));
    EXPECT_EQ(store->status(), "Added 5 shots");
    for (const Shot &shot : store->shots()) {
        const bool inLibrary = shot.path.startsWith(library + '/');
        EXPECT_EQ(shot.filed, inLibrary) << shot.name.toStdString();
        EXPECT_EQ(shot.appName, inLibrary ? QString() : QStringLiteral("Safari")) << shot.name.toStdString();
        EXPECT_EQ(shot.appAttributionTrusted, !inLibrary);
        EXPECT_EQ(shot.width, 8);
        EXPECT_GT(shot.bytes, 0);
    }
    EXPECT_EQ(shotWithID(*store, store->database().indexedPathIDs().value(sources + "/marked.jpeg")).captureType, "display");

    // Nothing new: the status stays; one new file: the singular.
    store->setStatus("kept");
    store->scan();
    EXPECT_EQ(store->status(), "kept");
    writePng(sources + "/Screenshot one more.png");
    store->scan();
    EXPECT_EQ(store->status(), "Added 1 shot");
    EXPECT_EQ(store->shots().size(), 6);
}

TEST_F(KeepingTest, VanishedFilesAreForgottenOnlyWhereTheirFolderCanBeRead)
{
    const QString external = home.path("Drive/Shots");
    {
        Settings settings(*suite);
        settings.setSources({sources, external});
    }
    writePng(sources + "/Screenshot deleted.png");
    writePng(sources + "/Screenshot kept.png");
    writePng(external + "/Screenshot on drive.png");
    writePng(library + "/2026/2026-11/old.png");
    writePng(library + "/2026/2026-12/new.png");
    auto store = makeWindowStore();
    store->scan();
    ASSERT_EQ(store->shots().size(), 5);
    const qint64 onDrive = store->database().indexedPathIDs().value(external + "/Screenshot on drive.png");
    store->database().setTags(onDrive, {"travel"});
    store->database().setNote(onDrive, "from the trip");

    // A file deleted, a whole month folder removed from the library, and the
    // drive unmounted (its folders gone with it).
    QFile::remove(sources + "/Screenshot deleted.png");
    QDir(library + "/2026/2026-11").removeRecursively();
    ASSERT_TRUE(QDir().rename(home.path("Drive"), home.path("Unplugged")));
    store->scan();
    EXPECT_EQ(store->shots().size(), 5) << "a file missing in one scan may be on its way elsewhere";
    env.now += VanishedFiles::confirmAfterSeconds;
    store->scan();
    EXPECT_EQ(namesOf(store->shots()), QStringList({"Screenshot kept.png", "Screenshot on drive.png", "new.png"}));
    EXPECT_EQ(shotWithID(*store, onDrive).tags, QStringList{"travel"});

    // The library itself out of reach: its rows stay too.
    ASSERT_TRUE(QDir().rename(library, home.path("LibraryAway")));
    store->scan();
    env.now += VanishedFiles::confirmAfterSeconds;
    store->scan();
    EXPECT_EQ(store->shots().size(), 3);

    // Both back: the same rows, nothing added twice.
    ASSERT_TRUE(QDir().rename(home.path("Unplugged"), home.path("Drive")));
    ASSERT_TRUE(QDir().rename(home.path("LibraryAway"), library));
    store->setStatus("");
    store->scan();
    EXPECT_EQ(store->shots().size(), 3);
    EXPECT_EQ(store->status(), "");
    EXPECT_EQ(shotWithID(*store, onDrive).note, "from the trip");
}

TEST_F(KeepingTest, ScanReadsTheCataloguesPathsNotTheLastPublishedList)
{
    // The companion has not polled since the main application filed a shot:
    // its published list still has the old path.
    writePng(sources + "/Screenshot to file.png");
    DefaultsSuite companionSuite(suitePath);
    Environment companionEnv;
    auto companion = makeWorkerStore(&companionSuite, &companionEnv);
    ASSERT_EQ(companion->shots().size(), 1);
    auto window = makeWindowStore();
    // Filing runs on a worker and is waited for below: the stores' own
    // start-up work (the pipelines, which publish the rows they read) ends
    // first, so that the companion is not told of the move that way.
    testing_support::spin(500);
    const Shot shot = window->shots().first();
    window->database().setTags(shot.id, {"keep"});
    window->reload();
    window->file({window->shots().first()});
    ASSERT_TRUE(testing_support::settleWrites(*window));
    const Shot filed = shotWithID(*window, shot.id);
    ASSERT_TRUE(filed.filed);
    ASSERT_NE(filed.path, shot.path);
    ASSERT_EQ(companion->shots().first().path, shot.path);

    companion->scan();
    ASSERT_EQ(companion->shots().size(), 1);
    EXPECT_EQ(companion->shots().first().id, shot.id);
    EXPECT_EQ(companion->shots().first().path, filed.path);
    EXPECT_EQ(companion->shots().first().tags, QStringList{"keep"});
}

TEST_F(KeepingTest, BurstOfFolderEventsGivesOneScanAfterTheLastOne)
{
    auto store = makeWorkerStore();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watched, QStringList({sources, library}));
    writePng(sources + "/Screenshot burst.png");
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        watcher->fire();
        sinceLast.start();
        testing_support::spin(40);
    }
    ASSERT_TRUE(testing_support::waitFor([&] { return store->database().indexedPaths().size() == 1; }, 5000));
    EXPECT_GE(sinceLast.elapsed(), 850);
    // No second scan follows: a file written now stays unseen.
    writePng(sources + "/Screenshot later.png");
    testing_support::spin(1200);
    EXPECT_EQ(store->database().indexedPaths().size(), 1);
}

TEST_F(KeepingTest, FreshScreenshotGoesToTheShelfAfterTheFirstScanOnly)
{
    writePng(sources + "/Screenshot at start.png");
    env.now = nowTimeStamp() + 5;
    auto store = makeWorkerStore(); // its start-up scan is the first
    EXPECT_TRUE(shelf->shown.isEmpty());

    struct Case {
        const char *name;
        TimeStamp ageSeconds;
        bool shown;
    } cases[] = {{"Screenshot fresh.png", 30, true}, {"Screenshot old.png", 300, false}, {"Screenshot future.png", -10, false}};
    for (const Case &c : cases) {
        const QString path = writePng(sources + '/' + QString::fromUtf8(c.name));
        env.now = shot_file::created(path) + c.ageSeconds;
        shelf->shown.clear();
        store->scan();
        const qint64 id = store->database().indexedPathIDs().value(path);
        ASSERT_NE(id, 0);
        if (c.shown)
            EXPECT_EQ(shelf->shown, QList<qint64>{id}) << c.name;
        else
            EXPECT_TRUE(shelf->shown.isEmpty()) << c.name;
    }
}

namespace {

// Credits every shot to one application, and runs `during` at the first
// question after it is set: a scan asks between listing the files and
// writing their rows.
class HookedTracker : public FrontmostTracking {
public:
    explicit HookedTracker(std::function<void()> *during) : m_during(during) {}
    AppAttribution appForCaptureAt(TimeStamp) override
    {
        if (*m_during)
            std::exchange(*m_during, nullptr)();
        return {QStringLiteral("Safari"), QStringLiteral("org.example.safari")};
    }

private:
    std::function<void()> *m_during;
};

} // namespace

// A shrink gives a shot's copy its real name and then moves the row to it: a
// scan that lists the copy before the row moves must not take it for a new shot.
TEST_F(KeepingTest, AFileARowMovedToDuringTheScanIsNotAdded)
{
    std::function<void()> betweenListAndWrite;
    StoreDependencies deps = keepingDependencies();
    deps.makeTracker = [&] { return std::make_unique<HookedTracker>(&betweenListAndWrite); };
    Store store(std::move(deps));
    const QString png = writePng(sources + "/Screenshot shrunk.png");
    store.scan(); // the first scan, which shows nothing
    const qint64 id = store.database().indexedPathIDs().value(png);
    ASSERT_NE(id, 0);

    const QString heic = writePng(sources + "/Screenshot shrunk.heic");
    env.now = shot_file::created(heic) + 5;
    betweenListAndWrite = [&] {
        EXPECT_TRUE(store.database().setPath(id, heic, false));
        QFile::remove(png);
    };
    store.setStatus("before");
    shelf->shown.clear();
    store.scan();
    ASSERT_FALSE(betweenListAndWrite) << "the row moved while the scan ran";
    EXPECT_TRUE(shelf->shown.isEmpty()) << "no panel for a shot that was only moved";
    EXPECT_EQ(store.status(), "before");
    EXPECT_EQ(store.database().indexedPathIDs(), (QHash<QString, qint64>{{heic, id}}));
}

namespace {

// A PNG's bytes, with zeros after its end up to `length` (readers stop at
// the end): two pictures of one size in bytes.
QByteArray pngBytes(QSize size, QColor colour, qsizetype length = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (bytes.size() < length)
        bytes.append(length - bytes.size(), '\0');
    return bytes;
}

void writeBytes(const QString &path, const QByteArray &bytes, std::optional<QDateTime> modified = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    if (modified) {
        ASSERT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
    }
}

} // namespace

// A known path is not a known file: a file written again in its place (the
// rest of it after a pause, another picture of any size) is read again by
// the next scan, keeping what the user gave the shot; a file as its row
// describes it is not, also where the row comes from an older catalogue
// that kept no modification time.
TEST_F(KeepingTest, AFileWrittenAgainInItsPlaceIsReadAgainByTheNextScan)
{
    const QByteArray big = pngBytes(QSize(900, 700), Qt::darkCyan) + QByteArray(12000, '\0');
    const QByteArray wide = pngBytes(QSize(8, 6), Qt::red, 400);
    const QByteArray tall = pngBytes(QSize(6, 8), Qt::blue, 400);
    ASSERT_EQ(wide.size(), tall.size());
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    struct Case {
        const char *name;
        QByteArray first;
        QByteArray then; // null: left alone
        std::optional<QDateTime> thenModified = {};
        QSize after = {};
    };
    const Case cases[] = {
        {"Screenshot in two steps.png", big.left(8000), big, {}, QSize(900, 700)},
        {"Screenshot empty at first.png", QByteArray(""), wide, {}, QSize(8, 6)},
        {"Screenshot of one size.png", wide, tall, later, QSize(6, 8)},
        {"Screenshot left alone.png", wide, QByteArray(), {}, QSize(8, 6)},
    };
    for (const Case &c : cases) {
        writeBytes(sources + "/" + c.name, c.first);
        engines.texts.insert(c.name, "old words");
    }
    // A row of a catalogue that kept no modification time, of the file's size.
    const QString older = sources + "/Screenshot catalogued before.png";
    writeBytes(older, wide);
    {
        auto db = Database::open(cataloguePath);
        Shot shot;
        shot.path = older;
        shot.name = QFileInfo(older).fileName();
        shot.bytes = wide.size();
        const qint64 id = db->insert(shot);
        ASSERT_TRUE(db->setOCR(id, "words read long ago", {}));
    }

    auto store = makeWindowStore();
    Database &db = store->database();
    const auto row = [&](const QString &path) { return *db.shot(db.idOfPath(path).value_or(0)); };
    const auto allRead = [&] {
        return testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty() && store->ocrRemaining() == 0; });
    };
    store->scan();
    ASSERT_TRUE(allRead());
    EXPECT_EQ(row(older).ocr, "words read long ago") << "a file of its row's size is not read again";
    QStringList paths = {older};
    for (const Case &c : cases)
        paths << sources + "/" + c.name;
    for (const QString &path : paths) {
        const qint64 id = row(path).id;
        ASSERT_TRUE(db.setTags(id, {"kept"}) && db.setNote(id, "my note") && db.setFavorite(id, true));
        QMutexLocker lock(&engines.mutex);
        engines.texts.insert(QFileInfo(path).fileName(), "new words");
    }

    for (const Case &c : cases) {
        if (!c.then.isNull())
            writeBytes(sources + "/" + c.name, c.then, c.thenModified);
    }
    // Of the older catalogue's size, at another time.
    writeBytes(older, tall, later);
    store->scan();
    ASSERT_TRUE(allRead());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Shot shot = row(sources + "/" + c.name);
        EXPECT_EQ(shot.bytes, QFileInfo(shot.path).size());
        EXPECT_EQ(QSize(shot.width, shot.height), c.after);
        EXPECT_EQ(shot.ocr, c.then.isNull() ? "old words" : "new words");
    }
    const Shot rewritten = row(older);
    EXPECT_EQ(rewritten.ocr, "new words");
    EXPECT_EQ(QSize(rewritten.width, rewritten.height), QSize(6, 8));
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const Shot shot = row(path);
        EXPECT_EQ(shot.tags, QStringList{"kept"});
        EXPECT_EQ(shot.note, "my note");
        EXPECT_TRUE(shot.favorite);
    }
    EXPECT_EQ(db.searchIDs("old")->size(), 1) << "only the file left alone keeps its words";
    // The published list has the rows as they are now.
    for (const Shot &shot : store->shots())
        EXPECT_EQ(shot.bytes, QFileInfo(shot.path).size()) << shot.name.toStdString();
}

TEST_F(KeepingTest, AutoFileMovesNewScreenshotsInTheSameScan)
{
    store_testing::Environment e;
    {
        Settings settings(*suite);
        settings.setAutoFile(true);
        settings.setRenameOnFile(false);
    }
    const QString path = writePng(sources + "/Screenshot auto.png");
    auto store = makeWindowStore();
    store->scan();
    ASSERT_TRUE(testing_support::settleWrites(*store));
    ASSERT_EQ(store->shots().size(), 1);
    const Shot shot = store->shots().first();
    EXPECT_TRUE(shot.filed);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(shot.path, store->settings().libraryLocation(dateTimeOf(shot.date), "Screenshot auto.png"));
    EXPECT_TRUE(QFile::exists(shot.path));
    EXPECT_EQ(store->status(), "Filed 1 shot into the library");
}

TEST_F(KeepingTest, HashAllPendingPrintsEveryShotAndRemembersFailures)
{
    writePng(library + "/a.png");
    writeFile(library + "/broken.png", "no image");
    engines.fixedHashes.insert("a.png", 0x1f);
    engines.unreadable << "broken.png";
    auto store = makeWindowStore();
    store->scan();

    testing::internal::CaptureStdout();
    const int hashed = store->hashAllPending(true);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(hashed, 1);
    QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, QStringList({"  0000000000000000  broken.png", "  000000000000001f  a.png"}));
    EXPECT_EQ(shotWithID(*store, store->database().indexedPathIDs().value(library + "/a.png")).phash, 0x1f);

    // This process does not try the unreadable file again.
    const int hashesBefore = engines.hashes;
    testing::internal::CaptureStdout();
    EXPECT_EQ(store->hashAllPending(true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engines.hashes, hashesBefore);
}

TEST_F(KeepingTest, RescanSensitiveUsesTextAndCodesAndSkipsShotsWithoutText)
{
    auto window = makeWindowStore();
    Database &db = window->database();
    const qint64 coded = insert(db, sources, {.name = "coded.png", .ocr = "hello"});
    db.setCodes(coded, {"token abc"});
    const qint64 written = insert(db, sources, {.name = "pw.png", .ocr = "password: x", .sensitive = {"Token"}});
    const qint64 blank = insert(db, sources, {.name = "blank.png", .sensitive = {"Password"}});
    db.setOCR(blank, "", {"Password"});
    const qint64 plain = insert(db, sources, {.name = "plain.png", .ocr = "nothing here"});
    window->reload();

    EXPECT_EQ(window->rescanSensitive(), 2);
    EXPECT_EQ(shotWithID(*window, coded).sensitive, QStringList{"Token"});
    EXPECT_EQ(shotWithID(*window, written).sensitive, QStringList{"Password"});
    EXPECT_EQ(shotWithID(*window, blank).sensitive, QStringList{"Password"});
    EXPECT_TRUE(shotWithID(*window, plain).sensitive.isEmpty());
}

TEST_F(KeepingTest, AnUnmountedVolumeIsNotAnEmptiedFolder)
{
    using Table = MountedVolumes::Table;
    struct Case {
        const char *what;
        Table whileThere;
        Table afterwards;
        bool kept;
    };
    const Case cases[] = {
        {"seen mounted, then unmounted", Table{{library}, {}}, Table{{}, {}}, true},
        {"set up to be mounted, never seen", Table{{}, {library}}, Table{{}, {library}}, true},
        {"a mount point above the library", Table{{home.root()}, {}}, Table{{}, {}}, true},
        {"a plain folder emptied", Table{{}, {}}, Table{{}, {}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table table = c.whileThere;
        StoreDependencies deps = keepingDependencies();
        deps.mountTable = [&] { return table; };
        Store store(std::move(deps));
        writePng(library + "/2025/2025-03/a.png");
        writePng(library + "/b.png");
        store.scan();
        ASSERT_EQ(store.shots().size(), 2);

        // Unmounted: the mount point stays behind as an empty folder.
        table = c.afterwards;
        QDir(library).removeRecursively();
        QDir().mkpath(library);
        store.scan();
        env.now += VanishedFiles::confirmAfterSeconds + 1;
        store.scan();
        EXPECT_EQ(store.shots().size(), c.kept ? 2 : 0);
        // Recognition leaves what it cannot reach pending.
        store.startOCR();
        ASSERT_TRUE(testing_support::waitFor([&] { return store.ocrRemaining() == 0; }));
        EXPECT_EQ(store.database().pendingOCR(10).size(), c.kept ? 2 : 0);

        for (const Shot &shot : store.shots())
            store.database().remove(shot.id, false);
        env.now = noon;
    }
}

TEST_F(KeepingTest, NamesThatAreNotUtf8AreSkippedWithOneLineEach)
{
    static QStringList log;
    log.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains("UTF-8"))
            log << m;
    });
    auto rawFile = [](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        ::close(fd);
    };
    const QByteArray src = QFile::encodeName(sources);
    const QByteArray lib = QFile::encodeName(library);
    rawFile(src + "/Screenshot \xff.png");
    rawFile(src + "/Screenshot \xfe.png");
    ASSERT_EQ(::mkdir((lib + "/folder \xe9").constData(), 0700), 0);
    rawFile(lib + "/folder \xe9/inside.png");
    writePng(sources + "/Screenshot fine é.png");

    auto store = makeWindowStore();
    store->scan();
    store->scan();
    qInstallMessageHandler(previous);
    EXPECT_EQ(namesOf(store->shots()), QStringList{"Screenshot fine é.png"});
    EXPECT_EQ(log.size(), 3) << log.join('\n').toStdString();
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QChar::ReplacementCharacter)) << line.toStdString();
}
