// The capture run against a fake screenshot tool: a script that logs its
// arguments and then writes a fixture, nothing, or records until interrupted.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTextStream>

#include "core/app_identity.h"
#include "core/capture_options.h"
#include "store_actions_fixture.h"

using namespace store_testing;

namespace {

class FixedFront : public FrontmostTracking {
public:
    AppAttribution *app;
    AppAttribution appForCaptureAt(TimeStamp) override { return *app; }
};

class ShelfLog : public ShelfService {
public:
    QList<Shot> shown;
    // The published library's size as each shot came to the shelf.
    QList<qsizetype> librarySizes;
    void show(Store &store, const Shot &shot) override
    {
        shown.append(shot);
        librarySizes.append(store.shots().size());
    }
    void hide() override {}
};

class CountingWindows : public ApplicationWindows {
public:
    int hidden = 0;
    int shown = 0;
    // How many shots the shelf had shown when the windows came back.
    const ShelfLog *shelf = nullptr;
    qsizetype shelvesWhenShown = -1;
    void hide() override { ++hidden; }
    void unhide() override
    {
        ++shown;
        if (shelf)
            shelvesWhenShown = shelf->shown.size();
    }
};

// What the fake tool does once it has logged its arguments. Like the real
// one, it reports the file it wrote on standard output.
enum class Outcome {
    writeAndExit,
    writeAndFail,
    writeAndCrash,
    nothing,
    fail,
    crash,
    recordUntilInterrupted,
    // The name was taken meanwhile: the capture goes to the next free one.
    writeBesideATakenName,
    // Writes the file but never says so.
    writeSilently,
    // Says it wrote a file outside the folder it was given.
    reportElsewhere,
    // Fails at once with a reason on standard error.
    failWithReason,
};

} // namespace

class CaptureTest : public ActionsTest {
protected:
    QString toolDir = home.path("tool");
    QString fixture = home.path("tool/fixture.png");
    QString argsLog = home.path("tool/args");
    QString inbox = home.path("Inbox");
    AppAttribution front{QStringLiteral("Text Editor"), QStringLiteral("org.example.editor")};
    std::shared_ptr<CountingWindows> windows = std::make_shared<CountingWindows>();
    std::shared_ptr<ShelfLog> shelfLog = std::make_shared<ShelfLog>();
    std::unique_ptr<Store> store;

    void SetUp() override
    {
        QDir().mkpath(toolDir);
        ASSERT_TRUE(writeScreenshot(fixture, QSize(320, 200)));
        setOutcome(Outcome::writeAndExit);
        store = makeCaptureStore();
        store->settings().setLibraryRoot(home.library());
        store->settings().setSources({inbox});
    }

    Analysers analysers;

    std::unique_ptr<Store> makeCaptureStore()
    {
        StoreDependencies deps = actionDependencies();
        deps.analysers = analysers;
        deps.shelf = shelfLog;
        deps.applicationWindows = windows;
        windows->shelf = shelfLog.get();
        deps.captureTool = QDir(toolDir).filePath("fake-screencapture");
        deps.makeTracker = [this] {
            auto tracker = std::make_unique<FixedFront>();
            tracker->app = &front;
            return tracker;
        };
        return std::make_unique<Store>(deps);
    }

    void setOutcome(Outcome outcome)
    {
        QString tail;
        switch (outcome) {
        case Outcome::writeAndExit: tail = "cp \"$FIXTURE\" \"$out\"\nprintf '%s\\n' \"$out\"\nexit 0\n"; break;
        case Outcome::writeBesideATakenName:
            tail = "echo foreign > \"$out\"\nsecond=\"${out%.*} 2.${out##*.}\"\n"
                   "cp \"$FIXTURE\" \"$second\"\nprintf '%s\\n' \"$second\"\nexit 0\n";
            break;
        case Outcome::writeSilently: tail = "cp \"$FIXTURE\" \"$out\"\nexit 0\n"; break;
        case Outcome::reportElsewhere:
            tail = "cp \"$FIXTURE\" \"$out\"\nprintf '%s\\n' \"$FIXTURE\"\nexit 0\n";
            break;
        case Outcome::failWithReason:
            tail = "echo 'lumbrix-screencapture: cannot start ffmpeg: No such file or directory' >&2\nexit 1\n";
            break;
        case Outcome::writeAndFail: tail = "cp \"$FIXTURE\" \"$out\"\nexit 3\n"; break;
        case Outcome::writeAndCrash: tail = "cp \"$FIXTURE\" \"$out\"\nkill -KILL $$\n"; break;
        case Outcome::nothing: tail = "exit 0\n"; break;
        case Outcome::fail: tail = "exit 1\n"; break;
        case Outcome::crash: tail = "kill -KILL $$\n"; break;
        case Outcome::recordUntilInterrupted:
            tail = "while :; do sleep 0.05; done\n";
            break;
        }
        const QString path = QDir(toolDir).filePath("fake-screencapture");
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A recording finishes its movie on an interrupt.
        const QString trap = outcome == Outcome::recordUntilInterrupted
            ? "trap 'cp \"$FIXTURE\" \"$out\"; printf \"%s\\n\" \"$out\"; exit 0' INT\n" : "";
        // The output path is known before the run is logged: a test that
        // interrupts the recording once it sees the run must find it set.
        QTextStream(&script) << "#!/bin/bash\n"
                             << trap << "FIXTURE='" << fixture << "'\n"
                             << "for out; do :; done\n"
                             << "printf '%s\\n' \"$@\" >> '" << argsLog << "'\n"
                             << "printf -- '--\\n' >> '" << argsLog << "'\n"
                             << tail;
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The argument vectors of every run so far.
    QList<QStringList> runs() const
    {
        QFile file(argsLog);
        QList<QStringList> result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        QStringList current;
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (line == "--") {
                result.append(current);
                current.clear();
            } else {
                current.append(line);
            }
        }
        return result;
    }

    // One capture, to its end: the tool's exit, and the shot it catalogued
    // published and selected.
    void captureAndWait(CaptureMode mode, bool dismissPanel = false)
    {
        SignalCount published(store.get(), &Store::shotsChanged);
        store->capture(mode, dismissPanel);
        ASSERT_TRUE(store->captureBusy());
        ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
        if (store->status().startsWith(QStringLiteral("Captured")) && !capture_mode::isRecording(mode)) {
            ASSERT_TRUE(settleUntil([&] {
                return published.count() > 0 && store->selection() == QSet<qint64>{*store->lastCapturedID()};
            }));
        }
    }
};

// 2025-03-14 12:00:00 in the tests' UTC.
static const QString noonName = QStringLiteral("Screenshot 2025-03-14 at 12.00.00");

TEST_F(CaptureTest, EveryModeAndDestinationGivesTheToolItsExactArgumentVector)
{
    struct Case {
        CaptureMode mode;
        CaptureDestination destination;
        QStringList flags;
        QString file;
    };
    const QString library = home.library();
    const QList<Case> cases = {
        {CaptureMode::area, CaptureDestination::inbox, {"-i", "-s"}, inbox + "/" + noonName + ".png"},
        {CaptureMode::window, CaptureDestination::inbox, {"-i", "-w"}, inbox + "/" + noonName + " 2.png"},
        {CaptureMode::screen, CaptureDestination::library, {"-m"}, library + "/2025/2025-03/" + noonName + ".png"},
        {CaptureMode::recordArea, CaptureDestination::inbox, {"-v", "-i", "-Jvideo"},
         inbox + "/Recording 2025-03-14 at 12.00.00.mov"},
        {CaptureMode::recordScreen, CaptureDestination::library, {"-v", "-m"},
         library + "/Recordings/Recording 2025-03-14 at 12.00.00.mov"},
    };
    setOutcome(Outcome::writeAndExit);
    for (const Case &c : cases) {
        store->settings().setCaptureDestination(c.destination);
        captureAndWait(c.mode);
        ASSERT_FALSE(runs().isEmpty());
        const QStringList expected = c.flags + QStringList{"-d", c.file};
        EXPECT_EQ(runs().constLast(), expected) << capture_mode::rawValue(c.mode).toStdString();
        EXPECT_TRUE(QFileInfo(c.file).isFile()) << c.file.toStdString();
    }
}

TEST_F(CaptureTest, FolderRulesOnTheInjectedClock)
{
    // No watched folder: the system screenshot folder.
    store->settings().setSources({});
    captureAndWait(CaptureMode::screen);
    EXPECT_EQ(QFileInfo(runs().constLast().constLast()).path(), Settings::systemScreenshotFolder());
    // That folder is the whole run's, not this test's: a later test's scan would catalogue it.
    QFile::remove(runs().constLast().constLast());

    // A day later, a library screenshot lands in the dated folder and is filed; a second one
    // within the same second takes " 2".
    env.now = noon + 86400 * 30;
    store->settings().setCaptureDestination(CaptureDestination::library);
    captureAndWait(CaptureMode::window);
    captureAndWait(CaptureMode::window);
    const QString folder = home.library() + "/2025/2025-04/";
    EXPECT_EQ(runs().at(1).constLast(), folder + "Screenshot 2025-04-13 at 12.00.00.png");
    EXPECT_EQ(runs().at(2).constLast(), folder + "Screenshot 2025-04-13 at 12.00.00 2.png");
    ASSERT_TRUE(store->lastCapturedShot());
    EXPECT_TRUE(store->lastCapturedShot()->filed);

    // A folder that cannot be made: no tool run, busy cleared, the reason in the status.
    ASSERT_TRUE(testing_support::writeFile(home.path("NotAFolder"), "x"));
    store->settings().setCaptureDestination(CaptureDestination::inbox);
    store->settings().setSources({home.path("NotAFolder")});
    const qsizetype before = runs().size();
    store->capture(CaptureMode::area, true);
    ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
    EXPECT_EQ(runs().size(), before);
    EXPECT_TRUE(store->status().startsWith("Capture failed: ")) << store->status().toStdString();
    EXPECT_EQ(windows->hidden, 1);
    EXPECT_EQ(windows->shown, 1);
}

TEST_F(CaptureTest, ExitMatrix)
{
    struct Case {
        Outcome outcome;
        bool catalogued;
        QString status;
    };
    // Only what the tool reports with a success is catalogued: a file at the
    // path asked for may be another program's.
    const QList<Case> cases = {
        {Outcome::writeAndExit, true, "Captured from Text Editor"},
        {Outcome::writeAndFail, false, "Capture failed; check screen recording permission"},
        {Outcome::writeAndCrash, false, "Capture failed: the screenshot tool stopped unexpectedly"},
        {Outcome::nothing, false, "Capture cancelled"},
        {Outcome::writeSilently, false, "Capture cancelled"},
        {Outcome::reportElsewhere, false, "Capture cancelled"},
        {Outcome::fail, false, "Capture failed; check screen recording permission"},
        {Outcome::failWithReason, false, "Capture failed: cannot start ffmpeg: No such file or directory"},
        {Outcome::crash, false, "Capture failed: the screenshot tool stopped unexpectedly"},
    };
    for (const Case &c : cases) {
        setOutcome(c.outcome);
        const qsizetype before = store->shots().size();
        shelfLog->shown.clear();
        store->setStatus({});
        captureAndWait(CaptureMode::area, true);
        EXPECT_EQ(store->status(), c.status) << int(c.outcome);
        EXPECT_FALSE(store->recording());
        EXPECT_EQ(store->shots().size(), before + (c.catalogued ? 1 : 0));
        EXPECT_EQ(shelfLog->shown.size(), c.catalogued ? 1 : 0);
        // The shot is on the shelf before the windows come back.
        EXPECT_EQ(windows->shelvesWhenShown, shelfLog->shown.size());
        if (c.catalogued) {
            const Shot &shot = store->shots().constFirst();
            EXPECT_EQ(store->selection(), QSet<qint64>{shot.id});
            EXPECT_EQ(store->lastCapturedID(), shot.id);
            EXPECT_EQ(suite->value("lastCapturedID").toLongLong(), shot.id);
            EXPECT_EQ(shot.appName, "Text Editor");
            EXPECT_TRUE(shot.appAttributionTrusted);
            EXPECT_EQ(QSize(shot.width, shot.height), QSize(320, 200));
        }
    }
    // Every run hid the windows and showed them again.
    EXPECT_EQ(windows->hidden, cases.size());
    EXPECT_EQ(windows->shown, cases.size());
}

TEST_F(CaptureTest, TheShelfDoesNotWaitForTheLibraryAndTheRowJoinsItWithoutAReload)
{
    for (int n = 0; n < 3; ++n)
        add(*store, QStringLiteral("older%1.png").arg(n), 0, inbox);
    store->setFilter(Filter::all());
    store->sections();
    const qsizetype before = store->shots().size();
    captureAndWait(CaptureMode::screen);
    ASSERT_EQ(shelfLog->shown.size(), 1);
    // The shelf had the shot before the library was built again with it.
    EXPECT_EQ(shelfLog->librarySizes.constFirst(), before);
    ASSERT_EQ(store->shots().size(), before + 1);
    const Shot &shot = store->shots().constFirst();
    EXPECT_EQ(shot.id, shelfLog->shown.constFirst().id);
    EXPECT_EQ(store->ordered().constFirst().id, shot.id);
    // The capture's text is read first of all; that reaches the library too.
    ASSERT_TRUE(settleUntil([&] { return store->ocrRemaining() == 0 && store->shots().constFirst().ocrDone; }));
    // Everything derived from the library is as a full read leaves it.
    const QList<Shot> published = store->shots();
    const QList<ContentGroupCount> groups = store->contentGroups();
    const Store::SmartCounts counts = store->smartCounts();
    store->reload();
    EXPECT_EQ(published, store->shots());
    EXPECT_EQ(groups, store->contentGroups());
    EXPECT_EQ(counts, store->smartCounts());
}

TEST_F(CaptureTest, ACaptureMovedToTheNextFreeNameIsTheOneCatalogued)
{
    setOutcome(Outcome::writeBesideATakenName);
    captureAndWait(CaptureMode::area);
    const QString asked = inbox + "/" + noonName + ".png";
    ASSERT_EQ(runs().constLast().constLast(), asked);
    ASSERT_EQ(store->shots().size(), 1);
    const Shot &shot = store->shots().constFirst();
    EXPECT_EQ(shot.path, inbox + "/" + noonName + " 2.png");
    EXPECT_EQ(QSize(shot.width, shot.height), QSize(320, 200));
    EXPECT_EQ(store->lastCapturedShot()->path, shot.path);
    EXPECT_EQ(store->status(), "Captured from Text Editor");

    // A recording likewise: the last recording is the movie the tool wrote, not the other file.
    store->settings().setCaptureDestination(CaptureDestination::library);
    captureAndWait(CaptureMode::recordScreen);
    const QString movie = home.library() + "/Recordings/Recording 2025-03-14 at 12.00.00 2.mov";
    EXPECT_EQ(store->lastRecordingURL(), QUrl::fromLocalFile(movie));
    EXPECT_EQ(suite->value("lastRecordingPath").toString(), movie);
    EXPECT_EQ(store->status(), "Recording saved to Recordings");
}

TEST_F(CaptureTest, ARecordingThatCannotStartLeavesTheBusyStateWithTheReason)
{
    setOutcome(Outcome::failWithReason);
    store->settings().setCaptureDestination(CaptureDestination::library);
    for (const CaptureMode mode : {CaptureMode::recordScreen, CaptureMode::recordArea}) {
        captureAndWait(mode);
        EXPECT_FALSE(store->recording());
        EXPECT_EQ(store->status(), "Capture failed: cannot start ffmpeg: No such file or directory");
        EXPECT_FALSE(store->lastRecordingURL());
    }
    // And the next capture works.
    setOutcome(Outcome::writeAndExit);
    captureAndWait(CaptureMode::screen);
    EXPECT_EQ(store->shots().size(), 1);
}

TEST_F(CaptureTest, ANewCaptureIsReadBeforeATextBacklog)
{
    // A backlog of older shots waits for text recognition; every reading
    // holds its reader until the test lets it go.
    QMutex mutex;
    QStringList started;
    QSemaphore gate;
    analysers.recognizeText = [&](const QString &path) -> std::optional<QString> {
        {
            QMutexLocker lock(&mutex);
            started.append(QFileInfo(path).fileName());
        }
        gate.acquire();
        return QString();
    };
    const auto startedCount = [&] {
        QMutexLocker lock(&mutex);
        return started.size();
    };
    for (int i = 0; i < 60; ++i) {
        Shot old;
        old.name = QStringLiteral("Old %1.png").arg(i);
        old.path = QDir(folder).filePath(old.name);
        old.date = noon - i;
        old.added = noon;
        ASSERT_TRUE(testing_support::writeFile(old.path, "x"));
        ASSERT_NE(store->database().insert(old), 0);
    }
    store.reset();
    store = makeCaptureStore();
    store->startOCR();
    // Every reader busy with the backlog.
    const int readers = Store::textReaders();
    ASSERT_TRUE(settleUntil([&] { return startedCount() == readers; }));

    store->capture(CaptureMode::area, false);
    ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
    ASSERT_EQ(store->status(), "Captured from Text Editor");
    EXPECT_EQ(startedCount(), readers);

    // The first reader to come free takes the capture, not the backlog.
    const QString captured = noonName + ".png";
    gate.release(1);
    ASSERT_TRUE(settleUntil([&] { return startedCount() > readers; }));
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(started.at(readers), captured) << started.join(", ").toStdString();
    }

    // And it is read only once, the backlog read after it.
    gate.release(1000);
    ASSERT_TRUE(settleUntil([&] { return startedCount() >= 20; }));
    // The recogniser refers to this test's locals: no reading may outlive them.
    store.reset();
    QThreadPool::globalInstance()->waitForDone();
    QMutexLocker lock(&mutex);
    EXPECT_EQ(started.count(captured), 1) << started.join(", ").toStdString();
}

TEST_F(CaptureTest, ToolThatCannotStartIsReportedAndFreesTheStore)
{
    QFile::remove(QDir(toolDir).filePath("fake-screencapture"));
    store->capture(CaptureMode::screen, false);
    ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
    EXPECT_TRUE(store->status().startsWith("Capture failed: ")) << store->status().toStdString();
    EXPECT_TRUE(store->shots().isEmpty());
}

TEST_F(CaptureTest, RequestsWhileBusyAreIgnored)
{
    store->settings().setCaptureDelay(3);
    store->capture(CaptureMode::area, false);
    store->capture(CaptureMode::screen, false);
    store->capture(CaptureMode::recordScreen, true);
    EXPECT_EQ(windows->hidden, 0);
    ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(runs().constFirst().mid(0, 2), (QStringList{"-i", "-s"}));
}

TEST_F(CaptureTest, OwnApplicationInFrontIsNotCredited)
{
    for (const QString &id : {app_identity::bundleIdentifier(), app_identity::bundleIdentifier() + ".menubar"}) {
        front = {QStringLiteral("Lumbrix"), id};
        captureAndWait(CaptureMode::screen);
        EXPECT_EQ(store->status(), "Captured");
        EXPECT_EQ(store->shots().constFirst().appName, "");
        EXPECT_FALSE(store->shots().constFirst().appAttributionTrusted);
    }
}

TEST_F(CaptureTest, ShotAScanCataloguedFirstIsReplacedNotDuplicated)
{
    // The scan wins the race: the file is catalogued (unattributed) while the tool still runs.
    const QString path = inbox + "/" + noonName + ".png";
    QDir().mkpath(inbox);
    ASSERT_TRUE(QFile::copy(fixture, path));
    add(*store, QFileInfo(path).fileName(), -1, inbox);
    ASSERT_EQ(store->shots().size(), 1);
    const qint64 scanned = store->shots().constFirst().id;
    // Gone again for a moment, so that the capture chooses the same name.
    QFile::remove(path);

    setOutcome(Outcome::writeAndExit);
    captureAndWait(CaptureMode::area);
    ASSERT_EQ(runs().constLast().constLast(), path);
    ASSERT_EQ(store->shots().size(), 1);
    EXPECT_EQ(store->shots().constFirst().id, scanned);
    EXPECT_EQ(store->shots().constFirst().appName, "Text Editor");
    settle();
    ASSERT_TRUE(settleUntil([&] { return store->database().shot(scanned).has_value(); }));
    EXPECT_EQ(store->database().shot(scanned)->appName, "Text Editor");
    EXPECT_EQ(store->shots().size(), 1);
}

TEST_F(CaptureTest, StoppedRecordingSetsTheLastRecordingAndItsStatus)
{
    store->stopRecording(); // nothing runs: nothing happens
    setOutcome(Outcome::recordUntilInterrupted);
    store->settings().setCaptureDestination(CaptureDestination::library);
    store->capture(CaptureMode::recordScreen, false);
    ASSERT_TRUE(settleUntil([&] { return store->recording() && runs().size() == 1; }));
    EXPECT_TRUE(store->captureBusy());
    EXPECT_EQ(store->status(), "Recording — use Stop Recording in the tray when done");
    store->capture(CaptureMode::screen, false); // busy: ignored
    store->stopRecording();
    ASSERT_TRUE(settleUntil([&] { return !store->captureBusy(); }));
    EXPECT_FALSE(store->recording());
    const QString path = home.library() + "/Recordings/Recording 2025-03-14 at 12.00.00.mov";
    EXPECT_EQ(store->lastRecordingURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(suite->value("lastRecordingPath").toString(), path);
    EXPECT_EQ(store->status(), "Recording saved to Recordings");
    EXPECT_TRUE(store->shots().isEmpty()); // recordings are not catalogued
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(CaptureTest, QuitInterruptsARunningRecordingAndKeepsItsFile)
{
    setOutcome(Outcome::recordUntilInterrupted);
    store->capture(CaptureMode::recordArea, false);
    ASSERT_TRUE(settleUntil([&] { return store->recording() && runs().size() == 1; }));
    store.reset();
    const QString path = inbox + "/Recording 2025-03-14 at 12.00.00.mov";
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(suite->value("lastRecordingPath").toString(), path);
}

TEST_F(CaptureTest, UndoActsOnlyWhileTheRememberedIdStillNamesTheCapturedFile)
{
    captureAndWait(CaptureMode::screen);
    const Shot captured = *store->lastCapturedShot();

    // The row goes and SQLite hands its id to an unrelated shot.
    store->database().remove(captured.id, false);
    ASSERT_TRUE(writeScreenshot(folder + "/Other.png"));
    Shot other;
    other.id = captured.id;
    other.path = folder + "/Other.png";
    other.name = "Other.png";
    ASSERT_EQ(store->database().insert(other), captured.id);
    store->reload();
    EXPECT_FALSE(store->lastCapturedShot());
    store->undoLastCapture();
    settle();
    EXPECT_TRUE(QFileInfo(other.path).isFile());
    EXPECT_EQ(store->lastCapturedID(), captured.id); // the id stays for those who read it

    // The real thing: the key goes before the file does.
    captureAndWait(CaptureMode::screen);
    const Shot again = *store->lastCapturedShot();
    store->undoLastCapture();
    EXPECT_FALSE(store->lastCapturedID());
    EXPECT_FALSE(suite->contains("lastCapturedID"));
    EXPECT_FALSE(suite->contains("lastCapturedPath"));
    suite->waitForWrites();
    const std::optional<QVariantMap> file = DefaultsSuite::readFile(suite->filePath());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->contains("lastCapturedID"));
    EXPECT_FALSE(file->contains("lastCapturedPath"));
    ASSERT_TRUE(settleUntil([&] { return !QFileInfo(again.path).exists(); }));
    EXPECT_TRUE(QFileInfo(other.path).isFile());
}
