// The results of the actions that add, take away or move shots: trash,
// forget, import, filing and rename. Each is published without a read of the
// whole catalogue on the main thread, and must leave every published field
// and the gallery's lists as a store that reads everything again would; the
// other process's commits meanwhile are not lost. Also the files a drop may
// catalogue, and filing while the other process scans.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/database.h"
#include "published_library.h"
#include "store_actions_fixture.h"
#include "support/event_wait.h"
#include "support/store_settle.h"

using namespace store_testing;

class ActionResultsTest : public ActionsTest {
protected:
    QString drops = home.path("drops");
    std::unique_ptr<Store> store;

    void SetUp() override
    {
        QDir().mkpath(folder);
        QDir().mkpath(drops);
        store = makeActionStore();
        store->settings().setLibraryRoot(home.library());
        store->settings().setSources({folder});
        Database &db = store->database();
        const QString apps[] = {QStringLiteral("Mail"), QStringLiteral("Safari"), QStringLiteral("Terminal")};
        for (int n = 0; n < 9; ++n) {
            const QString name = QStringLiteral("s%1.png").arg(n);
            ASSERT_TRUE(writeScreenshot(QDir(folder).filePath(name), QSize(32, 20), n));
            insert(db, folder, {.name = name, .date = noon - 3600 * n, .filed = false,
                                .ocr = n == 4 ? QStringLiteral("password hunter2") : QStringLiteral("invoice %1").arg(n),
                                .sensitive = n == 4 ? QStringList{QStringLiteral("password")} : QStringList(),
                                .tags = n % 3 ? QStringList() : QStringList{QStringLiteral("keep")},
                                .appName = apps[n % 3], .trusted = true});
        }
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(writeScreenshot(QDir(drops).filePath(QStringLiteral("drop%1.png").arg(n)), QSize(24, 16), 20 + n));
        store->settings().setProtectSensitive(true);
        store->reload();
    }

    // What a store that reads everything afresh publishes, for the same
    // filter, search and selection.
    Published fresh()
    {
        Environment otherEnv;
        otherEnv.now = env.now;
        Store other(dependencies(suite.get(), &otherEnv));
        other.setFilter(store->filter());
        other.setQuery(store->query());
        other.runSearch();
        other.setSelection(store->selection());
        other.reload();
        return Published(other);
    }

    Shot at(qsizetype i) const { return store->shots().at(i); }

    // Starts `act` and waits for `done` while the other process counts the
    // catalogue's rows as often as it can; whether `done` came. `seen` gets
    // every count the other process read.
    bool whileTheOtherProcessCounts(const std::function<void()> &act, const std::function<bool()> &done,
                                    QSet<qsizetype> *seen)
    {
        std::atomic<bool> stop{false};
        std::thread counter([&] {
            auto reader = Database::open(cataloguePath);
            while (!stop)
                seen->insert(reader->indexedPaths().size());
        });
        act();
        const bool came = testing_support::waitFor(done);
        stop = true;
        counter.join();
        return came;
    }
    QList<QUrl> dropped(int count) const
    {
        QList<QUrl> urls;
        for (int n = 0; n < count; ++n)
            urls << QUrl::fromLocalFile(QDir(drops).filePath(QStringLiteral("drop%1.png").arg(n)));
        return urls;
    }
};

namespace {

struct Action {
    const char *name;
    Filter filter;
    // Starts the action on the store; `fixture` gives the drops.
    std::function<void(Store &, const QList<Shot> &shots, const QList<QUrl> &drops)> apply;
    // The status the action ends with.
    QString status;
    // The number of shots it adds (negative: takes away).
    int added;
};

const Action actions[] = {
    {"trashOne", Filter::inbox(), [](Store &s, const QList<Shot> &shots, auto) { s.trash({shots[2]}); },
     QStringLiteral("Moved 1 to Trash"), -1},
    {"trashSeveralUnderATagFilter", Filter::tag(QStringLiteral("keep")),
     [](Store &s, const QList<Shot> &shots, auto) { s.trash({shots[0], shots[3], shots[4], shots[6]}); },
     QStringLiteral("Moved 4 to Trash"), -4},
    {"forgetTheSensitiveOne", Filter::all(), [](Store &s, const QList<Shot> &shots, auto) { s.forget({shots[4], shots[1]}); },
     QStringLiteral("Removed 2 from the catalogue"), -2},
    {"importOne", Filter::inbox(), [](Store &s, auto, const QList<QUrl> &drops) { s.importFiles(drops.mid(0, 1)); },
     QStringLiteral("Imported 1"), 1},
    {"importSeveralWithOneKnown", Filter::all(),
     [](Store &s, const QList<Shot> &shots, const QList<QUrl> &drops) {
         s.importFiles(drops + QList<QUrl>{QUrl::fromLocalFile(shots[0].path)});
     },
     QStringLiteral("Imported 3"), 3},
    {"fileTwoOutOfTheInbox", Filter::inbox(), [](Store &s, const QList<Shot> &shots, auto) { s.file({shots[1], shots[5]}); },
     QStringLiteral("Filed 2 shots into the library"), 0},
};

class ActionResultTest : public ActionResultsTest, public ::testing::WithParamInterface<Action> {};

} // namespace

TEST_P(ActionResultTest, LeavesWhatAFullReadWould)
{
    const Action &action = GetParam();
    store->setFilter(action.filter);
    store->setSelection({at(1).id, at(2).id});
    // The gallery has read its lists before the action.
    const Published before(*store);
    const qsizetype count = store->shots().size();
    // The action tells its end at once; the library it leaves is built on a
    // worker and published at a later turn, not read again on this thread.
    std::optional<bool> unchangedWhenTold;
    QObject::connect(store.get(), &Store::statusChanged, store.get(), [&] {
        if (store->status() == action.status)
            unchangedWhenTold = store->shots() == before.shots;
    });
    action.apply(*store, store->shots(), dropped(3));
    ASSERT_TRUE(testing_support::waitFor([&] { return unchangedWhenTold.has_value(); })) << store->status().toStdString();
    EXPECT_TRUE(*unchangedWhenTold);
    ASSERT_TRUE(testing_support::waitFor([&] { return store->shots().size() == count + action.added && !(Published(*store) == before); }));
    // The pipelines the action started (hashes, codes) publish their rows too:
    // the library settles on what the catalogue holds.
    testing_support::waitFor([&] { return store->shots() == store->database().allShots(); });
    const Published after(*store);
    EXPECT_TRUE(after == fresh());
    EXPECT_EQ(store->shots(), store->database().allShots());
}

INSTANTIATE_TEST_SUITE_P(Table, ActionResultTest, ::testing::ValuesIn(actions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ActionResultsTest, AnActionRacingTheOtherProcessesCommitPublishesBoth)
{
    store->setFilter(Filter::all());
    auto other = Database::open(cataloguePath);
    // The other process commits; its reload is on its way when this process
    // forgets a shot, and again after this process imports.
    const qint64 noted = at(0).id;
    other->setNote(noted, QStringLiteral("from the companion"));
    store->reloadInBackground();
    const Shot forgotten = at(3);
    store->forget({forgotten});
    insert(*other, folder, {.name = QStringLiteral("theirs.png"), .date = noon + 60});
    store->importFiles(dropped(1));
    store->reloadInBackground();
    ASSERT_TRUE(testing_support::waitFor([&] {
        const QList<Shot> &shots = store->shots();
        const auto named = [&](const QString &name) {
            return std::any_of(shots.begin(), shots.end(), [&](const Shot &s) { return s.name == name; });
        };
        const bool noteShown = std::any_of(shots.begin(), shots.end(), [&](const Shot &s) {
            return s.id == noted && s.note == QStringLiteral("from the companion");
        });
        return named(QStringLiteral("theirs.png")) && named(QStringLiteral("drop0.png")) && !named(forgotten.name)
            && noteShown;
    }));
    testing_support::spin(100);
    EXPECT_TRUE(Published(*store) == fresh());
}

// An action's rows are put into the published library on a worker; a library
// published meanwhile without them and not read from the catalogue (the
// library as it was, published again) does not lose them, nor bring back the
// rows that went: the result is what a fresh read gives.
TEST_F(ActionResultsTest, AnActionOvertakenByAnotherPublicationStillPublishesItsRows)
{
    struct Case {
        const char *name;
        std::function<void()> act;
        QString status;
        int added;
    };
    const Case cases[] = {
        {"import", [&] { store->importFiles(dropped(2)); }, QStringLiteral("Imported 2"), 2},
        {"trash", [&] { store->trash({at(1), at(2)}); }, QStringLiteral("Moved 2 to Trash"), -2},
        {"forget", [&] { store->forget({at(0)}); }, QStringLiteral("Removed 1 from the catalogue"), -1},
    };
    store->setFilter(Filter::all());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype count = store->shots().size();
        bool republished = false;
        const QMetaObject::Connection told = QObject::connect(store.get(), &Store::statusChanged, store.get(), [&] {
            if (!republished && store->status() == c.status) {
                republished = true;
                store->setShots(store->shots());
            }
        });
        c.act();
        const bool done = testing_support::waitFor([&] { return republished && store->shots().size() == count + c.added; });
        QObject::disconnect(told);
        ASSERT_TRUE(done);
        ASSERT_TRUE(testing_support::settleWrites(*store));
        testing_support::spin(100);
        EXPECT_TRUE(Published(*store) == fresh());
    }
}

TEST_F(ActionResultsTest, TrashingManyIsOneCommitTheOtherProcessSeesWhole)
{
    Database &db = store->database();
    QList<qint64> many;
    for (int n = 0; n < 150; ++n) {
        const QString name = QStringLiteral("many%1.png").arg(n);
        ASSERT_TRUE(testing_support::writeFile(QDir(folder).filePath(name), "x"));
        many.append(insert(db, folder, {.name = name, .date = noon - 60 - n}));
    }
    store->reload();
    QList<Shot> chosen;
    for (const Shot &shot : store->shots()) {
        if (many.contains(shot.id))
            chosen.append(shot);
    }
    const qsizetype total = store->shots().size();
    QSet<qsizetype> seen;
    ASSERT_TRUE(whileTheOtherProcessCounts([&] { store->trash(chosen); },
                                           [&] { return store->shots().size() == total - chosen.size(); }, &seen));
    EXPECT_EQ(store->status(), QStringLiteral("Moved 150 to Trash"));
    // Only the counts before and after: never a part of the rows gone.
    for (const qsizetype count : seen)
        EXPECT_TRUE(count == total || count == total - chosen.size()) << count;
}

// Select All then Move to Trash over a large selection: the records are not
// copied on the main thread, yet the same shots go, in one commit, and what
// is published is what a fresh read gives.
TEST_F(ActionResultsTest, TrashingTheWholeSelectionIsOneCommitAndMatchesAFreshRead)
{
    Database &db = store->database();
    for (int n = 0; n < 150; ++n) {
        const QString name = QStringLiteral("many%1.png").arg(n);
        ASSERT_TRUE(testing_support::writeFile(QDir(folder).filePath(name), "x"));
        insert(db, folder, {.name = name, .date = noon - 60 - n, .filed = n % 2 == 0});
    }
    store->reload();
    store->selectAll();
    QSet<qint64> shown;
    for (const Shot &shot : store->visible())
        shown.insert(shot.id);
    // Selected but not shown (the filter hides filed shots): it stays.
    qint64 hidden = 0;
    for (const Shot &shot : store->shots()) {
        if (!shown.contains(shot.id))
            hidden = shot.id;
    }
    ASSERT_NE(hidden, 0);
    QSet<qint64> selection = store->selection();
    selection.insert(hidden);
    store->setSelection(selection);
    ASSERT_GT(shown.size(), 64);
    const qsizetype total = store->shots().size();

    QSet<qsizetype> seen;
    ASSERT_TRUE(whileTheOtherProcessCounts([&] { store->trashSelection(); },
                                           [&] { return store->shots().size() == total - shown.size(); }, &seen));
    EXPECT_EQ(store->status(), QStringLiteral("Moved %1 to Trash").arg(shown.size()));
    for (const qsizetype count : seen)
        EXPECT_TRUE(count == total || count == total - shown.size()) << count;
    EXPECT_TRUE(store->shotWithID(hidden).has_value());
    EXPECT_TRUE(store->selection().isEmpty());
    testing_support::spin(100);
    EXPECT_TRUE(Published(*store) == fresh());
}

// Drops and imports catalogue regular files only, and never open anything else.
TEST_F(ActionResultsTest, DropsTakeRegularFilesOnly)
{
    const QString fifo = QDir(drops).filePath(QStringLiteral("x.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folderNamed = QDir(drops).filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folderNamed));
    ASSERT_TRUE(writeScreenshot(QDir(folderNamed).filePath(QStringLiteral("inside.png")), QSize(8, 8)));
    const QString linkToFifo = QDir(drops).filePath(QStringLiteral("link-to-pipe.png"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString linkToFile = QDir(drops).filePath(QStringLiteral("link-to-file.png"));
    ASSERT_TRUE(QFile::link(QDir(drops).filePath(QStringLiteral("drop0.png")), linkToFile));

    // Were the pipe opened, the import would hang: a writer comes after a
    // while to let a faulty import go on, so that it fails instead.
    std::atomic<bool> finished{false};
    std::thread rescue([&] {
        for (int i = 0; i < 300 && !finished; ++i)
            ::usleep(10000);
        if (!finished) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });

    struct Case {
        QString path;
        QString status;
        int added;
    };
    const Case cases[] = {
        {fifo, QStringLiteral("Nothing new to import (“x.png” is not a file)"), 0},
        {folderNamed, QStringLiteral("Nothing new to import (“folder.png” is not a file)"), 0},
        {linkToFifo, QStringLiteral("Nothing new to import (“link-to-pipe.png” is not a file)"), 0},
        {linkToFile, QStringLiteral("Imported 1"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const qsizetype count = store->database().allShots().size();
        store->setStatus({});
        store->importFiles({QUrl::fromLocalFile(c.path)});
        EXPECT_TRUE(testing_support::waitFor([&] { return !store->status().isEmpty(); }, 5000));
        EXPECT_EQ(store->status(), c.status);
        EXPECT_EQ(store->database().allShots().size(), count + c.added);
    }
    store->importFiles({QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(folderNamed), dropped(2).at(1)});
    EXPECT_TRUE(testing_support::waitFor(
        [&] { return store->status() == QStringLiteral("Imported 1 (“x.png” and 1 others are not files)"); }, 5000))
        << store->status().toStdString();
    finished = true;
    rescue.join();
}

// The other process scans the library's folder while this one files shots
// into it: it catalogues every image it finds there that it does not know,
// at once, as a scan does. It must never find a file whose row has not
// followed it yet.
TEST_F(ActionResultsTest, FilingWhileTheOtherProcessScans)
{
    Database &db = store->database();
    QList<qint64> ids;
    for (int n = 0; n < 40; ++n) {
        const QString name = QStringLiteral("inflight%1.png").arg(n);
        ASSERT_TRUE(testing_support::writeFile(QDir(folder).filePath(name), "x"));
        ids.append(insert(db, folder, {.name = name, .date = noon - 120 - n}));
    }
    store->settings().setRenameOnFile(false);
    store->reload();
    QList<Shot> chosen;
    for (const Shot &shot : store->shots()) {
        if (ids.contains(shot.id))
            chosen.append(shot);
    }
    const QString destination =
        QFileInfo(store->settings().libraryLocation(dateTimeOf(chosen.first().date), chosen.first().name)).absolutePath();
    ASSERT_TRUE(QDir().mkpath(destination));

    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(destination).constData(), IN_MOVED_TO | IN_CREATE), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> caught{0};
    std::thread scanner([&] {
        auto other = Database::open(cataloguePath);
        char buffer[8192];
        while (!stop) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0)
                    continue;
                const QString path = QDir(destination).filePath(QFile::decodeName(event->name));
                if (other->idOfPath(path))
                    continue;
                Shot shot;
                shot.path = path;
                shot.name = QFileInfo(path).fileName();
                shot.date = noon;
                shot.added = noon;
                shot.filed = true;
                const qint64 id = other->insert(shot);
                // The row found at the path after the insert is not the one
                // filed: the scan saw the file before its row had followed.
                if (id != 0 && !ids.contains(id))
                    ++caught;
            }
        }
    });
    store->file(chosen);
    const bool settled = testing_support::settleWrites(*store);
    stop = true;
    scanner.join();
    ::close(watch);

    ASSERT_TRUE(settled);
    EXPECT_EQ(caught, 0);
    EXPECT_EQ(store->status(), QStringLiteral("Filed 40 shots into the library"));
    const QList<Shot> rows = Database::open(cataloguePath)->allShots();
    int filedRows = 0;
    for (const Shot &row : rows) {
        if (!ids.contains(row.id))
            continue;
        EXPECT_TRUE(row.filed);
        EXPECT_EQ(QFileInfo(row.path).absolutePath(), destination);
        EXPECT_TRUE(QFileInfo::exists(row.path)) << row.path.toStdString();
        ++filedRows;
    }
    EXPECT_EQ(filedRows, 40);
    EXPECT_EQ(rows.size(), 9 + 40);
}
