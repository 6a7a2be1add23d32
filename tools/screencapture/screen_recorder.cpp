/*
 * Records an area of the X11 screen by running ffmpeg as a child process with the arguments built
 * by arguments(). ffmpeg's output goes to this program's own channels, and its input comes from
 * the null device. start() blocks until the process is running, and stop() sends it one interrupt.
 * The process's own finished signal is relayed as finished(stopped, crashed, exitCode).
 */
#include "screen_recorder.h"

#include <signal.h>

QStringList ScreenRecorder::arguments(const QString &display, const QRect &area, const QString &path)
{
    // libx264 with 4:2:0 chroma needs even sides.
    const int width = area.width() & ~1;
    const int height = area.height() & ~1;
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-framerate"), QString::number(framesPerSecond),
            QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(width).arg(height),
            QStringLiteral("-i"), QStringLiteral("%1+%2,%3").arg(display).arg(area.x()).arg(area.y()),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-crf"), QStringLiteral("20"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            // The temporary name has no extension: the container is named, and
            // "file:" keeps ffmpeg from reading anything else into the path.
            QStringLiteral("-f"), QStringLiteral("mov"), QStringLiteral("file:") + path};
}

ScreenRecorder::ScreenRecorder(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // A crash is reported only when no stop was asked for, since the exit that follows the
        // interrupt can look like one.
        emit finished(m_stopRequested, status == QProcess::CrashExit && !m_stopRequested, exitCode);
    });
}

bool ScreenRecorder::start(const QString &display, const QRect &area, const QString &path, QString *error)
{
    m_process.start(QLatin1String(ffmpegPath), arguments(display, area, path));
    // -1 waits with no time limit.
    if (!m_process.waitForStarted(-1)) {
        *error = m_process.errorString();
        return false;
    }
    return true;
}

void ScreenRecorder::stop()
{
    // Does nothing before start, after ffmpeg has ended, or on a repeated call.
    if (m_process.state() == QProcess::NotRunning || m_stopRequested)
        return;
    m_stopRequested = true;
    // ffmpeg writes the movie's index and exits on an interrupt.
    ::kill(pid_t(m_process.processId()), SIGINT);
}
