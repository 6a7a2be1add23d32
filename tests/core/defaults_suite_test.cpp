/*
 * Tests a JSON-backed key/value store that several processes share through one file: values read
 * back as the kind they were written, the file is private to the user, other processes' writes
 * show up on synchronize, and writers running at the same time keep each other's keys. Tests that
 * need a real second process start this same test program again with a gtest filter that selects
 * one DefaultsSuiteChild test, passing the suite path, key prefix and count through the
 * environment. Another process holding the file's lock is imitated by a QLockFile on the path plus
 * ".lock". Warnings are caught by installing a Qt message handler, and the previous handler is
 * restored before the test checks them. Tests that hit the lock give the suite a short wait, such
 * as 50 ms, so they finish quickly.
 */
#include "core/defaults_suite.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/settings.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"

namespace {

// The child half of the two-process tests: this same test program started with
// a filter that selects DefaultsSuiteChild and the suite's path in the
// environment. It writes its keys one by one, each through a fresh write.
constexpr char kChildPathVar[] = "LUMBRIX_TEST_SUITE_PATH";
constexpr char kChildPrefixVar[] = "LUMBRIX_TEST_SUITE_PREFIX";
constexpr char kChildCountVar[] = "LUMBRIX_TEST_SUITE_COUNT";

// Returns a heap QProcess without waiting for it to start. The caller must hand it to finishChild,
// which waits for it and deletes it. The child's stderr is forwarded so that gtest failures inside
// the child show up in this run's output.
QProcess *startChild(const QString &suitePath, const QString &prefix, int count,
                     const QString &child = QStringLiteral("WriteKeys"))
{
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildPathVar, suitePath);
    env.insert(kChildPrefixVar, prefix);
    env.insert(kChildCountVar, QString::number(count));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=DefaultsSuiteChild.") + child});
    return process;
}

// True only if the child ends normally within 60 s with exit code 0, so a crash, a timeout or a
// failing child test each give false. The process is deleted in every case, so the pointer must
// not be used afterwards.
bool finishChild(QProcess *process)
{
    const bool ok = process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit
        && process->exitCode() == 0;
    delete process;
    return ok;
}

// Gives 0 when stat fails, for example when the file is missing. An inode that stays the same
// across a call means the file was not replaced by another file at that path.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Writes keys prefix0 to prefix(count-1) with values 0 to count-1, one setValue each, so every key
// is a separate locked write. A missing or non-numeric count reads as 0 from toInt, and then
// nothing is written.
TEST(DefaultsSuiteChild, WriteKeys)
{
    const QByteArray path = qgetenv(kChildPathVar);
    if (path.isEmpty())
        GTEST_SKIP() << "only runs as the child of a two-process test";
    const QString prefix = QString::fromUtf8(qgetenv(kChildPrefixVar));
    const int count = qgetenv(kChildCountVar).toInt();
    DefaultsSuite suite(QString::fromUtf8(path));
    for (int i = 0; i < count; ++i)
        suite.setValue(prefix + QString::number(i), i);
}

// As the application's own suite: kept until exit, and the process ends the
// moment its last value is handed over.
TEST(DefaultsSuiteChild, WriteInBackgroundAndExit)
{
    const QByteArray path = qgetenv(kChildPathVar);
    if (path.isEmpty())
        GTEST_SKIP() << "only runs as the child of a two-process test";
    const QString prefix = QString::fromUtf8(qgetenv(kChildPrefixVar));
    const int count = qgetenv(kChildCountVar).toInt();
    // A function-local static is destroyed during std::exit, so the suite's destructor still runs
    // at exit rather than when the test body ends.
    static std::unique_ptr<DefaultsSuite> suite;
    suite = std::make_unique<DefaultsSuite>(QString::fromUtf8(path));
    // Every call writes the same key, so only the last value, count-1, is expected to reach the
    // file. With count 50 that is 49, together with "/shots/49.png" under prefix plus "Path".
    for (int i = 0; i < count; ++i)
        suite->setValueInBackground(prefix, i);
    suite->setValueInBackground(prefix + QStringLiteral("Path"), QStringLiteral("/shots/%1.png").arg(count - 1));
    // Ends the process with status 0 before gtest reports, straight after the last value is handed
    // over.
    std::exit(0);
}

// Each row is written by one suite and read by a new suite after the writer is gone, and the type
// read back is compared. An int comes back as LongLong, a QStringList as a list of variants, and
// 190.0 stays a Double.
TEST(DefaultsSuiteTest, ValuesKeepTheirKinds)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/kinds.json");
    const QDateTime date(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::UTC);
    QVariantMap nested{{QStringLiteral("$date"), QStringLiteral("not a date")}};
    struct Row {
        const char *key;
        QVariant value;
        QMetaType::Type kind;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it checks that large
    // integers stay exact. The "$date" map checks that a map looking like a tagged value, but
    // holding no date, still reads back as a plain map.
    const Row rows[] = {
        {"bool", true, QMetaType::Bool},
        {"one", 1, QMetaType::LongLong},
        {"text", QStringLiteral("true"), QMetaType::QString},
        {"wholeDouble", 190.0, QMetaType::Double},
        {"double", 0.9, QMetaType::Double},
        {"big", Q_INT64_C(9007199254740993), QMetaType::LongLong},
        {"date", date, QMetaType::QDateTime},
        {"data", QByteArray("\x00\x01\xff", 3), QMetaType::QByteArray},
        {"list", QStringList{QStringLiteral("a"), QStringLiteral("b")}, QMetaType::QVariantList},
        {"map", QVariantMap{{QStringLiteral("n"), 2}}, QMetaType::QVariantMap},
        {"mapLikeATag", nested, QMetaType::QVariantMap},
    };
    {
        // Scoped so that the writer is destroyed before the reader opens the file.
        DefaultsSuite writer(path);
        for (const Row &row : rows)
            writer.setValue(QLatin1String(row.key), row.value);
    }
    DefaultsSuite reader(path);
    for (const Row &row : rows) {
        const QVariant read = reader.value(QLatin1String(row.key));
        EXPECT_EQ(read.typeId(), int(row.kind)) << row.key;
        // Lists and integers are compared through conversions, because the kind read back differs
        // from the QStringList or int that was written.
        if (row.kind == QMetaType::QVariantList)
            EXPECT_EQ(read.toStringList(), row.value.toStringList()) << row.key;
        else if (row.kind == QMetaType::LongLong)
            EXPECT_EQ(read.toLongLong(), row.value.toLongLong()) << row.key;
        else
            EXPECT_EQ(read, row.value) << row.key;
    }
    EXPECT_FALSE(reader.value(QStringLiteral("missing")).isValid());
}

// A bool, the number 1 and the text "true" must each keep their own kind. Each defaults_value
// accessor refuses a value of another kind instead of converting it: isNumber rejects the bool,
// asText rejects the bool and the number, asBool rejects the text.
TEST(DefaultsSuiteTest, BooleanOneAndTextTrueStayDistinct)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/kinds.json");
    {
        DefaultsSuite writer(path);
        writer.setValue(QStringLiteral("b"), true);
        writer.setValue(QStringLiteral("n"), 1);
        writer.setValue(QStringLiteral("t"), QStringLiteral("true"));
    }
    DefaultsSuite reader(path);
    const QVariant b = reader.value(QStringLiteral("b"));
    const QVariant n = reader.value(QStringLiteral("n"));
    const QVariant t = reader.value(QStringLiteral("t"));
    EXPECT_EQ(b.typeId(), QMetaType::Bool);
    EXPECT_TRUE(defaults_value::isNumber(n));
    EXPECT_FALSE(defaults_value::isNumber(b));
    EXPECT_EQ(t.typeId(), QMetaType::QString);
    EXPECT_FALSE(defaults_value::asText(b));
    EXPECT_FALSE(defaults_value::asText(n));
    EXPECT_FALSE(defaults_value::asBool(t));
    EXPECT_FALSE(defaults_value::asDouble(b));
    EXPECT_FALSE(defaults_value::asInteger(t));
}

// The expected table: asBool takes bools and the numbers 0 and 1, including 1.0, but gives nothing
// for 2 or 3.7. asDouble and asInteger take numbers, and asInteger cuts 3.7 down to 3. None of
// them takes the text "1", an invalid variant or a list.
TEST(DefaultsSuiteTest, ReadingAValueAsAKind)
{
    struct Row {
        const char *name;
        QVariant value;
        std::optional<bool> asBool;
        std::optional<double> asDouble;
        std::optional<qint64> asInteger;
    };
    const Row rows[] = {
        {"true", true, true, {}, {}},
        {"false", false, false, {}, {}},
        {"0", 0, false, 0.0, 0},
        {"1", 1, true, 1.0, 1},
        {"2", 2, {}, 2.0, 2},
        {"1.0", 1.0, true, 1.0, 1},
        {"3.7", 3.7, {}, 3.7, 3},
        {"text 1", QStringLiteral("1"), {}, {}, {}},
        {"missing", QVariant(), {}, {}, {}},
        {"list", QVariantList{1}, {}, {}, {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(defaults_value::asBool(row.value), row.asBool) << row.name;
        EXPECT_EQ(defaults_value::asDouble(row.value), row.asDouble) << row.name;
        EXPECT_EQ(defaults_value::asInteger(row.value), row.asInteger) << row.name;
    }
    // An empty list gives an empty string list rather than nothing. One non-text entry, like the
    // 3, rejects the whole list, and a lone string is not a list.
    EXPECT_EQ(defaults_value::asTextList(QVariantList{}), QStringList());
    EXPECT_EQ(defaults_value::asTextList(QVariantList{QStringLiteral("a")}), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(defaults_value::asTextList(QVariantList{QStringLiteral("a"), 3}));
    EXPECT_FALSE(defaults_value::asTextList(QStringLiteral("a")));
}

// Opening the suite creates no file; the first write does, with mode 0600 once the masked bits are
// read.
TEST(DefaultsSuiteTest, FileIsPrivateToTheUser)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/private.json");
    DefaultsSuite suite(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    suite.setValue(QStringLiteral("k"), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A suite keeps its own view of the values: the other suite's set and remove only show up after
// synchronize.
TEST(DefaultsSuiteTest, OtherWritesBecomeVisibleOnSynchronize)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/sync.json");
    DefaultsSuite mine(path);
    DefaultsSuite theirs(path);
    theirs.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(mine.contains(QStringLiteral("k")));
    mine.synchronize();
    EXPECT_EQ(mine.value(QStringLiteral("k")), QVariant(QStringLiteral("v")));
    theirs.remove(QStringLiteral("k"));
    mine.synchronize();
    EXPECT_FALSE(mine.contains(QStringLiteral("k")));
}

// The child writes theirs0 after mine has loaded its view. Mine's later set and remove must be
// merged with the file as it is then, so the other process's key survives. The expected list is in
// the order given.
TEST(DefaultsSuiteTest, AStaleProcessKeepsTheOtherProcessKey)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/two.json");
    DefaultsSuite mine(path);
    mine.setValue(QStringLiteral("mine0"), 0);
    // The child writes while this process still holds its older view.
    ASSERT_TRUE(finishChild(startChild(path, QStringLiteral("theirs"), 1)));
    mine.setValue(QStringLiteral("mine1"), 1);
    mine.remove(QStringLiteral("mine0"));

    DefaultsSuite fresh(path);
    EXPECT_EQ(fresh.keys(), (QStringList{QStringLiteral("mine1"), QStringLiteral("theirs0")}));
}

// Both children are started before either is waited on, so their 25 writes each overlap. Fifty
// keys with their own values must remain.
TEST(DefaultsSuiteTest, TwoProcessesWritingAtOnceKeepEveryKey)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/race.json");
    constexpr int perChild = 25;
    QProcess *a = startChild(path, QStringLiteral("a"), perChild);
    QProcess *b = startChild(path, QStringLiteral("b"), perChild);
    ASSERT_TRUE(finishChild(a));
    ASSERT_TRUE(finishChild(b));
    DefaultsSuite fresh(path);
    EXPECT_EQ(fresh.keys().size(), 2 * perChild);
    for (int i = 0; i < perChild; ++i) {
        EXPECT_EQ(fresh.value(QStringLiteral("a%1").arg(i)).toInt(), i);
        EXPECT_EQ(fresh.value(QStringLiteral("b%1").arg(i)).toInt(), i);
    }
}

// Synchronize on an unchanged file must leave the same inode at the path.
TEST(DefaultsSuiteTest, SynchronizingWritesNothing)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/quiet.json");
    DefaultsSuite suite(path);
    suite.setValue(QStringLiteral("k"), 1);
    const ino_t before = inodeOf(path);
    suite.synchronize();
    EXPECT_EQ(inodeOf(path), before);
}

// Content that cannot be parsed reads as no keys, and the next write replaces it with a readable
// file.
TEST(DefaultsSuiteTest, DamagedFileReadsEmptyAndIsReplacedByTheNextWrite)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/damaged.json");
    ASSERT_TRUE(testing_support::writeFile(path, "{ not json"));
    DefaultsSuite suite(path);
    EXPECT_TRUE(suite.keys().isEmpty());
    suite.setValue(QStringLiteral("k"), true);
    DefaultsSuite fresh(path);
    EXPECT_EQ(fresh.value(QStringLiteral("k")), QVariant(true));
}

namespace {

// Filled by recordWarning with the message of every message type. Tests clear it before installing
// the handler.
QStringList g_warnings;

void recordWarning(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_warnings.append(message);
}

// Gives "<missing>" for a file that cannot be opened, so the comparison fails instead of matching
// an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The file is cut off mid-JSON while both suites are open. Mine synchronizes twice and theirs
// once, yet only one copy is set aside for it, and mine's held values are written back, so theirs
// reads sources again. A new suite opening a file of three zero bytes sets that file aside too but
// has nothing to restore. That gives two files set aside and two warnings, each naming its copy.
TEST(DefaultsSuiteTest, AnUnreadableFileIsSetAsideOnceAndWhatThisProcessHoldsIsKept)
{
    testing_support::TempHome home;
    const QString folder = home.path("config/lumbrix");
    const QString path = folder + "/suite.json";
    const QStringList sources{QStringLiteral("/home/me/Shots")};
    DefaultsSuite mine(path);
    mine.setValue(QStringLiteral("sources"), sources);
    DefaultsSuite theirs(path);

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    ASSERT_TRUE(testing_support::writeFile(path, "{\"sources\": [\"/home/me/Sh"));
    mine.synchronize();
    mine.synchronize();
    theirs.synchronize();
    EXPECT_EQ(mine.value(QStringLiteral("sources")).toStringList(), sources);
    EXPECT_EQ(theirs.value(QStringLiteral("sources")).toStringList(), sources) << "the file holds them again";
    // A process that starts on a damaged file has nothing to put back.
    ASSERT_TRUE(testing_support::writeFile(path, QByteArray("\0\0\0", 3)));
    DefaultsSuite fresh(path);
    EXPECT_TRUE(fresh.keys().isEmpty());
    qInstallMessageHandler(previous);

    QStringList aside = QDir(folder).entryList({"suite-unreadable-*.json"}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 2) << aside.join(", ").toStdString();
    QList<QByteArray> kept{contentOf(folder + "/" + aside[0]), contentOf(folder + "/" + aside[1])};
    // Contents are sorted so the check does not depend on how the set-aside names order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QByteArray>{QByteArray("\0\0\0", 3), "{\"sources\": [\"/home/me/Sh"}));
    EXPECT_EQ(g_warnings.size(), 2) << g_warnings.join('\n').toStdString();
    for (const QString &line : g_warnings)
        EXPECT_TRUE(line.contains("suite-unreadable-")) << line.toStdString();
}

// A lock wait of 50 ms. Each of the three changes made while the lock is held fails to save and
// warns once, which gives the three warnings. They are held in memory, so a re-read neither undoes
// them nor shows them to another reader of the file. Once the lock is released, synchronize saves
// all three.
TEST(DefaultsSuiteTest, AWriteThatCannotTakeTheLockIsKeptUntilItIsSaved)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/locked.json");
    DefaultsSuite suite(path, 50);
    suite.setValue(QStringLiteral("a"), 1);
    Settings settings(suite);
    settings.setRunOCR(true);

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    auto otherProcess = std::make_unique<QLockFile>(path + ".lock");
    ASSERT_TRUE(otherProcess->tryLock(0));
    settings.setRunOCR(false);
    suite.setValue(QStringLiteral("b"), 2);
    suite.remove(QStringLiteral("a"));
    settings.refreshFromDisk();
    EXPECT_FALSE(settings.runOCR()) << "a re-read does not undo what is still unsaved";
    EXPECT_EQ(suite.value(QStringLiteral("b")), QVariant(qint64(2)));
    EXPECT_FALSE(suite.contains(QStringLiteral("a")));
    EXPECT_EQ(DefaultsSuite(path).value(QStringLiteral("a")), QVariant(qint64(1))) << "not on disk yet";
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings.size(), 3);

    otherProcess.reset();
    suite.synchronize();
    DefaultsSuite fresh(path);
    EXPECT_EQ(fresh.value(QStringLiteral("runOCR")), QVariant(false));
    EXPECT_EQ(fresh.value(QStringLiteral("b")), QVariant(qint64(2)));
    EXPECT_FALSE(fresh.contains(QStringLiteral("a")));
}

// The other process taking the lock again and again, briefly each time, must
// not keep a write out for the whole wait: the lock is free for a moment
// between the tries that a doubling pause would make. Here the other process
// lets go only once the write has looked at its lock more often than such a
// pause, doubling from a tenth of a second to seconds, would in the whole
// wait, and the write must have waited that long and taken it then.
TEST(DefaultsSuiteTest, AWriteTakesTheLockWhenItIsFreeForAMomentWithinTheWait)
{
    // A doubling pause capped at about five seconds looks 16 times in a minute.
    constexpr int kWaitMs = 60000;
    // More than the 16 looks of a doubling pause, so only a writer that tries more often can reach
    // this count before its wait runs out.
    constexpr int kLooks = 40;
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/busy.json");
    DefaultsSuite suite(path, kWaitMs);
    // The folder must exist so the thread can create the lock file before the suite has written
    // anything.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written once the write has ended, whichever way.
    int writeEnded[2];
    // The main thread writes one byte here once setValue returns, which wakes the thread's poll.
    // The thread then lets go of the lock even if it has not counted kLooks looks, so join cannot
    // hang.
    ASSERT_EQ(::pipe2(writeEnded, O_CLOEXEC), 0);
    // Tells the main thread whether the lock is held and watched. The write is attempted only if
    // it is.
    std::promise<bool> taken;
    std::atomic<int> looks = 0;
    // Stands in for the other process: it takes the lock with no wait, then counts how often the
    // lock file is opened and closed without being written.
    std::thread otherProcess([&] {
        QLockFile lock(path + ".lock");
        if (!lock.tryLock(0)) {
            taken.set_value(false);
            return;
        }
        // A write that finds the lock taken reads who holds it, to tell a lock left by a
        // process that died.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        const bool watching =
            watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(lock.fileName()).constData(), IN_CLOSE_NOWRITE) >= 0;
        taken.set_value(watching);
        // poll blocks with no timeout until an inotify event or the pipe's byte arrives. An
        // interrupted poll goes round the loop again, and any other poll error ends the watch.
        while (watching && looks < kLooks) {
            pollfd waits[] = {{watch, POLLIN, 0}, {writeEnded[0], POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR)
                break;
            if (waits[1].revents)
                break;
            alignas(inotify_event) char events[4096];
            const ssize_t length = ::read(watch, events, sizeof events);
            // Each event is a fixed header followed by len bytes of name, so the loop steps by
            // both, and each event counts as one look.
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                ++looks;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (watch >= 0)
            ::close(watch);
        // Reached only after kLooks looks or after the write ended, so the lock stays taken for as
        // long as the write would need to give up.
        lock.unlock();
    });
    const bool holding = taken.get_future().get();
    if (holding)
        suite.setValue(QStringLiteral("k"), 1);
    // Written whether or not the write ran, and before join, so that the thread always leaves its
    // loop.
    ASSERT_EQ(::write(writeEnded[1], "", 1), 1);
    otherProcess.join();
    ::close(writeEnded[0]);
    ::close(writeEnded[1]);
    ASSERT_TRUE(holding) << "the lock could not be taken and watched";
    // Reaching kLooks shows the write kept looking while the lock was held. The file check shows
    // it then took the lock and saved. value_or turns a missing file into an empty map, so the
    // check fails instead of crashing.
    EXPECT_GE(looks, kLooks) << "the write gave up while the lock was still held";
    EXPECT_EQ(DefaultsSuite::readFile(path).value_or(QVariantMap()).value(QStringLiteral("k")), QVariant(qint64(1)));
}

// An update that found the file locked is saved later; the entries the other
// process added in between must survive that save, whichever way it comes.
TEST(DefaultsSuiteTest, AnUpdateThatCannotTakeTheLockKeepsWhatTheOtherProcessAddedMeanwhile)
{
    // Builds an update function that adds entry to the current text list if it is not there yet. A
    // missing or non-list current value starts from an empty list.
    const auto adding = [](const QString &entry) {
        return [entry](const QVariant &current) {
            QStringList list = defaults_value::asTextList(current).value_or(QStringList());
            if (!list.contains(entry))
                list << entry;
            return QVariant(list);
        };
    };
    struct Case {
        const char *how;
        std::function<void(std::unique_ptr<DefaultsSuite> &)> save;
        QStringList expected;
    };
    // Each case saves the held update a different way. expected is sorted, and "updating the same
    // key" also applies "later" on top.
    const Case cases[] = {
        {"re-reading", [](auto &suite) { suite->synchronize(); }, {"a", "b", "mine"}},
        {"writing another key", [](auto &suite) { suite->setValue(QStringLiteral("other"), 1); }, {"a", "b", "mine"}},
        {"updating the same key", [&](auto &suite) { suite->update(QStringLiteral("list"), adding("later")); },
         {"a", "b", "later", "mine"}},
        {"waiting for writes", [](auto &suite) { suite->waitForWrites(); }, {"a", "b", "mine"}},
        {"background write", [](auto &suite) {
             suite->setValueInBackground(QStringLiteral("other"), 1);
             suite->waitForWrites();
         }, {"a", "b", "mine"}},
        {"quitting", [](auto &suite) { suite.reset(); }, {"a", "b", "mine"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        testing_support::TempHome home;
        const QString path = home.path("config/lumbrix/update.json");
        // A 50 ms lock wait makes the update under the held lock fail quickly.
        auto suite = std::make_unique<DefaultsSuite>(path, 50);
        suite->setValue(QStringLiteral("list"), QStringList{"a"});
        DefaultsSuite other(path, 50);

        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        auto lockHolder = std::make_unique<QLockFile>(path + ".lock");
        ASSERT_TRUE(lockHolder->tryLock(0));
        // While locked, update still returns the new value at once, computed from the view this
        // suite holds.
        EXPECT_EQ(suite->update(QStringLiteral("list"), adding("mine")), QVariant(QStringList{"a", "mine"}));
        qInstallMessageHandler(previous);
        lockHolder.reset();
        // After the lock is released the other suite adds "b", so the file holds a and b. Writing
        // back the held ["a","mine"] would lose b, and every expected list keeps it.
        other.update(QStringLiteral("list"), adding("b"));

        c.save(suite);
        const auto sorted = [](const QVariant &value) {
            QStringList list = defaults_value::asTextList(value).value_or(QStringList());
            list.sort();
            return list;
        };
        // Sorted so that only which entries are present matters, not their order.
        EXPECT_EQ(sorted(DefaultsSuite::readFile(path)->value(QStringLiteral("list"))), c.expected);
        // The "quitting" case has reset the suite, so only the file can be checked there.
        if (suite) {
            suite->synchronize();
            EXPECT_EQ(sorted(suite->value(QStringLiteral("list"))), c.expected) << "as this process reads it";
        }
    }
}

// Background writes must be readable in this process at once and must reach the file and the other
// suite after waitForWrites. For the counter, 300 writes leave 299. Writing an invalid QVariant
// after 5 leaves the key reading as invalid everywhere.
TEST(DefaultsSuiteTest, BackgroundWritesAreReadAtOnceAndReachTheFileAndTheOtherProcess)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/background.json");
    QVariantList counts;
    for (int i = 0; i < 300; ++i)
        counts.append(i);
    struct Row {
        const char *key;
        QVariantList written;
        QVariant last;
    };
    const Row rows[] = {
        {"lastCapturedID", {qint64(1), qint64(2), qint64(3)}, qint64(3)},
        {"lastCapturedPath", {QStringLiteral("/shots/a.png")}, QStringLiteral("/shots/a.png")},
        {"when", {QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC)},
         QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC)},
        {"removed", {qint64(5), QVariant()}, QVariant()},
        {"counter", counts, qint64(299)},
    };
    DefaultsSuite other(path);
    DefaultsSuite suite(path);
    for (const Row &row : rows) {
        for (const QVariant &value : row.written)
            suite.setValueInBackground(QLatin1String(row.key), value);
        EXPECT_EQ(suite.value(QLatin1String(row.key)), row.last) << row.key << " at once, in this process";
    }
    // The other process writes its own key meanwhile; neither undoes the other.
    other.setValue(QStringLiteral("theirs"), true);
    suite.waitForWrites();

    const std::optional<QVariantMap> file = DefaultsSuite::readFile(path);
    ASSERT_TRUE(file);
    other.synchronize();
    suite.synchronize();
    for (const Row &row : rows) {
        EXPECT_EQ(file->value(QLatin1String(row.key)), row.last) << row.key << " in the file";
        EXPECT_EQ(other.value(QLatin1String(row.key)), row.last) << row.key << " in the other process";
        EXPECT_EQ(suite.value(QLatin1String(row.key)), row.last) << row.key << " after re-reading";
    }
    EXPECT_EQ(file->value(QStringLiteral("theirs")), QVariant(true));
}

// A suite destroyed right after a background write must still save it. The child makes 50
// background writes and exits at once, and its last values, plus the earlier "scoped" key, must be
// in the file.
TEST(DefaultsSuiteTest, AQuitRightAfterABackgroundWriteLeavesTheLastValueInTheFile)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/quit.json");
    {
        DefaultsSuite suite(path);
        suite.setValueInBackground(QStringLiteral("scoped"), 7);
    }
    EXPECT_EQ(DefaultsSuite(path).value(QStringLiteral("scoped")), QVariant(qint64(7))) << "destroyed at once";

    ASSERT_TRUE(finishChild(startChild(path, QStringLiteral("exited"), 50, QStringLiteral("WriteInBackgroundAndExit"))));
    DefaultsSuite fresh(path);
    EXPECT_EQ(fresh.value(QStringLiteral("exited")), QVariant(qint64(49)));
    EXPECT_EQ(fresh.value(QStringLiteral("exitedPath")), QVariant(QStringLiteral("/shots/49.png")));
    EXPECT_EQ(fresh.value(QStringLiteral("scoped")), QVariant(qint64(7)));
}

// With the lock held, waitForWrites returns without saving, and the value stays 2 in memory even
// after synchronize. Once the lock is free, a second waitForWrites saves it.
TEST(DefaultsSuiteTest, ABackgroundWriteThatFindsTheFileLockedIsKeptUntilItIsSaved)
{
    testing_support::TempHome home;
    const QString path = home.path("config/lumbrix/locked-background.json");
    DefaultsSuite suite(path, 50);
    suite.setValue(QStringLiteral("k"), 1);

    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    auto otherProcess = std::make_unique<QLockFile>(path + ".lock");
    ASSERT_TRUE(otherProcess->tryLock(0));
    suite.setValueInBackground(QStringLiteral("k"), 2);
    suite.waitForWrites();
    suite.synchronize();
    EXPECT_EQ(suite.value(QStringLiteral("k")), QVariant(2)) << "a re-read does not undo what is still unsaved";
    EXPECT_EQ(DefaultsSuite::readFile(path)->value(QStringLiteral("k")), QVariant(qint64(1))) << "not on disk yet";
    qInstallMessageHandler(previous);

    otherProcess.reset();
    suite.waitForWrites();
    EXPECT_EQ(DefaultsSuite::readFile(path)->value(QStringLiteral("k")), QVariant(qint64(2)));
}
