// The recording tools sheet with a fake processor: times, slider ranges, the
// busy state and what a finished export tells the store.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "capture/recording_tools_view.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

// Replaces the recording processor: each field sets what one of its three calls returns. The gate
// holds every export until the test releases it, so the busy state can be seen in between.
struct FakeWork {
    // This is the length the duration call reports; resetting it makes the call fail with
    // lengthError.
    std::optional<double> length = 10.0;
    QString lengthError = QStringLiteral("The recording could not be read");
    // When empty, both exports fail with exportError; otherwise this is the path they report as
    // written.
    std::optional<QString> output;
    QString exportError = QStringLiteral("Could not create the GIF");
    // The semaphore starts at zero, so each export blocks in acquire until the test calls release
    // once for it.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    // Shared with the lambdas, so the test can read the frame rate the GIF export was handed from
    // the copies the view holds.
    std::shared_ptr<std::atomic<int>> fps = std::make_shared<std::atomic<int>>(0);

    // Copies each field into the lambdas instead of capturing this, so a test may change or
    // destroy the FakeWork while a view still holds its work. Only the gate and the rate stay
    // shared, through their pointers.
    RecordingWork work() const
    {
        RecordingWork work;
        const auto length = this->length;
        const auto lengthError = this->lengthError;
        // The error is filled only when the call fails; a successful read leaves it untouched.
        work.duration = [length, lengthError](const QString &, LumbrixError *error) {
            if (!length)
                *error = {"FFmpeg", 1, lengthError};
            return length;
        };
        const auto output = this->output;
        const auto exportError = this->exportError;
        const auto gate = this->gate;
        const auto fps = this->fps;
        // Stores the rate before blocking, so the rate is recorded even while the export waits on
        // the gate.
        work.gif = [=](const QString &, double, double, int rate, bool, LumbrixError *error, const std::atomic<bool> *) {
            fps->store(rate);
            gate->acquire();
            if (!output)
                *error = {"Lumbrix.Recording", 1, exportError};
            return output;
        };
        work.trimmedCopy = [=](const QString &, double, double, bool, LumbrixError *error, const std::atomic<bool> *) {
            gate->acquire();
            if (!output)
                *error = {"Lumbrix.Recording", 1, exportError};
            return output;
        };
        return work;
    }
};

// Finds a button by its visible text, returning the first match or null.
QPushButton *button(QWidget &view, const QString &title)
{
    for (QPushButton *candidate : view.findChildren<QPushButton *>())
        if (candidate->text() == title)
            return candidate;
    return nullptr;
}

// Sliders are told apart by their accessible name, since they carry no text.
QSlider *namedSlider(QWidget &view, const QString &name)
{
    for (QSlider *candidate : view.findChildren<QSlider *>())
        if (candidate->accessibleName() == name)
            return candidate;
    return nullptr;
}

} // namespace

class RecordingToolsTest : public ActionsTest {
protected:
    std::unique_ptr<Store> store = makeActionStore();
    QString recording = home.path("Shots/Screen Recording.mov");

    // Returns only after durationLoaded has fired, so tests see the length the fake reported. A
    // timeout is recorded as a failure, but the view is still returned.
    std::unique_ptr<RecordingToolsView> open(const FakeWork &fake)
    {
        auto view = std::make_unique<RecordingToolsView>(*store, recording, nullptr, fake.work());
        bool loaded = false;
        QObject::connect(view.get(), &RecordingToolsView::durationLoaded, [&] { loaded = true; });
        EXPECT_TRUE(waitFor([&] { return loaded; }));
        return view;
    }
};

// A recording whose length cannot be read cannot be exported either: the
// sheet says so and offers no export, rather than a length of 0:01 and two
// buttons that each fail.
TEST_F(RecordingToolsTest, AnUnreadableRecordingSaysSoAndOffersNoExport)
{
    // Writes a fixed short byte string under the given name, so the real processor gets a file
    // with a movie extension whose content it cannot read.
    const auto junk = [this](const QString &name) {
        const QString path = home.path("Shots/" + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A few bytes that are no movie, the same at every run.
        file.write(QByteArray::fromHex("9c1e52f70b3a66d48e21c5a90f7b3d1266e0a84f"));
        return path;
    };
    // A fake whose duration call fails, with its own message as the expected cause.
    FakeWork failing;
    failing.length.reset();
    struct Case {
        const char *what;
        QString recording;
        RecordingWork work;
        QString cause; // empty: whatever the processor says
    };
    const Case cases[] = {
        {"a failing reader", recording, failing.work(), failing.lengthError},
        {"random bytes named .mov", junk("Broken.mov"), RecordingWork::processor(), {}},
        {"random bytes named .mp4", junk("Broken.mp4"), RecordingWork::processor(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly rather than through open, since each case brings its own path and
        // processor.
        auto view = std::make_unique<RecordingToolsView>(*store, c.recording, nullptr, c.work);
        bool loaded = false;
        QObject::connect(view.get(), &RecordingToolsView::durationLoaded, [&] { loaded = true; });
        ASSERT_TRUE(waitFor([&] { return loaded; }));
        view->show();
        EXPECT_TRUE(view->unreadable());
        // The note holds exactly two lines: a fixed sentence and the cause. For the real
        // processor, the cause is only checked to be non-empty.
        const QStringList lines = view->note().split('\n');
        ASSERT_EQ(lines.size(), 2) << view->note().toStdString();
        EXPECT_EQ(lines[0], "This recording cannot be read, so it cannot be trimmed or exported.");
        if (!c.cause.isEmpty())
            EXPECT_EQ(lines[1], c.cause);
        else
            EXPECT_FALSE(lines[1].isEmpty());
        // No length is shown, and nothing can be chosen or exported.
        EXPECT_EQ(view->duration(), 1.0);
        EXPECT_EQ(view->end(), 1.0);
        // Labels with a colon and at most five characters are the start and end clock texts, and
        // both show the dash placeholder instead of 0:00.
        QStringList times;
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->text().contains(':') && label->text().size() <= 5)
                times << label->text();
        EXPECT_EQ(times, QStringList({"\u2013:\u2013\u2013", "\u2013:\u2013\u2013"}));
        EXPECT_FALSE(button(*view, "Export GIF")->isEnabled());
        EXPECT_FALSE(button(*view, "Save Trimmed Copy")->isEnabled());
        EXPECT_FALSE(namedSlider(*view, "Start")->isEnabled());
        EXPECT_FALSE(namedSlider(*view, "End")->isEnabled());
        EXPECT_TRUE(button(*view, "Show Original")->isEnabled());
        EXPECT_TRUE(button(*view, "Cancel")->isEnabled());
        // Return, or a call from outside, starts nothing.
        QTest::keyClick(view.get(), Qt::Key_Return);
        view->run(true);
        // The note still begins with the unreadable sentence, so neither attempt replaced it with
        // a progress text.
        EXPECT_FALSE(view->busy());
        EXPECT_TRUE(view->note().startsWith(lines[0]));
    }
}

TEST_F(RecordingToolsTest, SliderRangesKeepATenthOfASecondBetweenStartAndEnd)
{
    // A 0.1 s recording leaves the end no room to move: its range is 0.1 to 0.1.
    FakeWork fake;
    fake.length = 0.1;
    auto shortest = open(fake);
    EXPECT_EQ(shortest->startRange(), std::make_pair(0.0, 0.01));
    EXPECT_EQ(shortest->endRange(), std::make_pair(0.1, 0.1));

    fake.length = 10.0;
    auto view = open(fake);
    EXPECT_EQ(view->end(), 10.0);
    // A start of 9.95 puts the top of the end range a tenth after it, at 10.05, past the 10 s
    // length.
    view->setStart(9.95);
    EXPECT_DOUBLE_EQ(view->endRange().first, 10.0);
    EXPECT_DOUBLE_EQ(view->endRange().second, 10.05);

    // A narrower range moves the slider, but never the sheet's own start.
    view->setStart(5.0);
    // Setting the end to 2.0 lowers the start slider's maximum below the start of 5.0, yet start()
    // still reads 5.0.
    view->setEnd(2.0);
    EXPECT_EQ(view->start(), 5.0);
    // The first slider child is taken to be the start slider.
    auto *startSlider = view->findChildren<QSlider *>().at(0);
    EXPECT_EQ(startSlider->maximum(), 1900);
}

TEST_F(RecordingToolsTest, BusyWhileExportingThenTheStoreKnowsTheResult)
{
    FakeWork fake;
    fake.output = home.path("Shots/Screen Recording.gif");
    // Set beforehand, so the check after the export shows that a GIF leaves it as it was.
    store->setLastRecordingURL(QUrl::fromLocalFile(recording));
    auto view = open(fake);
    // The fake stores the rate it is handed, and the rate is checked once the export returns.
    view->setFps(15);
    view->show();
    // The outer optional records whether exportFinished has fired; the inner one holds the written
    // path, or nothing on failure.
    std::optional<std::optional<QString>> finished;
    QObject::connect(view.get(), &RecordingToolsView::exportFinished,
                     [&](std::optional<QString> written) { finished = written; });

    // The fake is now blocked on the gate, so the busy state can be inspected.
    button(*view, "Export GIF")->click();
    EXPECT_TRUE(view->busy());
    EXPECT_EQ(view->note(), "Creating GIF\u2026");
    EXPECT_FALSE(button(*view, "Export GIF")->isEnabled());
    EXPECT_FALSE(button(*view, "Save Trimmed Copy")->isEnabled());
    EXPECT_TRUE(button(*view, "Show Original")->isEnabled());
    EXPECT_TRUE(button(*view, "Cancel")->isEnabled());
    // A second press while busy starts nothing.
    view->run(false);

    fake.gate->release();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, fake.output);
    EXPECT_EQ(fake.fps->load(), 15);
    // A GIF is no recording to trim again: the movie stays the last one.
    EXPECT_EQ(store->lastRecordingURL(), QUrl::fromLocalFile(recording));
    EXPECT_EQ(store->status(), "Saved Screen Recording.gif");
    // The written file is revealed once, and the sheet then closes as accepted.
    EXPECT_EQ(workspace->revealed, QStringList{*fake.output});
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Accepted);
}

// Edit Last Recording opens the sheet on the last recording: after a GIF it
// must still be a movie the sheet can read, while a trimmed copy takes over.
TEST_F(RecordingToolsTest, ATrimmedCopyBecomesTheLastRecordingAndAGifLeavesTheMovie)
{
    struct Case {
        const char *what;
        bool gif;
        QString output;
        QString lastAfter;
    };
    // Each case names the file it writes and the file that should be the last recording
    // afterwards.
    const QList<Case> cases = {
        {"GIF", true, home.path("Shots/Screen Recording.gif"), recording},
        {"trimmed copy", false, home.path("Shots/Screen Recording.trimmed.mov"),
         home.path("Shots/Screen Recording.trimmed.mov")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset each round, since the trimmed-copy case replaces it.
        store->setLastRecordingURL(QUrl::fromLocalFile(recording));
        workspace->revealed.clear();
        FakeWork fake;
        fake.output = c.output;
        auto view = open(fake);
        std::optional<std::optional<QString>> finished;
        QObject::connect(view.get(), &RecordingToolsView::exportFinished,
                         [&](std::optional<QString> written) { finished = written; });
        // Called directly, without showing the sheet, with the case's choice of GIF or trimmed
        // copy.
        view->run(c.gif);
        fake.gate->release();
        ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
        EXPECT_EQ(store->lastRecordingURL(), QUrl::fromLocalFile(c.lastAfter));
        // The file just written is the one shown, whichever stays the last recording.
        EXPECT_EQ(workspace->revealed, QStringList{c.output});
        EXPECT_EQ(store->status(), "Saved " + QFileInfo(c.output).fileName());
    }
}

TEST_F(RecordingToolsTest, FailedExportShowsTheErrorAndEnablesTheButtonsAgain)
{
    // The output is left empty, so the trimmed copy fails with exportError.
    FakeWork fake;
    auto view = open(fake);
    view->show();
    std::optional<std::optional<QString>> finished;
    QObject::connect(view.get(), &RecordingToolsView::exportFinished,
                     [&](std::optional<QString> written) { finished = written; });
    button(*view, "Save Trimmed Copy")->click();
    EXPECT_EQ(view->note(), "Exporting recording\u2026");
    fake.gate->release();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_FALSE(finished->has_value());
    // On failure, the note carries the processor's message, the buttons come back and the sheet
    // stays open. The last recording was never set here and stays unset.
    EXPECT_EQ(view->note(), fake.exportError);
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(button(*view, "Export GIF")->isEnabled());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(store->lastRecordingURL());
}

TEST_F(RecordingToolsTest, AnExportFinishingAfterTheSheetClosedStillReachesTheStore)
{
    FakeWork fake;
    fake.output = home.path("Shots/Screen Recording.trimmed.mov");
    auto view = open(fake);
    // The sheet is destroyed while the fake still blocks and is released only afterwards, yet the
    // store must still learn of the trimmed copy.
    view->run(false);
    view.reset();
    fake.gate->release();
    // Waits on the store itself, since no view is left to send a signal.
    ASSERT_TRUE(waitFor([&] { return store->lastRecordingURL().has_value(); }));
    EXPECT_EQ(store->status(), "Saved Screen Recording.trimmed.mov");
}

TEST_F(RecordingToolsTest, LayoutHoldsForLongRecordingsAndLongErrors)
{
    // Over ten minutes the end reads "12:34" beside a start of "0:02": both
    // sliders must still begin at the same place. A failure text that wraps
    // must make the sheet taller, not squeeze the boxes above it.
    FakeWork fake;
    // 754.3 s reads 12:34 at the end, and the long message below wraps in the note.
    fake.length = 754.3;
    fake.exportError = QStringLiteral("Could not write into \u201c/home/someone/Pictures/Screenshots/Recordings/"
                                      "2026/December/Screen Recordings\u201d: Permission denied");
    auto view = open(fake);
    view->setStart(2.0);
    view->show();
    QCoreApplication::processEvents();
    const auto slider = [&](const QString &name) { return namedSlider(*view, name); };
    ASSERT_TRUE(slider("Start") && slider("End"));
    // Both sliders begin at the same x in the sheet's coordinates, however wide their time labels
    // are.
    EXPECT_EQ(slider("Start")->mapTo(view.get(), QPoint()).x(), slider("End")->mapTo(view.get(), QPoint()).x());

    // The first group box is taken to be the trim box; its height is measured before the failure
    // and compared after it.
    QGroupBox *trim = view->findChildren<QGroupBox *>().value(0);
    ASSERT_TRUE(trim);
    const int trimHeight = trim->height();
    std::optional<std::optional<QString>> finished;
    QObject::connect(view.get(), &RecordingToolsView::exportFinished,
                     [&](std::optional<QString> written) { finished = written; });
    view->run(true);
    fake.gate->release();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->note(), fake.exportError);
    EXPECT_EQ(trim->height(), trimHeight);
    // The sheet must be at least as tall as its layout asks for at its width, so the wrapped error
    // is not squeezed.
    EXPECT_GE(view->height(), view->heightForWidth(view->width()));
}

TEST_F(RecordingToolsTest, TrimSlidersStepATenthOfASecondAndPageBySeconds)
{
    FakeWork fake;
    auto view = open(fake);
    view->show();
    const auto slider = [&](const QString &name) { return namedSlider(*view, name); };
    ASSERT_TRUE(slider("Start") && slider("End"));
    // The steps run in order, each starting where the last one ended. Arrow keys move a slider by
    // 0.1 s and page keys by 1 s; PageUp raises the start and PageDown lowers the end.
    struct Case {
        const char *slider;
        Qt::Key key;
        double start;
        double end;
    };
    // One after another on a 10 s recording.
    const Case cases[] = {
        {"Start", Qt::Key_Right, 0.1, 10.0}, {"Start", Qt::Key_PageUp, 1.1, 10.0},
        {"Start", Qt::Key_Left, 1.0, 10.0},  {"End", Qt::Key_Left, 1.0, 9.9},
        {"End", Qt::Key_PageDown, 1.0, 8.9}, {"End", Qt::Key_Right, 1.0, 9.0},
    };
    for (const Case &step : cases) {
        QTest::keyClick(slider(QString::fromLatin1(step.slider)), step.key);
        EXPECT_NEAR(view->start(), step.start, 1e-9) << step.slider << " " << step.key;
        EXPECT_NEAR(view->end(), step.end, 1e-9) << step.slider << " " << step.key;
    }
}

TEST_F(RecordingToolsTest, QuittingCancelsARunningExport)
{
    // The export runs until it is cancelled; quitting the event loop must
    // cancel it rather than leave the process waiting for it.
    FakeWork fake;
    // Held by shared pointer, since the lambda that writes it lives on in the view's work.
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    RecordingWork work = fake.work();
    work.trimmedCopy = [sawCancel](const QString &, double, double, bool, LumbrixError *error,
                                   const std::atomic<bool> *cancelled) -> std::optional<QString> {
        // Polls the cancel flag every 10 ms for up to 3000 rounds, about 30 s, so an export that
        // is never cancelled ends with the flag false and the test failing rather than hanging.
        for (int i = 0; i < 3000 && !(cancelled && cancelled->load()); ++i)
            QThread::msleep(10);
        sawCancel->store(cancelled && cancelled->load());
        *error = {"FFmpeg", 1, "The export was cancelled"};
        return std::nullopt;
    };
    auto view = std::make_unique<RecordingToolsView>(*store, recording, nullptr, work);
    std::optional<std::optional<QString>> finished;
    QObject::connect(view.get(), &RecordingToolsView::exportFinished,
                     [&](std::optional<QString> written) { finished = written; });
    view->run(false);
    // Quits the event loop as soon as it runs, so exec returns at once while the export still
    // waits. Quitting is expected to set the cancel flag.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // exportFinished is still expected after the loop has quit, reporting no file.
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_TRUE(sawCancel->load());
    EXPECT_FALSE(finished->has_value());
    EXPECT_FALSE(store->lastRecordingURL());
}
