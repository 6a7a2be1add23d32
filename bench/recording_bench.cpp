// Recording processing beside the ffmpeg program doing the same work: the
// trimmed, de-silenced movie, and the animated GIF at 8 and 15 frames per
// second (time, size, mean SSIM of its frames against the source, and peak
// memory), with gifsicle -O3 over ffmpeg's GIF as a second reference.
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

// The mean SSIM of a GIF's frames against source frames. `onScreen`: the
// frame on screen at each GIF frame's time (the last one started, as the
// recording tools choose it); else those that ffmpeg's fps filter picks, as
// its own GIF pipeline does. The source runs at 30 frames per second, the GIF
// has `frames` frames over `seconds`.
double ssim(const QString &gif, const QString &source, int frames, int seconds, bool onScreen)
{
    const int span = 30 * seconds;
    const QString reference =
        onScreen ? QStringLiteral("[1:v]select='lt(mod(%1-mod(n*%2\\,%1)\\,%1)\\,%2)',setpts=N/%2*%3/TB").arg(span).arg(frames).arg(seconds)
                 : QStringLiteral("[1:v]fps=%1/%2,setpts=N/%1*%2/TB").arg(frames).arg(seconds);
    QString log;
    timed(ffmpeg,
          {"-v", "info", "-i", gif, "-i", source, "-lavfi",
           reference + QStringLiteral(",format=rgb24[ref];[0:v]setpts=N/%1*%2/TB,format=rgb24[g];[g][ref]ssim")
                           .arg(frames)
                           .arg(seconds),
           "-f", "null", "-"},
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

    // GIFs.
    const QString self = QCoreApplication::applicationFilePath();
    for (int fps : {8, 15}) {
        const auto frames = recording_time::gifFrames(recording_time::ticks(seconds), fps);
        const Run our = timed(self, {"--gif", source, "0", QString::number(seconds), QString::number(fps)});
        const QString gif = rp::gifName(source);
        const QString theirsGif = dir.filePath(QStringLiteral("reference-%1.gif").arg(fps));
        const Run ff = timed(ffmpeg, {"-v", "error", "-y", "-i", source, "-vf",
                                      QStringLiteral("fps=%1/%2,split[a][b];[a]palettegen[p];[b][p]paletteuse")
                                          .arg(frames.count)
                                          .arg(seconds),
                                      "-loop", "0", theirsGif});
        const QString optimised = dir.filePath(QStringLiteral("reference-%1-O3.gif").arg(fps));
        const Run sicle = timed(QStringLiteral("/usr/bin/gifsicle"), {"-O3", theirsGif, "-o", optimised});
        const auto line = [&](const char *who, double time, const QString &file, long peakKb) {
            std::printf("  %-14s %6.2f s  %6.2f MB  SSIM %.4f (frames on screen) %.4f (ffmpeg's fps choice)",
                        who, time, mb(QFileInfo(file).size()), ssim(file, source, frames.count, seconds, true),
                        ssim(file, source, frames.count, seconds, false));
            if (peakKb > 0)
                std::printf("  peak %ld MB", peakKb / 1024);
            std::printf("\n");
        };
        std::printf("GIF at %d fps (%d frames)\n", fps, frames.count);
        line("lumbrix", our.seconds, gif, our.peakKb);
        line("ffmpeg", ff.seconds, theirsGif, ff.peakKb);
        if (sicle.ok)
            line("+gifsicle -O3", ff.seconds + sicle.seconds, optimised, 0);
        QFile::remove(gif);
    }
    // Peak memory of a GIF over a third of the length: the frames are never all held.
    const Run shortGif = timed(self, {"--gif", source, "0", QString::number(seconds / 3), "15"});
    std::printf("\nGIF peak memory at 15 fps: %ld MB over %d s\n", shortGif.peakKb / 1024, seconds / 3);
    return 0;
}
