// The screenshot tool itself, on a private Xvfb with openbox, driven with
// xdotool: what it writes for each kind of capture and what it leaves alone.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/shot_file.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"

#include <signal.h>

namespace {

// The built binary under test; the build supplies the directory as a macro.
const QString tool = QStringLiteral(LUMBRIX_BINARY_DIR "/src/lumbrix-screencapture");
// Matches the -screen geometry that SetUp gives Xvfb, so full-screen captures must have this size.
const QSize screenSize(1920, 1080);

// Each test gets its own Xvfb and openbox, so window and grab state never carries over from one
// test to the next.
class ScreenCaptureProgram : public ::testing::Test {
protected:
    // The output folder; leftovers() lists it, hidden files included.
    QTemporaryDir dir;
    QProcess xvfb, windowManager;
    // Starts as this process's environment; SetUp points it at the private display, and every
    // child process is started with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // Skips the test when any of the three programs is missing, instead of failing it.
    void SetUp() override
    {
        for (const char *program : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed";
        }
        // Xvfb tells the display it chose on the descriptor named.
        xvfb.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        // The display number arrives on standard output, because -displayfd 1 names that
        // descriptor.
        ASSERT_TRUE(xvfb.waitForStarted());
        ASSERT_TRUE(testing_support::waitFor([&] { return xvfb.canReadLine(); }, 20000));
        // For example, a line reading 99 gives the display ":99".
        const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
        environment.insert("DISPLAY", display);
        // Dropping WAYLAND_DISPLAY and forcing the xcb platform makes the tool connect to the
        // private X server, even when the session itself runs Wayland.
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        windowManager.setProcessEnvironment(environment);
        // openbox gets the same environment, so it manages the private display and not the user's.
        windowManager.start("openbox", {});
        ASSERT_TRUE(windowManager.waitForStarted());
        // Windows mapped while openbox is still starting may stay unmapped in their frames.
        ASSERT_TRUE(testing_support::waitFor([&] {
            // A fresh xprop is started on each poll; "window id" appears in its output only once a
            // window manager has set the root property.
            QProcess property;
            property.setProcessEnvironment(environment);
            property.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            property.waitForFinished(5000);
            return QString::fromUtf8(property.readAllStandardOutput()).contains("window id");
        }, 20000)) << "openbox: " << windowManager.state() << " " << windowManager.readAllStandardError().toStdString();
    }

    // The window manager is stopped before the X server it is connected to; each process gets 5
    // seconds after terminate.
    void TearDown() override
    {
        for (QProcess *process : {&windowManager, &xvfb}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Starts the tool without waiting for it to finish, so the test can drive its overlay while it
    // runs; standard error goes to the test log.
    void startTool(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(tool, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The exit status; `output` receives what the tool wrote on standard output.
    int runTool(const QStringList &arguments, const QProcessEnvironment *own = nullptr, QString *output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(own ? *own : environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(tool, arguments);
        // A timeout after 60 seconds and a crash both return -1, which no passing test expects.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }

    // A failed xdotool call fails the test, and the message shows its arguments.
    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start("xdotool", arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
    }

    // Waits until the picker's overlay is on the screen and holds the input.
    void waitForOverlay()
    {
        // Polls until a visible window with the overlay's title exists; search exits non-zero
        // while none matches.
        ASSERT_TRUE(testing_support::waitFor([&] {
            QProcess search;
            search.setProcessEnvironment(environment);
            search.start("xdotool", {"search", "--onlyvisible", "--name", "Lumbrix Capture"});
            search.waitForFinished(5000);
            return search.exitCode() == 0;
        }, 20000));
        testing_support::spin(300); // the grabs follow the mapping
    }

    // Files in the output folder, hidden temporary ones included.
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

// A full-screen capture prints its path as one line, writes a PNG of 1920x1080 marked "display",
// and leaves no temporary file beside it.
TEST_F(ScreenCaptureProgram, MainScreenIsAMarkedPngOfTheScreensSize)
{
    QString written;
    // Passing &written captures standard output for the check below.
    ASSERT_EQ(runTool({"-m", "-d", path("screen.png")}, nullptr, &written), 0);
    EXPECT_EQ(written, path("screen.png") + "\n");
    QImageReader reader(path("screen.png"));
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), screenSize);
    EXPECT_EQ(shot_file::captureType(path("screen.png")), "display");
    // leftovers() includes hidden files, so a temporary file left behind would fail this check.
    EXPECT_EQ(leftovers(), QStringList{"screen.png"});
}

// An empty file holds the requested name; the capture must go beside it rather than over it.
TEST_F(ScreenCaptureProgram, ATakenNameIsNeverWrittenOverAndTheCaptureTakesTheNextFreeOne)
{
    // Opening with WriteOnly creates a zero-length file.
    ASSERT_TRUE(QFile(path("taken.png")).open(QIODevice::WriteOnly));
    QString written;
    EXPECT_EQ(runTool({"-m", "-d", path("taken.png")}, nullptr, &written), 0);
    // Size 0 shows the existing file was not replaced by the capture.
    EXPECT_EQ(QFileInfo(path("taken.png")).size(), 0);
    // Where it went is the one line on standard output.
    EXPECT_EQ(written, path("taken 2.png") + "\n");
    EXPECT_EQ(QImageReader(path("taken 2.png")).size(), screenSize);
    // Exactly the two files are present: the untouched original and the new capture.
    EXPECT_EQ(leftovers(), (QStringList{"taken 2.png", "taken.png"}));
}

// A recording whose output folder does not exist must exit on its own, with a failure status.
TEST_F(ScreenCaptureProgram, ARecordingThatCannotStartEndsAtOnceWithAFailure)
{
    // A folder that does not exist: the movie's file cannot be made.
    QProcess process;
    process.setProcessEnvironment(environment);
    // Separate channels keep standard error readable here, so the test can check that an error
    // message was printed.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(tool, {"-v", "-m", "-d", path("missing/recording.mov")});
    // The limit is 15 seconds; a tool still running past it counts as hung.
    const bool ended = process.waitForFinished(15000);
    // A tool that hangs is killed, so it does not outlive the test's X server.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the tool still ran after " << timer.elapsed() << " ms";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    // Some message on standard error is required; its wording is not checked.
    EXPECT_FALSE(process.readAllStandardError().isEmpty());
    // Neither the movie nor a temporary part file may be left behind.
    EXPECT_TRUE(leftovers().isEmpty());
}

// Dragging from (100,120) to (400,320) selects 300x200 pixels; the middle move makes the drag look
// like a real pointer.
TEST_F(ScreenCaptureProgram, ADraggedAreaIsThatRectangle)
{
    QProcess process;
    startTool(process, {"-i", "-s", "-d", path("area.png")});
    waitForOverlay();
    // All steps go through one xdotool run, so the button stays held between the moves.
    xdotool({"mousemove", "100", "120", "mousedown", "1", "mousemove", "250", "200", "mousemove", "400", "320",
             "mouseup", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    // 400 minus 100 is 300 wide, and 320 minus 120 is 200 high.
    EXPECT_EQ(QImageReader(path("area.png")).size(), QSize(300, 200));
    EXPECT_EQ(shot_file::captureType(path("area.png")), "selection");
}

// Escape in the picker ends the tool normally with status 0 and writes nothing.
TEST_F(ScreenCaptureProgram, EscapeCancelsWithoutAFile)
{
    QProcess process;
    startTool(process, {"-i", "-s", "-d", path("cancelled.png")});
    waitForOverlay();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Cancelling counts as success, not as an error.
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// A full-screen recording stopped with SIGINT still produces a 1920x1080 movie of plausible length
// at the requested path.
TEST_F(ScreenCaptureProgram, AnInterruptedRecordingIsAMovieOfTheScreen)
{
    QProcess process;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The recording writes into a hidden file named .recording.part-* in the output folder until
    // it is finished.
    startTool(process, {"-v", "-m", "-d", path("recording.mov")});
    // An interrupt before ffmpeg wrote anything leaves no movie (rightly): on
    // a loaded machine it can take seconds to start, so wait for its first bytes.
    const auto recordingStarted = [&] {
        // Only a non-empty part file shows the recorder has begun writing.
        const QFileInfoList parts = QDir(dir.path()).entryInfoList({".recording.part-*"}, QDir::Files | QDir::Hidden);
        return !parts.isEmpty() && parts.first().size() > 0;
    };
    // The wait allows up to 30 seconds for a slow recorder start.
    ASSERT_TRUE(testing_support::waitFor(recordingStarted, 30000));
    // Records about 3 more seconds after the first bytes appear.
    testing_support::spin(3000);
    // Taken just before the interrupt, this is an upper bound on the length of the recording.
    const double recordedAtMost = sinceStart.elapsed() / 1000.0;
    ::kill(pid_t(process.processId()), SIGINT);
    // After SIGINT the tool finishes the movie and exits with 0, as for a user's stop.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    // Standard output names the final path, not the temporary one.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), path("recording.mov") + "\n");
    ASSERT_TRUE(QFileInfo(path("recording.mov")).isFile());
    EXPECT_EQ(shot_file::captureType(path("recording.mov")), "display");

    QProcess probe;
    // ffprobe reports the first video stream's width and height and the container's duration, one
    // key=value per line.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height:format=duration", "-of", "default=noprint_wrappers=1",
                            path("recording.mov")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains("width=1920")) << out.toStdString();
    EXPECT_TRUE(out.contains("height=1080")) << out.toStdString();
    // Takes the text after the first "duration=" up to the end of its line, for example "3.4" from
    // "duration=3.4".
    const double duration = out.section("duration=", 1).section('\n', 0, 0).toDouble();
    // At least the three seconds after its first bytes, at most the time since the tool started.
    EXPECT_GE(duration, 2.25);
    // Both bounds allow 0.75 seconds of slack: the lower one is 3 seconds minus 0.75, giving 2.25.
    EXPECT_LE(duration, recordedAtMost + 0.75);
}

// With no X display and a Wayland socket name set, the tool fails and writes nothing.
TEST_F(ScreenCaptureProgram, WithoutADisplayNothingIsWrittenAndTheStatusIsAFailure)
{
    QProcessEnvironment none = environment;
    none.remove("DISPLAY");
    // WAYLAND_DISPLAY is given a name, so the tool finds no X server to use.
    none.insert("WAYLAND_DISPLAY", "wayland-0");
    // Both a screenshot and a recording are tried, each expected to fail.
    for (const QString &flags : {QStringLiteral("-m"), QStringLiteral("-v")}) {
        EXPECT_NE(runTool({flags, "-d", path("none.png")}, &none), 0) << flags.toStdString();
        // Nothing may be left behind after either failure, not even a hidden part file.
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// An xmessage window of 400x300 is placed at (500,400); clicking inside it must capture the window
// with openbox's frame around it.
TEST_F(ScreenCaptureProgram, AClickedWindowIsTakenWithItsFrame)
{
    QProcess message;
    message.setProcessEnvironment(environment);
    message.setProcessChannelMode(QProcess::ForwardedChannels);
    // ForwardedChannels sends xmessage's output to the test log.
    message.start("xmessage", {"-geometry", "400x300+500+400", "Pick me"});
    ASSERT_TRUE(message.waitForStarted());
    QRect frame;
    // Polls until openbox has put the window in a mapped frame, and records that frame's geometry
    // in screen coordinates.
    const bool mapped = testing_support::waitFor([&] {
        // The frame openbox put around the window: the top-level child of the root.
        QProcess tree;
        tree.setProcessEnvironment(environment);
        tree.start("xwininfo", {"-root", "-children"});
        tree.waitForFinished(5000);
        for (const QString &line : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
            // e.g.   0x400007 (has no name): ()  410x323+495+377  +495+377
            const QRegularExpressionMatch m = QRegularExpression(R"((\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+)").match(line);
            // Skips named windows and any width outside 400 to 999. A frame is at least as wide as
            // the 400-pixel window, and this bound leaves out full-screen windows such as one of
            // 1920.
            if (!m.hasMatch() || !line.contains("(has no name)") || m.captured(1).toInt() < 400
                || m.captured(1).toInt() >= 1000)
                continue;
            // Only a frame the window manager has mapped can be picked.
            QProcess info;
            info.setProcessEnvironment(environment);
            // The first word of the line is the window id, for example 0x400007.
            info.start("xwininfo", {"-id", line.trimmed().section(' ', 0, 0)});
            info.waitForFinished(5000);
            // A match overwrites frame, so the last viewable candidate in the list is the one
            // used.
            if (QString::fromUtf8(info.readAllStandardOutput()).contains("IsViewable"))
                frame = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                              m.captured(2).toInt());
        }
        // frame stays invalid, and the poll goes on, until a viewable frame has been found.
        return frame.isValid();
    }, 20000);
    // Seen only on a heavily loaded machine: openbox leaves the frame unmapped.
    if (!mapped)
        GTEST_SKIP() << "the window manager did not map the test window";

    QProcess process;
    startTool(process, {"-i", "-w", "-d", path("window.png")});
    waitForOverlay();
    // (700,550) lies inside the xmessage window, which spans 500 to 900 horizontally and 400 to
    // 700 vertically.
    xdotool({"mousemove", "700", "550", "click", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    // The image must have the frame's size, such as 410x323, not the bare 400x300 window.
    EXPECT_EQ(QImageReader(path("window.png")).size(), frame.size());
    EXPECT_EQ(shot_file::captureType(path("window.png")), "window");
    // The window is stopped before TearDown stops the display it runs on.
    message.kill();
    message.waitForFinished();
}
