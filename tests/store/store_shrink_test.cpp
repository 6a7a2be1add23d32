// Shrinking shots to HEIC with a real encoder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/byte_count.h"
#include "store_actions_fixture.h"
#include "support/store_settle.h"

using namespace store_testing;

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST_F(ActionsTest, ShrinkKeepsOnlySmallerCopiesAndTrashesTheirSources)
{
    auto store = makeActionStore();
    for (const char *name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(writeScreenshot(folder + "/" + name));
    const Shot a = add(*store, "a.png");
    const Shot b = add(*store, "b.png", 1); // recorded as one byte: no copy can be smaller
    const Shot c = add(*store, "c.png");
    store->database().setTags(a.id, {"kept"});
    QStringList stalePaths;
    QObject::connect(store.get(), &Store::thumbnailStale, [&](const QString &path) { stalePaths.append(path); });

    store->recompress({a, b, c});
    ASSERT_TRUE(settleUntil([&] { return store->status().startsWith("Shrank"); })) << store->status().toStdString();

    const Shot newA = *store->database().shot(a.id);
    const Shot newB = *store->database().shot(b.id);
    const Shot newC = *store->database().shot(c.id);
    EXPECT_EQ(newA.path, folder + "/a.heic");
    EXPECT_EQ(newA.name, "a.heic");
    EXPECT_EQ(newA.tags, QStringList{"kept"});
    EXPECT_EQ(newA.bytes, QFileInfo(newA.path).size());
    EXPECT_EQ(newB.path, b.path);
    EXPECT_EQ(newC.path, folder + "/c.heic");
    const qint64 saved = (a.bytes + c.bytes) - (newA.bytes + newC.bytes);
    EXPECT_EQ(store->status(), "Shrank 2 · saved " + byte_count::fileStyle(saved));

    EXPECT_EQ(filesIn(folder), (QStringList{"a.heic", "b.png", "c.heic"})) << "no temporary or rejected copy is left";
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/a.png"));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/Trash/files/c.png"));
    EXPECT_EQ(stalePaths, (QStringList{a.path, c.path}));
}

TEST_F(ActionsTest, ShrinkNeverReplacesAFileWithTheHeicName)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    ASSERT_TRUE(testing_support::writeFile(folder + "/a.heic", "someone else's"));
    const Shot a = add(*store, "a.png");
    store->recompress({a});
    ASSERT_TRUE(settleUntil([&] { return store->status().startsWith("Shrank"); }));
    EXPECT_EQ(store->database().shot(a.id)->path, folder + "/a 2.heic");
    QFile other(folder + "/a.heic");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
}

TEST_F(ActionsTest, NothingToShrink)
{
    struct Row {
        const char *name;
        QString file;
        qint64 recorded;   // -1: the file's size
        bool writeFile;
    };
    const Row rows[] = {
        {"already HEIC", "a.HEIC", -1, true},
        {"recorded size zero", "b.png", 0, true},
        {"missing file", "c.png", 100000, false},
        {"not an image", "d.png", 100000, false},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        folder = home.path(QStringLiteral("row%1").arg(index));
        cataloguePath = home.path(QStringLiteral("row%1.sqlite").arg(index++));
        auto store = makeActionStore();
        if (row.writeFile) {
            ASSERT_TRUE(writeScreenshot(folder + "/" + row.file));
        } else if (QString(row.name) == "not an image") {
            ASSERT_TRUE(testing_support::writeFile(folder + "/" + row.file, QByteArray(100000, 'x')));
        }
        const QStringList before = filesIn(folder);
        const Shot shot = add(*store, row.file, row.recorded);
        store->recompress({shot});
        ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
        EXPECT_EQ(store->status(), "Nothing to shrink");
        EXPECT_EQ(filesIn(folder), before);
        EXPECT_EQ(store->database().shot(shot.id)->path, shot.path);
    }
}

TEST_F(ActionsTest, ShrinkOfNothingReportsNothing)
{
    auto store = makeActionStore();
    store->recompress({});
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    EXPECT_EQ(store->status(), "Nothing to shrink");
}

TEST_F(ActionsTest, AShotRenamedWhileEncodingKeepsItsNewFile)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png", QSize(1280, 800)));
    const Shot a = add(*store, "a.png");
    store->recompress({a});
    store->rename(a, "b"); // written on the writer while the copy is encoded
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "Nothing to shrink");
    EXPECT_EQ(store->database().shot(a.id)->path, folder + "/b.png");
    EXPECT_EQ(filesIn(folder), QStringList{"b.png"});
}

namespace {

// The real Trash, except for the files it is told to refuse and those it
// moves to a folder that is no Trash and cannot put back (as a move to the
// Trash of a volume that has none may end); records each request.
class RefusingTrash : public desktop::Trash {
public:
    QStringList refused;
    QStringList strayed;
    QString strayFolder;
    void moveToTrash(const QStringList &paths, QObject *context,
                     std::function<void(const desktop::TrashOutcome &)> done) override
    {
        const desktop::TrashOutcome outcome = moveHere(paths);
        QMetaObject::invokeMethod(context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    }
    desktop::TrashOutcome moveHere(const QStringList &paths) override
    {
        {
            const std::lock_guard lock(mutex);
            made.append(paths);
        }
        desktop::TrashOutcome outcome;
        for (const QString &path : paths) {
            const QString name = QFileInfo(path).fileName();
            if (refused.contains(name)) {
                outcome.error = QStringLiteral("The volume has no Trash.");
                break;
            }
            if (strayed.contains(name)) {
                const QString at = strayFolder + "/" + name;
                if (!QDir().mkpath(strayFolder) || !QFile::rename(path, at))
                    outcome.error = QStringLiteral("The stray folder cannot be written.");
                else
                    outcome.error = QStringLiteral("“%1” could not be moved to the Trash; it is now at %2").arg(name, at);
                break;
            }
            outcome.trashed += desktop::LinuxTrash::moveNow({path}).trashed;
        }
        return outcome;
    }
    // The requests made so far, in the order of their first paths.
    QList<QStringList> requests()
    {
        const std::lock_guard lock(mutex);
        QList<QStringList> sorted = made;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    std::mutex mutex;
    QList<QStringList> made;
};

} // namespace

TEST_F(ActionsTest, EachShotIsShrunkInOneStepAndOnlyWhatReachedTheTrashCounts)
{
    auto trash = std::make_shared<RefusingTrash>();
    trash->refused = {"b.png"};
    StoreDependencies deps = actionDependencies();
    deps.trash = trash;
    Store store(std::move(deps));
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    ASSERT_TRUE(writeScreenshot(folder + "/b.png"));
    const Shot a = add(store, "a.png");
    const Shot b = add(store, "b.png");
    store.database().setTags(b.id, {"kept"});

    store.recompress({a, b});
    ASSERT_TRUE(settleUntil([&] { return !store.status().isEmpty(); }));
    const Shot newA = *store.database().shot(a.id);
    EXPECT_EQ(store.status(),
              "Shrank 1 · saved " + byte_count::fileStyle(a.bytes - newA.bytes) + " · 1 stayed: The volume has no Trash.")
        << "the failure in the same batch is told, with the count of files that stayed";
    EXPECT_EQ(trash->requests(), (QList<QStringList>{{a.path}, {b.path}})) << "one source at a time";
    // The source that stayed keeps its row; its copy is gone again.
    EXPECT_EQ(filesIn(folder), (QStringList{"a.heic", "b.png"}));
    const Shot newB = *store.database().shot(b.id);
    EXPECT_EQ(newB.path, b.path);
    EXPECT_EQ(newB.bytes, b.bytes);
    EXPECT_EQ(newB.tags, QStringList{"kept"});

    // Nothing reached the Trash: nothing saved, and the reason is told.
    trash->refused = {"c.png"};
    ASSERT_TRUE(writeScreenshot(folder + "/c.png"));
    const Shot c = add(store, "c.png");
    store.setStatus("");
    store.recompress({c});
    ASSERT_TRUE(settleUntil([&] { return !store.status().isEmpty(); }));
    EXPECT_EQ(store.status(), "Trash failed: The volume has no Trash.");
    EXPECT_EQ(store.database().shot(c.id)->path, c.path);
    EXPECT_EQ(filesIn(folder), (QStringList{"a.heic", "b.png", "c.png"}));
}

// A source that left its place without reaching the Trash cannot take its
// row back: the copy is then the shot's only file and keeps the row, and the
// status tells where the source went.
TEST_F(ActionsTest, ASourceMovedElsewhereThanTheTrashLeavesTheCopyItsRow)
{
    auto trash = std::make_shared<RefusingTrash>();
    trash->refused = {"b.png"};
    trash->strayed = {"c.png", "d.png"};
    trash->strayFolder = home.path("Stray");
    StoreDependencies deps = actionDependencies();
    deps.trash = trash;
    Store store(std::move(deps));
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        ASSERT_TRUE(writeScreenshot(folder + "/" + name));
    const Shot a = add(store, "a.png");
    const Shot b = add(store, "b.png");
    const Shot c = add(store, "c.png");
    store.database().setTags(c.id, {"kept"});
    const QString strayedC = QStringLiteral("“c.png” could not be moved to the Trash; it is now at ")
        + trash->strayFolder + "/c.png";

    struct Row {
        const char *name;
        QList<Shot> shots;
        QString status; // an empty one: the batch's with a shrunk and a refused file
    };
    const Row rows[] = {
        {"with a shrunk and a refused source", {a, b, c}, {}},
        {"alone", {add(store, "d.png")}, "Trash failed: “d.png” could not be moved to the Trash; it is now at "
                                                 + trash->strayFolder + "/d.png"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        store.setStatus("");
        store.recompress(row.shots);
        ASSERT_TRUE(settleUntil([&] { return !store.status().isEmpty(); }));
        QString status = row.status;
        if (status.isEmpty()) {
            const Shot newA = *store.database().shot(a.id);
            status = "Shrank 1 · saved " + byte_count::fileStyle(a.bytes - newA.bytes)
                + " · 1 stayed: The volume has no Trash. · 1 not in the Trash: " + strayedC;
        }
        EXPECT_EQ(store.status(), status);
        const Shot strayed = row.shots.last();
        const QString heic = folder + "/" + QFileInfo(strayed.name).completeBaseName() + ".heic";
        const Shot now = *store.database().shot(strayed.id);
        EXPECT_EQ(now.path, heic);
        EXPECT_EQ(now.bytes, QFileInfo(heic).size());
        EXPECT_TRUE(QFile::exists(trash->strayFolder + "/" + strayed.name));
    }
    EXPECT_EQ(store.database().shot(c.id)->tags, QStringList{"kept"});
    EXPECT_EQ(store.database().shot(b.id)->path, b.path) << "a refused source still takes its row back";
    EXPECT_EQ(filesIn(folder), (QStringList{"a.heic", "b.png", "c.heic", "d.heic"}));
}

TEST_F(ActionsTest, AShrinkWhoseRowCannotMoveRemovesItsCopyAndKeepsTheSource)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    const Shot a = add(*store, "a.png");
    // The catalogue already has a row at the copy's name (its file is gone).
    add(*store, "a.heic", 5);
    store->recompress({a});
    ASSERT_TRUE(settleUntil([&] { return !store->status().isEmpty(); }));
    EXPECT_EQ(store->status(), "Nothing to shrink");
    EXPECT_EQ(store->database().shot(a.id)->path, a.path);
    EXPECT_EQ(filesIn(folder), QStringList{"a.png"});
    EXPECT_FALSE(QFile::exists(home.dataHome() + "/Trash/files/a.png"));
}

namespace {

// The real Trash, whose first move waits at a gate until the test opens it.
class GatedTrash : public desktop::Trash {
public:
    void moveToTrash(const QStringList &paths, QObject *context,
                     std::function<void(const desktop::TrashOutcome &)> done) override
    {
        QThreadPool::globalInstance()->start([this, paths, context, done] {
            const desktop::TrashOutcome outcome = moveHere(paths);
            QMetaObject::invokeMethod(context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
        });
    }
    desktop::TrashOutcome moveHere(const QStringList &paths) override
    {
        {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
        }
        return desktop::LinuxTrash::moveNow(paths);
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered > 0; });
    }
    void openGate()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;
};

} // namespace

// A quit drops what is queued for the main thread and for the workers. Each
// shot must then be there once: its copy with its row and the source in the
// Trash, or its source untouched with its row and no copy beside it.
TEST_F(ActionsTest, AQuitDuringAShrinkLeavesEachShotOnce)
{
    auto trash = std::make_shared<GatedTrash>();
    StoreDependencies deps = actionDependencies();
    deps.trash = trash;
    Store store(std::move(deps));
    QList<Shot> shots;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        ASSERT_TRUE(writeScreenshot(folder + "/" + name));
        shots.append(add(store, name));
        store.database().setTags(shots.last().id, {"kept"});
        store.database().setNote(shots.last().id, QStringLiteral("note of ") + name);
    }
    // One worker: the first source waits at the gate while the others wait
    // for the worker, so the quit meets a move under way and moves not begun.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    store.recompress(shots);
    ASSERT_TRUE(settleUntil([&] {
        return std::all_of(shots.begin(), shots.end(),
                           [&](const Shot &shot) { return store.database().shot(shot.id)->path.endsWith(".heic"); });
    }));
    trash->waitUntilEntered();

    // The move under way ends a moment after the quit began.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        trash->openGate();
    });
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    pool.clear();
    opener.join();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);

    QStringList expected;
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name.toStdString());
        const Shot now = *store.database().shot(shot.id);
        EXPECT_EQ(now.tags, QStringList{"kept"});
        EXPECT_EQ(now.note, QStringLiteral("note of ") + shot.name);
        const bool inTrash = QFile::exists(home.dataHome() + "/Trash/files/" + shot.name);
        if (now.path == shot.path) {
            EXPECT_FALSE(inTrash);
            EXPECT_EQ(now.bytes, shot.bytes);
        } else {
            EXPECT_EQ(now.path, folder + "/" + QFileInfo(shot.name).completeBaseName() + ".heic");
            EXPECT_TRUE(inTrash);
        }
        expected.append(QFileInfo(now.path).fileName());
    }
    expected.sort();
    EXPECT_EQ(filesIn(folder), expected) << "one file for each shot, nothing hidden";
    // The moves queued behind it were either given up and undone, or began
    // while the quit waited and were waited for too: each shot is there once.
    EXPECT_EQ(store.database().shot(shots[0].id)->path, folder + "/a.heic") << "the move under way was waited for";
}
