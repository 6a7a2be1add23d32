// The recording tools: trims the last screen recording with two sliders, can
// drop its silent stretches, and saves a trimmed movie or an animated GIF
// beside it. A trimmed movie then becomes the last recording; after a GIF the
// movie stays it. A sheet of the main window, or a window of its own in the
// companion.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "core/lumbrix_error.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class Store;

// The media work the sheet asks for; the real one is the recording processor.
// An export stops soon after its `cancelled` flag is set, as it is when the
// application quits.
struct RecordingWork {
    std::function<std::optional<double>(const QString &recording, LumbrixError *error)> duration;
    // The path written, beside the recording.
    std::function<std::optional<QString>(const QString &recording, double start, double end, bool removeSilence,
                                         LumbrixError *error, const std::atomic<bool> *cancelled)>
        trimmedCopy;
    std::function<std::optional<QString>(const QString &recording, double start, double end, int fps,
                                         bool removeSilence, LumbrixError *error, const std::atomic<bool> *cancelled)>
        gif;

    static RecordingWork processor();
};

class RecordingToolsView : public QDialog {
    Q_OBJECT
public:
    RecordingToolsView(Store &store, QString recording, QWidget *parent = nullptr,
                       RecordingWork work = RecordingWork::processor());

    // Whole minutes and seconds, "1:15".
    static QString time(double seconds);

    // Starts an export: a GIF, else a trimmed movie.
    void run(bool gif);

    double duration() const { return m_duration; }
    double start() const { return m_start; }
    double end() const { return m_end; }
    bool busy() const { return m_busy; }
    // The recording's length could not be read: nothing can be made of it.
    bool unreadable() const { return m_unreadable; }
    QString note() const { return m_note; }
    int fps() const { return m_fps; }
    // The sliders' ranges in seconds, as they are drawn now.
    std::pair<double, double> startRange() const;
    std::pair<double, double> endRange() const;

    void setStart(double seconds);
    void setEnd(double seconds);
    void setRemoveSilence(bool remove);
    void setFps(int fps);

signals:
    // The recording's length was read (or could not be).
    void durationLoaded();
    // An export ended: with the path written, or with nothing and the note saying why.
    void exportFinished(std::optional<QString> written);

private:
    void loadDuration();
    void refresh();
    void finish(std::optional<QString> written, const LumbrixError &error);

    QPointer<Store> m_store;
    QString m_recording;
    RecordingWork m_work;

    double m_duration = 1.0;
    double m_start = 0;
    double m_end = 1.0;
    bool m_removeSilence = false;
    int m_fps = 8;
    bool m_busy = false;
    bool m_unreadable = false;
    QString m_note;

    QLabel *m_startText = nullptr;
    QLabel *m_endText = nullptr;
    QSlider *m_startSlider = nullptr;
    QSlider *m_endSlider = nullptr;
    QCheckBox *m_silence = nullptr;
    QWidget *m_trimBox = nullptr;
    QWidget *m_gifBox = nullptr;
    QSlider *m_fpsSlider = nullptr;
    QLabel *m_fpsText = nullptr;
    QLabel *m_noteLabel = nullptr;
    QPushButton *m_gifButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};
