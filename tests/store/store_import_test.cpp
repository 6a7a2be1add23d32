// Import of picked or dropped files.
#include <QFile>

#include "store_actions_fixture.h"
#include "support/event_wait.h"
#include "support/store_settle.h"

using namespace store_testing;

// Forgetting drops the row and the selection but keeps the file on disk and lists its path as
// ignored; an explicit import of that path brings it back as a fresh row and takes it off the
// ignore list.
TEST_F(ActionsTest, ForgetKeepsTheFileAndIgnoresItsPathUntilImported)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    Shot a = add(*store, "a.png");
    // The note marks the forgotten row, so that an empty note after the import proves a new row
    // was inserted.
    store->database().setNote(a.id, "remember me");
    store->setSelection({a.id});

    store->forget({a});
    // The checks run only once settleWrites reports the store's queued writes done.
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "Removed 1 from the catalogue");
    EXPECT_TRUE(store->shots().isEmpty());
    EXPECT_TRUE(store->selection().isEmpty());
    EXPECT_TRUE(QFile::exists(a.path));
    EXPECT_TRUE(store->database().ignoredPaths().contains(a.path));

    // An explicit import of an ignored path overrides the ignore mark.
    store->importFiles({QUrl::fromLocalFile(a.path)});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_EQ(store->status(), "Imported 1");
    ASSERT_EQ(store->shots().size(), 1);
    EXPECT_TRUE(store->shots()[0].note.isEmpty()) << "a new row, not the forgotten one";
    EXPECT_FALSE(store->database().ignoredPaths().contains(a.path));
}

// Each row gets its own folder, catalogue and library root, so no row sees another's shots.
TEST_F(ActionsTest, ImportCases)
{
    struct Row {
        const char *name;
        QStringList files;          // relative to the row's folder; created as PNGs
        QStringList urls;           // what is passed in
        QString status;
        QStringList filed, inbox;   // resulting catalogue, by relative path
    };
    // Duplicate URLs import once; a file under the library root counts as filed, while a sibling
    // whose name only begins with "Library" stays in the inbox; the extension check ignores case;
    // a pdf is skipped; an empty list reports nothing new.
    const Row rows[] = {
        {"same url twice", {"Shots/a.png"}, {"Shots/a.png", "Shots/a.png"}, "Imported 1", {}, {"Shots/a.png"}},
        {"library sub-folder is filed", {"Library/2025/2025-03/b.png"}, {"Library/2025/2025-03/b.png"}, "Imported 1",
         {"Library/2025/2025-03/b.png"}, {}},
        {"sibling whose name starts like the library", {"Library2/c.png"}, {"Library2/c.png"}, "Imported 1", {},
         {"Library2/c.png"}},
        {"upper-case extension", {"Shots/D.PNG"}, {"Shots/D.PNG"}, "Imported 1", {}, {"Shots/D.PNG"}},
        {"pdf skipped", {"Shots/e.pdf"}, {"Shots/e.pdf"}, "Nothing new to import", {}, {}},
        {"nothing", {}, {}, "Nothing new to import", {}, {}},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // For example, the first row works under "row0", with catalogue row0/lumbrix.sqlite and
        // library row0/Library.
        const QString root = home.path(QStringLiteral("row%1").arg(index++));
        QDir().mkpath(root + "/Library");
        // Both are set before the store is made, so that the new store starts with them.
        cataloguePath = root + "/lumbrix.sqlite";
        suite->setValue(QStringLiteral("libraryRoot"), root + "/Library");
        auto store = makeActionStore();
        for (const QString &file : row.files)
            ASSERT_TRUE(writeScreenshot(root + "/" + file));
        QList<QUrl> urls;
        for (const QString &url : row.urls)
            urls.append(QUrl::fromLocalFile(root + "/" + url));
        store->importFiles(urls);
        ASSERT_TRUE(testing_support::settleWrites(*store));
        EXPECT_EQ(store->status(), row.status);
        QStringList filed, inbox;
        for (const Shot &shot : store->shots())
            (shot.filed ? filed : inbox).append(QDir(root).relativeFilePath(shot.path));
        EXPECT_EQ(filed, row.filed);
        EXPECT_EQ(inbox, row.inbox);
    }
}

TEST_F(ActionsTest, ImportingACataloguedFileStillUnignoresIt)
{
    auto store = makeActionStore();
    ASSERT_TRUE(writeScreenshot(folder + "/a.png"));
    const Shot a = add(*store, "a.png");
    // The ignore list and the catalogue can disagree after the other process wrote.
    store->database().remove(a.id, true);
    add(*store, "a.png");
    ASSERT_TRUE(store->database().ignoredPaths().contains(a.path));
    store->importFiles({QUrl::fromLocalFile(a.path)});
    ASSERT_TRUE(testing_support::settleWrites(*store));
    // The file is already catalogued, so nothing is imported, yet the ignore mark is still
    // cleared.
    EXPECT_EQ(store->status(), "Nothing new to import");
    EXPECT_FALSE(store->database().ignoredPaths().contains(a.path));
}

TEST_F(ActionsTest, TheRefreshAfterACaptureWaitsForTheMainThreadTurn)
{
    auto store = makeActionStore();
    store->setFilter(Filter::all());
    Shot shot;
    shot.path = folder + "/capture.png";
    shot.name = "capture.png";
    const qint64 id = store->database().insert(shot);
    store->refreshAfterCapture();
    // Right after the call the list is still empty: the refresh publishes only at a later turn of
    // the main loop.
    EXPECT_TRUE(store->shots().isEmpty());
    // The capture puts its own row into the library; the pipelines started
    // here publish the rows they read.
    EXPECT_TRUE(settleUntil([&] { return idsOf(store->shots()) == QList<qint64>{id}; }));
}

TEST_F(ActionsTest, FilesImportedBeforeTheLibraryArrivesAreTakenOnceItHas)
{
    ASSERT_TRUE(writeScreenshot(folder + "/dropped.png"));
    ASSERT_TRUE(Database::open(cataloguePath)) << "an existing catalogue is checked before it is written";
    StoreDependencies deps = actionDependencies();
    deps.loadInBackground = true;
    Store store(std::move(deps));
    // With loading in the background, the import arrives before the library exists and must be
    // held until it does.
    ASSERT_FALSE(store.libraryLoaded());
    store.importFiles({QUrl::fromLocalFile(folder + "/dropped.png")});

    ASSERT_TRUE(testing_support::waitFor([&] { return store.shots().size() == 1; }));
    EXPECT_EQ(store.shots().first().path, folder + "/dropped.png");
    EXPECT_EQ(store.status(), "Imported 1");
    // Later publications do not import it again.
    store.reload();
    // One row after the reload shows that the held import was applied once, and the status is left
    // as the import set it.
    EXPECT_EQ(store.database().allShots().size(), 1);
    EXPECT_EQ(store.status(), "Imported 1");
}
