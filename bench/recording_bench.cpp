// Recording processing beside the ffmpeg program doing the same work: the
// trimmed, de-silenced movie, and the animated GIF at 8 and 15 frames per
// second (time, size, mean SSIM of what it shows against what the source
// shows at the same moments, and peak memory), with gifsicle -O3 over both.
//
//   recording_bench [seconds]      (default 30; makes its movie in ./recording-bench)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "capture/recording_processor.h"

namespace rp = recording_processor;

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program and reports its wall time and peak resident memory.
Run timed(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    std::fflush(stdout); // else the child's redirection writes what is buffered a second time
    const pid_t child = fork();
    if (child == 0) {
        std::vector<QByteArray> bytes{program.toLocal8Bit()};
        for (const QString &argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        if (output) {
            const QByteArray log = (QDir::tempPath() + "/recording-bench.log").toLocal8Bit();
            if (!freopen(log.constData(), "w", stderr))
                _exit(127);
        } else {
            if (!freopen("/dev/null", "w", stderr))
                _exit(127);
        }
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (output) {
        QFile log(QDir::tempPath() + "/recording-bench.log");
        log.open(QIODevice::ReadOnly);
        *output = QString::fromUtf8(log.readAll());
    }
    return run;
}

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

// A screen-like recording: a moving window and scrolling text over a plain
// desktop, with a tone that stops and starts.
bool makeRecording(const QString &path, int seconds)
{
    const QString video =
        QStringLiteral("color=c=0xe8e8e8:s=1920x1080:r=30:d=%1[desk];testsrc2=s=640x400:r=30:d=%1[win];"
                       "[desk][win]overlay=x='100+t*30':y='120+t*8'[moved];"
                       "[moved]drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=28:"
                       "text='The quick brown fox jumps over the lazy dog 0123456789':x=200:y='900-t*20':"
                       "fontcolor=black[v]")
            .arg(seconds);
    const QString tone = QStringLiteral("aevalsrc='if(lt(mod(t,7),3),0.4*sin(2*PI*330*t),0)':s=48000:d=%1[a]").arg(seconds);
    QStringList arguments{"-v",         "error",   "-y",       "-filter_complex", video + ";" + tone,
                          "-map",       "[v]",     "-map",     "[a]",           "-c:v",
                          "libx264",    "-preset", "veryfast", "-crf",          "20",
                          "-pix_fmt",   "yuv420p", "-c:a",     "aac",           path};
    return timed(ffmpeg, arguments).ok;
}

// The mean SSIM of what a GIF shows against what the source shows, over its
// first `seconds`: both are sampled at the source's 30 frames per second, each
// at the frame on screen at that moment (the last one started, whatever the
// GIF's frame times and delays), so GIFs that pick their frames differently
// are judged on the same moments.
double shownSsim(const QString &gif, const QString &source, double seconds)
{
    const QString onScreen =
        QStringLiteral("fps=30:round=up,trim=end_frame=%1,setpts=N/30/TB,format=rgb24").arg(std::lround(seconds * 30));
    QString log;
    timed(ffmpeg,
          {"-v", "info", "-i", gif, "-i", source, "-lavfi",
           QStringLiteral("[0:v]%1[g];[1:v]%1[r];[g][r]ssim").arg(onScreen), "-f", "null", "-"},
          &log);
    const auto match = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

double mb(qint64 bytes)
{
    return bytes / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Child mode: one GIF export, so that its peak memory is its own.
    if (args.size() == 6 && args[1] == "--gif") {
        LumbrixError error;
        const auto written = rp::gif(args[2], args[3].toDouble(), args[4].toDouble(), args[5].toInt(), false, &error);
        if (!written)
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
        else
            std::printf("%s\n", qPrintable(*written));
        return written ? 0 : 1;
    }

    const int seconds = args.size() > 1 ? args[1].toInt() : 30;
    QDir dir(QDir::current().filePath("recording-bench"));
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    const QString source = dir.filePath("Screen Recording.mov");
    if (!makeRecording(source, seconds)) {
        std::fprintf(stderr, "could not make the test recording with %s\n", qPrintable(ffmpeg));
        return 1;
    }
    std::printf("recording: %d s, 1920x1080, 30 fps, tone 3 s of every 7\n\n", seconds);

    // Trimmed, de-silenced movie.
    LumbrixError error;
    QElapsedTimer clock;
    clock.start();
    const auto kept = rp::composition(source, 1, seconds - 1, true, &error);
    if (!kept) {
        std::fprintf(stderr, "composition: %s\n", qPrintable(error.message));
        return 1;
    }
    const auto movie = rp::exportMovie(*kept, rp::trimmedMovieName(source), &error);
    const double ours = clock.nsecsElapsed() / 1e9;
    if (!movie) {
        std::fprintf(stderr, "export: %s\n", qPrintable(error.message));
        return 1;
    }
    QString filter;
    QString inputs;
    for (int i = 0; i < kept->ranges.size(); ++i) {
        const double from = recording_time::seconds(kept->ranges[i].start);
        const double to = recording_time::seconds(kept->ranges[i].end());
        filter += QStringLiteral("[0:v]trim=%1:%2,setpts=PTS-STARTPTS[v%3];[0:a]atrim=%1:%2,asetpts=PTS-STARTPTS[a%3];")
                      .arg(from, 0, 'f', 4)
                      .arg(to, 0, 'f', 4)
                      .arg(i);
        inputs += QStringLiteral("[v%1][a%1]").arg(i);
    }
    filter += inputs + QStringLiteral("concat=n=%1:v=1:a=1[v][a]").arg(kept->ranges.size());
    const QString reference = dir.filePath("reference.mov");
    const Run theirs = timed(ffmpeg, {"-v", "error", "-y", "-i", source, "-filter_complex", filter, "-map", "[v]",
                                      "-map", "[a]", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                      "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                                      reference});
    std::printf("trimmed movie (%lld ranges, %.2f s kept)\n", static_cast<long long>(kept->ranges.size()),
                recording_time::seconds(kept->duration()));
    std::printf("  lumbrix %.2f s, %.1f MB   ffmpeg %.2f s, %.1f MB   ratio %.2f (target <= 1)\n\n", ours,
                mb(QFileInfo(*movie).size()), theirs.seconds, mb(QFileInfo(reference).size()), ours / theirs.seconds);

    // GIFs: over the whole recording (where the frame cap may set the rate)
    // and over its first third, each beside ffmpeg's palette pipeline making
    // as many frames, and gifsicle -O3 over both outputs.
    const QString self = QCoreApplication::applicationFilePath();
    const QString gifsicle = QStringLiteral("/usr/bin/gifsicle");
    QList<std::pair<int, long>> peaks;
    for (int length : {seconds, seconds / 3}) {
        for (int fps : {8, 15}) {
            const auto frames = recording_time::gifFrames(recording_time::ticks(length), fps);
            const Run our = timed(self, {"--gif", source, "0", QString::number(length), QString::number(fps)});
            const QString gif = dir.filePath(QStringLiteral("lumbrix-%1s-%2.gif").arg(length).arg(fps));
            QFile::remove(gif);
            QFile::rename(rp::gifName(source), gif);
            const QString theirsGif = dir.filePath(QStringLiteral("ffmpeg-%1s-%2.gif").arg(length).arg(fps));
            const Run ff = timed(ffmpeg, {"-v", "error", "-y", "-t", QString::number(length), "-i", source, "-vf",
                                          QStringLiteral("fps=%1/%2,split[a][b];[a]palettegen[p];[b][p]paletteuse")
                                              .arg(frames.count)
                                              .arg(length),
                                          "-loop", "0", theirsGif});
            // The same pipeline given the frames the recording tools take (the
            // one on screen at each frame's start), so that only the encoding
            // differs; ffmpeg's fps filter takes the one nearest each frame's
            // start instead, about half a frame later on average.
            // Source frame n is on screen at GIF frame i's start when
            // n <= i * span / count < n + 1 (span: the source frames).
            const QString picked = QStringLiteral("lt(mod(%1-mod(n*%2\\,%1)\\,%1)\\,%2)").arg(30 * length).arg(frames.count);
            const QString sameGif = dir.filePath(QStringLiteral("ffmpeg-same-%1s-%2.gif").arg(length).arg(fps));
            const Run same = timed(ffmpeg, {"-v", "error", "-y", "-t", QString::number(length), "-i", source, "-vf",
                                            QStringLiteral("select='%1',setpts=N*%2/%3/TB,split[a][b];[a]palettegen[p];"
                                                           "[b][p]paletteuse")
                                                .arg(picked)
                                                .arg(length)
                                                .arg(frames.count),
                                            "-loop", "0", sameGif});
            std::printf("GIF of %d s at %d fps (%d frames)\n", length, fps, frames.count);
            const auto line = [&](const char *who, const Run &run, const QString &file) {
                std::printf("  %-18s %6.2f s  %6.2f MB  SSIM %.4f", who, run.seconds, mb(QFileInfo(file).size()),
                            shownSsim(file, source, length));
                if (run.peakKb > 0)
                    std::printf("  peak %ld MB", run.peakKb / 1024);
                std::printf("\n");
            };
            const auto optimised = [&](const char *who, const Run &before, const QString &file) {
                const QString out = file.chopped(4) + QStringLiteral("-O3.gif");
                const Run run = timed(gifsicle, {"-O3", file, "-o", out});
                if (run.ok)
                    line(who, {before.seconds + run.seconds, 0, true}, out);
            };
            line("lumbrix", our, gif);
            optimised("lumbrix+gifsicle", our, gif);
            line("ffmpeg", ff, theirsGif);
            optimised("ffmpeg+gifsicle", ff, theirsGif);
            line("ffmpeg, our frames", same, sameGif);
            if (fps == 8)
                peaks.append({length, our.peakKb});
        }
    }
    std::printf("\nGIF peak memory at 8 fps (target: the same at any length):");
    for (const auto &[length, peakKb] : peaks)
        std::printf("  %ld MB over %d s", peakKb / 1024, length);
    std::printf("\n");
    return 0;
}
