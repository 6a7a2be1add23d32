// A recording of part of the X11 screen into a QuickTime movie, made by
// FFmpeg's x11grab in the ffmpeg program. Ends when asked to stop, or when
// ffmpeg ends on its own (an error: no encoder, no display).
#pragma once

#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>

class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    // Debian's ffmpeg, by its absolute path: never looked up on the search path.
    static constexpr char ffmpegPath[] = "/usr/bin/ffmpeg";
    static constexpr int framesPerSecond = 30;

    // The arguments for recording `area` (screen pixels) of `display` into `path`.
    static QStringList arguments(const QString &display, const QRect &area, const QString &path);

    explicit ScreenRecorder(QObject *parent = nullptr);
    // False, with the reason, when ffmpeg cannot be started.
    bool start(const QString &display, const QRect &area, const QString &path, QString *error);
    // Asks ffmpeg to finish the movie; finished() follows.
    void stop();

signals:
    // `stopped`: the recording ended because stop() asked it to.
    void finished(bool stopped, bool crashed, int exitCode);

private:
    QProcess m_process;
    bool m_stopRequested = false;
};
