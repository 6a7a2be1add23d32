// The encrypted sync trigger, with the real engine between two libraries.
#include <QDir>
#include <QFile>
#include <QSemaphore>

#include "maintenance/encrypted_sync.h"
#include "store_actions_fixture.h"

using namespace store_testing;

namespace {

std::optional<SyncCounts> realSync(const QString &library, const QString &vault, const QString &passphrase,
                                   LumbrixError *error)
{
    const auto result = encrypted_sync::run(library, vault, passphrase, error);
    if (!result)
        return std::nullopt;
    return SyncCounts{result->exported, result->imported};
}

} // namespace

class SyncTriggerTest : public ActionsTest {
protected:
    QString vault = home.path("Vault");

    std::unique_ptr<Store> makeSyncStore(const QString &library, const QString &catalogue, DefaultsSuite *ownSuite,
                                         SyncRunner runner = realSync)
    {
        ownSuite->setValue(QStringLiteral("libraryRoot"), library);
        ownSuite->setValue(QStringLiteral("syncRoot"), vault);
        cataloguePath = catalogue;
        StoreDependencies deps = actionDependencies();
        deps.suite = ownSuite;
        deps.encryptedSync = std::move(runner);
        return std::make_unique<Store>(deps);
    }
};

TEST_F(SyncTriggerTest, WithoutASyncFolderNothingStarts)
{
    bool ran = false;
    auto store = makeActionStore();
    StoreDependencies deps = actionDependencies();
    deps.encryptedSync = [&](const QString &, const QString &, const QString &, LumbrixError *) {
        ran = true;
        return std::optional<SyncCounts>(SyncCounts{});
    };
    store = std::make_unique<Store>(deps);
    store->syncEncrypted("long enough passphrase");
    EXPECT_EQ(store->status(), "Choose a sync folder first");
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
    storeA->syncEncrypted("correct horse battery");
    EXPECT_EQ(storeA->status(), "Syncing encrypted library…");
    ASSERT_TRUE(settleUntil([&] { return storeA->status() != "Syncing encrypted library…"; }));
    EXPECT_EQ(storeA->status(), "Encrypted sync complete · 3 sent · 0 received");
    EXPECT_EQ(QDir(vault).entryList(QDir::Files).size(), 3);

    DefaultsSuite suiteB(home.path("B/suite.json"));
    auto storeB = makeSyncStore(libraryB, home.path("B/lumbrix.sqlite"), &suiteB);
    storeB->syncEncrypted("correct horse battery");
    ASSERT_TRUE(settleUntil([&] { return storeB->status() != "Syncing encrypted library…"; }));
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
    EXPECT_FALSE(store->status().contains("short"));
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
    ASSERT_TRUE(QFile::link(library + "/2024", home.path("Pictures/into-library")));
    struct Case {
        const char *what;
        QString sync;
        const char *because;
    };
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
        DefaultsSuite own(home.path(QStringLiteral("suite%1.json").arg(index)));
        own.setValue(QStringLiteral("sources"), QStringList{watched});
        vault = c.sync;
        auto store = makeSyncStore(library, home.path(QStringLiteral("lumbrix%1.sqlite").arg(index++)), &own,
                                   [&](const QString &, const QString &, const QString &, LumbrixError *) {
                                       ran = true;
                                       return std::optional<SyncCounts>(SyncCounts{});
                                   });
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
    QSemaphore release;
    int runs = 0;
    DefaultsSuite own(home.path("suite.json"));
    auto store = makeSyncStore(home.path("Library"), home.path("lumbrix.sqlite"), &own,
                               [&](const QString &, const QString &, const QString &, LumbrixError *) {
                                   ++runs;
                                   release.acquire();
                                   return std::optional<SyncCounts>(SyncCounts{3, 1});
                               });
    store->syncEncrypted("passphrase one");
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
    const QString wiped(typed.size(), QChar(0));
    QDir().mkpath(vault);
    bool sawIt = false;
    DefaultsSuite own(home.path("suite.json"));
    auto store = makeSyncStore(home.path("Library"), home.path("lumbrix.sqlite"), &own,
                               [&](const QString &, const QString &, const QString &passphrase, LumbrixError *) {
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
