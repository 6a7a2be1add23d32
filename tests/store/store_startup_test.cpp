// Start-up: initial fields, values taken from the defaults suite, the role,
// and the catalogue that cannot be opened.
#include <QFile>

#include "store_keeping_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;

TEST_F(StoreTest, FreshStoreShowsTheInbox)
{
    auto store = makeStore();
    EXPECT_EQ(store->filter(), Filter::inbox());
    EXPECT_TRUE(store->shots().isEmpty());
    EXPECT_EQ(store->query(), QString());
    EXPECT_EQ(store->gridColumns, 1);
    EXPECT_FALSE(store->editRequestShotID);
    EXPECT_FALSE(store->editRequestNonce().isNull());
}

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

INSTANTIATE_TEST_SUITE_P(
    Table, StartupDefaultsTest,
    ::testing::Values(DefaultsCase{"absent", QVariant(), true, QVariant(), std::nullopt},
                      DefaultsCase{"text", QVariant(QStringLiteral("false")), true, QVariant(QStringLiteral("7")),
                                   std::nullopt},
                      DefaultsCase{"stored", QVariant(false), false, QVariant(qint64(42)), 42},
                      DefaultsCase{"number for flag", QVariant(qint64(2)), true, QVariant(3.0), 3}),
    [](const auto &info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST_F(StoreTest, ForgetsARecordingWhoseFileIsGone)
{
    suite->setValue(QStringLiteral("lastRecordingPath"), home.path("gone.mov"));
    auto store = makeStore();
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
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(suite->value(QStringLiteral("lastRecordingPath")).toString(), QStringLiteral("/tmp/a.mov"));
    store->setLastRecordingURL(std::nullopt);
    EXPECT_FALSE(suite->contains(QStringLiteral("lastRecordingPath")));
}

TEST_F(StoreTest, MenuBarSwitchWritesSettingsOnlyWhenItDiffers)
{
    auto store = makeStore();
    SignalCount settingsSpy(&store->settings(), &Settings::showMenuBarChanged);
    SignalCount storeSpy(store.get(), &Store::showMenuBarChanged);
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
    QueuedWorkProbe() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedWorkProbe() override { QCoreApplication::instance()->removeEventFilter(this); }
    int delivered = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::MetaCall)
            ++delivered;
        return false;
    }
};

} // namespace

TEST_F(KeepingTest, NothingQueuedRunsDuringStartUp)
{
    writePng(sources + "/Screenshot at start.png");
    QueuedWorkProbe probe;
    // The companion's start-up scan queues the three pipelines and the poll
    // loop; a headless run that ends before the event loop turns runs none.
    auto store = makeWorkerStore();
    EXPECT_EQ(probe.delivered, 0);
    EXPECT_EQ(engines.recognitions, 0);
    ASSERT_EQ(store->shots().size(), 1);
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
    const qint64 first = other->allShots().first().id;
    EXPECT_FALSE(store.database().setNote(first, QStringLiteral("too early")));

    ASSERT_TRUE(testing_support::waitFor([&] { return published.count() > 0; }));
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(store.libraryLoaded());
    EXPECT_EQ(store.shots(), other->allShots());
    EXPECT_EQ(store.inboxCount(), 3);
    EXPECT_EQ(store.tags(), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(store.visible().size(), 3);
    // Neither the start-up nor the worker's read wrote to the catalogue.
    EXPECT_EQ(other->dataVersion(), before);
    EXPECT_EQ(store.database().changeCount(), 0);
    // Once it is read, this process writes again.
    EXPECT_TRUE(store.database().setNote(first, QStringLiteral("in time")));
    EXPECT_EQ(other->shot(first)->note, QStringLiteral("in time"));
}

TEST_F(StoreTest, ACatalogueFailingItsCheckInTheBackgroundEndsTheProcessAndIsLeftAsItIs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray damaged(4096, 'x');
    ASSERT_TRUE(testing_support::writeFile(cataloguePath, damaged));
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
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(StoreTest, UnopenableCatalogueIsReportedWithoutExiting)
{
    // A file where the catalogue's folder should be.
    ASSERT_TRUE(testing_support::writeFile(home.path("blocked"), "x"));
    cataloguePath = home.path("blocked/Lumbrix/lumbrix.sqlite");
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
        EXPECT_EQ(failure.error.message, QStringLiteral("Cannot open database at ") + cataloguePath);
    }
}

TEST_F(StoreTest, CreateOrExitEndsTheProcessWithTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(testing_support::writeFile(cataloguePath, QByteArray(4096, 'x')));
    EXPECT_EXIT(Store::createOrExit(dependencies()), ::testing::ExitedWithCode(1), "Cannot open database at ");
}
