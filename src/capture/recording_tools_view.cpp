/*
 * Builds the recording-tools dialog and drives its two background jobs. The constructor lays out
 * the trim sliders, the silence box and the GIF rate slider, then loadDuration reads the length
 * off the main thread; until it answers, the sheet assumes a 1 s recording. Each setter stores one
 * member and calls refresh, which rebuilds slider ranges, labels, note and button states from the
 * members with signals blocked. run copies the settings and runs the chosen RecordingWork job on
 * the global thread pool. It then hands the outcome to the store and, if the dialog still exists,
 * to finish.
 */
#include "capture/recording_tools_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "capture/elided_label.h"
#include "capture/recording_processor.h"
#include "capture/recording_time.h"
#include "capture/scaled_font.h"
#include "store/main_thread_task.h"
#include "store/store.h"

namespace {

// The sliders count in milliseconds; the sheet keeps the seconds. An arrow
// key moves a tenth of a second, Page Up and Page Down a second.
constexpr double kSliderScale = 1000.0;
constexpr int kSliderStep = 100;
constexpr int kSliderPage = 1000;
// The shortest trim the sliders allow, 0.1 s, the same as the processor's 60-tick minimumDuration.
constexpr double kMinimumGap = 0.1;

int sliderValue(double seconds)
{
    // Rounds to the nearest millisecond: 12.3456 s gives 12346.
    return int(std::lround(seconds * kSliderScale));
}

double sliderSeconds(int value)
{
    return value / kSliderScale;
}

QLabel *monospacedLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// A trimmed copy is the composition exported under trimmedMovieName, so it lands beside the
// recording as "<name>.trimmed.mov" or the next free name.
RecordingWork RecordingWork::processor()
{
    RecordingWork work;
    work.duration = [](const QString &recording, LumbrixError *error) {
        return recording_processor::duration(recording, error);
    };
    work.trimmedCopy = [](const QString &recording, double start, double end, bool removeSilence,
                          LumbrixError *error, const std::atomic<bool> *cancelled) -> std::optional<QString> {
        const auto kept = recording_processor::composition(recording, start, end, removeSilence, error, cancelled);
        if (!kept)
            return std::nullopt;
        return recording_processor::exportMovie(*kept, recording_processor::trimmedMovieName(recording), error,
                                                cancelled);
    };
    work.gif = [](const QString &recording, double start, double end, int fps, bool removeSilence,
                  LumbrixError *error, const std::atomic<bool> *cancelled) {
        return recording_processor::gif(recording, start, end, fps, removeSilence, error, cancelled);
    };
    return work;
}

// The store is held through a QPointer, so the buttons and run see null once the store has been
// destroyed.
RecordingToolsView::RecordingToolsView(Store &store, QString recording, QWidget *parent, RecordingWork work)
    : QDialog(parent)
    , m_store(&store)
    , m_recording(std::move(recording))
    , m_work(std::move(work))
{
    setWindowTitle(QStringLiteral("Recording Tools"));
    setFixedWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto *title = new QLabel(QStringLiteral("Recording Tools"), this);
    title->setFont(scaledFont(font(), 1.15, QFont::Bold));
    layout->addWidget(title);
    auto *name = new ElidedLabel(Qt::ElideMiddle, this);
    name->setFullText(QFileInfo(m_recording).fileName());
    name->setFont(scaledFont(font(), 0.85));
    name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(name);

    auto *trim = new QGroupBox(QStringLiteral("Trim"), this);
    m_trimBox = trim;
    auto *trimLayout = new QVBoxLayout(trim);
    trimLayout->setContentsMargins(8, 8, 8, 8);
    trimLayout->setSpacing(10);
    // Captures the local box and layout by reference and is used only while constructing.
    const auto sliderRow = [&](QLabel *&text, QSlider *&slider) {
        auto *row = new QHBoxLayout;
        text = monospacedLabel(trim);
        slider = new QSlider(Qt::Horizontal, trim);
        slider->setSingleStep(kSliderStep);
        slider->setPageStep(kSliderPage);
        row->addWidget(text);
        row->addWidget(slider, 1);
        trimLayout->addLayout(row);
    };
    sliderRow(m_startText, m_startSlider);
    sliderRow(m_endText, m_endSlider);
    m_startSlider->setAccessibleName(QStringLiteral("Start"));
    m_endSlider->setAccessibleName(QStringLiteral("End"));
    m_silence = new QCheckBox(QStringLiteral("Remove silent sections"), trim);
    trimLayout->addWidget(m_silence);
    layout->addWidget(trim);

    auto *gifBox = new QGroupBox(QStringLiteral("Animated GIF"), this);
    m_gifBox = gifBox;
    auto *gifLayout = new QHBoxLayout(gifBox);
    gifLayout->setContentsMargins(8, 8, 8, 8);
    gifLayout->addWidget(new QLabel(QStringLiteral("Frames per second"), gifBox));
    m_fpsSlider = new QSlider(Qt::Horizontal, gifBox);
    // The GIF rate is limited to 4–15 fps here and again in setFps.
    m_fpsSlider->setRange(4, 15);
    m_fpsSlider->setSingleStep(1);
    m_fpsSlider->setPageStep(1);
    m_fpsSlider->setValue(m_fps);
    gifLayout->addWidget(m_fpsSlider, 1);
    m_fpsText = monospacedLabel(gifBox);
    gifLayout->addWidget(m_fpsText);
    layout->addWidget(gifBox);

    m_noteLabel = new QLabel(this);
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setFont(scaledFont(font(), 0.85));
    m_noteLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_noteLabel);

    auto *buttons = new QHBoxLayout;
    auto *original = new QPushButton(QStringLiteral("Show Original"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_gifButton = new QPushButton(QStringLiteral("Export GIF"), this);
    m_saveButton = new QPushButton(QStringLiteral("Save Trimmed Copy"), this);
    // Only Save is a default button, so Enter saves a trimmed copy and never presses the others.
    for (QPushButton *button : {original, cancel, m_gifButton})
        button->setAutoDefault(false);
    m_saveButton->setDefault(true);
    buttons->addWidget(original);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_gifButton);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    connect(original, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->revealFile(m_recording);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_gifButton, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { run(false); });
    // The sliders report milliseconds, and their handlers convert back to seconds before storing.
    connect(m_startSlider, &QSlider::valueChanged, this, [this](int value) { setStart(sliderSeconds(value)); });
    connect(m_endSlider, &QSlider::valueChanged, this, [this](int value) { setEnd(sliderSeconds(value)); });
    connect(m_silence, &QCheckBox::toggled, this, &RecordingToolsView::setRemoveSilence);
    connect(m_fpsSlider, &QSlider::valueChanged, this, &RecordingToolsView::setFps);

    // The first refresh shows the 1 s placeholder until loadDuration answers.
    refresh();
    loadDuration();
}

QString RecordingToolsView::time(double seconds)
{
    return recording_time::clockText(seconds);
}

std::pair<double, double> RecordingToolsView::startRange() const
{
    // The start may reach 0.1 s before the end, and the upper bound is at least 0.01 s; with an
    // end of 10 s the range is 0–9.9 s.
    return {0.0, std::max(m_end - kMinimumGap, 0.01)};
}

std::pair<double, double> RecordingToolsView::endRange() const
{
    // The end runs from 0.1 s after the start up to the length, widened past it when the start is
    // too close: duration 10 s and start 9.95 s give 10–10.05 s.
    return {std::min(m_start + kMinimumGap, m_duration), std::max(m_duration, m_start + kMinimumGap)};
}

void RecordingToolsView::setStart(double seconds)
{
    // No clamping here: refresh clamps only the slider, with signals blocked, so m_start keeps the
    // value set.
    m_start = seconds;
    refresh();
}

void RecordingToolsView::setEnd(double seconds)
{
    m_end = seconds;
    refresh();
}

void RecordingToolsView::setRemoveSilence(bool remove)
{
    m_removeSilence = remove;
    refresh();
}

void RecordingToolsView::setFps(int fps)
{
    m_fps = std::clamp(fps, 4, 15);
    refresh();
}

void RecordingToolsView::loadDuration()
{
    // Read off the main thread; the answer is dropped when the sheet has gone.
    const QString recording = m_recording;
    // Only copies reach the worker, so it never reads the dialog's members.
    auto measure = m_work.duration;
    runInBackground(
        this, QThreadPool::globalInstance(),
        [recording, measure] {
            LumbrixError error;
            // A missing duration job makes the recording unreadable, with no message added.
            auto seconds = measure ? measure(recording, &error) : std::nullopt;
            return std::make_pair(seconds, error);
        },
        [this](std::pair<std::optional<double>, LumbrixError> result) {
            if (result.first) {
                m_duration = *result.first;
                // The trim starts as the whole recording.
                m_end = m_duration;
            } else {
                // Any export would fail on it the same way: the sheet says so
                // once and offers none.
                m_unreadable = true;
                m_note = QStringLiteral("This recording cannot be read, so it cannot be trimmed or exported.");
                if (!result.second.message.isEmpty())
                    m_note += QLatin1Char('\n') + result.second.message;
            }
            refresh();
            emit durationLoaded();
        });
}

void RecordingToolsView::refresh()
{
    // A range that no longer holds the slider's value must not write the
    // clamped value back into the sheet's times.
    const auto place = [](QSlider *slider, std::pair<double, double> range, double value) {
        const QSignalBlocker blocker(slider);
        slider->setRange(sliderValue(range.first), sliderValue(range.second));
        slider->setValue(sliderValue(value));
    };
    place(m_startSlider, startRange(), m_start);
    place(m_endSlider, endRange(), m_end);
    // An unreadable recording has no length to show.
    const QString noTime = QStringLiteral("\u2013:\u2013\u2013");
    m_startText->setText(m_unreadable ? noTime : time(m_start));
    m_endText->setText(m_unreadable ? noTime : time(m_end));
    // Both sliders start where the longer time ends ("9:58" above "10:00").
    const int timeWidth =
        std::max({m_startText->fontMetrics().horizontalAdvance(time(std::max({m_duration, m_start, m_end}))),
                  m_startText->sizeHint().width(), m_endText->sizeHint().width()});
    // Measured from the longest time either label can show, and from both labels' hints, so both
    // labels get one width and their sliders line up.
    m_startText->setFixedWidth(timeWidth);
    m_endText->setFixedWidth(timeWidth);
    {
        const QSignalBlocker blocker(m_silence);
        m_silence->setChecked(m_removeSilence);
    }
    {
        const QSignalBlocker blocker(m_fpsSlider);
        m_fpsSlider->setValue(m_fps);
    }
    m_fpsText->setText(QString::number(m_fps));
    // Compared before writing, so the relayout below runs only when the note's text or visibility
    // changes.
    const bool noteChanged = m_noteLabel->text() != m_note || m_noteLabel->isHidden() != m_note.isEmpty();
    m_noteLabel->setText(m_note);
    m_noteLabel->setVisible(!m_note.isEmpty());
    // A window's minimum height ignores a wrapped line's height at the
    // window's width: a long error would squeeze the boxes above it.
    if (noteChanged && isVisible() && layout()) {
        layout()->activate();
        // Grows the window to the height the wrapped note needs at this width, and never shrinks
        // it.
        resize(width(), std::max(height(), heightForWidth(width())));
    }
    // While busy the trim and GIF boxes stay usable; only the two export buttons are turned off.
    m_trimBox->setEnabled(!m_unreadable);
    m_gifBox->setEnabled(!m_unreadable);
    m_gifButton->setEnabled(!m_busy && !m_unreadable);
    m_saveButton->setEnabled(!m_busy && !m_unreadable);
}

void RecordingToolsView::run(bool gif)
{
    // Ignores a second click while a job runs, an unreadable recording, and a store that is gone.
    if (m_busy || m_unreadable || !m_store)
        return;
    m_busy = true;
    m_note = gif ? QStringLiteral("Creating GIF\u2026") : QStringLiteral("Exporting recording\u2026");
    refresh();

    // Every input is copied, so the worker reads no member while the user keeps editing.
    const QString recording = m_recording;
    const double start = m_start;
    const double end = m_end;
    const bool removeSilence = m_removeSilence;
    const int fps = m_fps;
    const RecordingWork work = m_work;
    // The export outlives a sheet closed meanwhile: its result still reaches the store.
    QPointer<RecordingToolsView> view(this);
    QPointer<Store> store = m_store;
    // Quitting does not wait for an export (the thread pool would hold the
    // process up to its end): it stops, and leaves no file.
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The watcher is a child of the store, so its aboutToQuit connection ends either with the
    // store or when the completion deletes it.
    QPointer<QObject> quitWatch = new QObject(store.data());
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, quitWatch.data(),
            [cancelled] { cancelled->store(true); });
    runInBackground(
        store.data(), QThreadPool::globalInstance(),
        [=] {
            LumbrixError error;
            std::optional<QString> written;
            // A missing job leaves `written` empty and the error blank, which finish shows as the
            // generic message.
            if (gif && work.gif)
                written = work.gif(recording, start, end, fps, removeSilence, &error, cancelled.get());
            else if (!gif && work.trimmedCopy)
                written = work.trimmedCopy(recording, start, end, removeSilence, &error, cancelled.get());
            return std::make_pair(written, error);
        },
        [view, store, quitWatch, gif](std::pair<std::optional<QString>, LumbrixError> result) {
            // Deleting the watcher drops the quit handler; the QPointer is null if the store
            // already destroyed it, and deleting null does nothing.
            delete quitWatch.data();
            if (result.first && store) {
                // A GIF cannot be trimmed or exported again: the movie it was
                // made from stays the one the menus edit.
                if (!gif)
                    store->setLastRecordingURL(QUrl::fromLocalFile(*result.first));
                store->setStatus(QStringLiteral("Saved ") + QFileInfo(*result.first).fileName());
                store->revealFile(*result.first);
            }
            // Skipped once the dialog is gone; the result then shows only in the store.
            if (view)
                view->finish(result.first, result.second);
        });
}

void RecordingToolsView::finish(std::optional<QString> written, const LumbrixError &error)
{
    if (written) {
        emit exportFinished(written);
        // Success emits the path first, then closes the dialog as accepted.
        accept();
        return;
    }
    // Failure keeps the dialog open, puts the error in the note and enables the export buttons
    // again.
    m_note = error.message.isEmpty() ? QStringLiteral("Could not export the recording") : error.message;
    m_busy = false;
    refresh();
    emit exportFinished(std::nullopt);
}
