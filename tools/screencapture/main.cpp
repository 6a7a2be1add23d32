// lumbrix-screencapture: takes a screenshot or a screen recording of the X11
// screen into one file, the way Lumbrix asks the screenshot tool for it.
// Exit status 0 with the file written, or with nothing written when the user
// cancelled a pick; non-zero, with nothing written, when it cannot capture.
// The file's path is the one line on standard output: when the name asked for
// is taken, the capture goes to the next free name beside it.
#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QScreen>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "capture_request.h"
#include "output_file.h"
#include "pick_overlay.h"
#include "screen_recorder.h"
#include "stop_control.h"
#include "x11_windows.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Before anything else: an interrupt that arrives while the program starts up
// must still stop the recording cleanly rather than end the process.
void catchSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int fail(const QString &why)
{
    std::fprintf(stderr, "lumbrix-screencapture: %s\n", qPrintable(why));
    return 1;
}

// Tells the caller where the capture went.
void reportWritten(const QString &path)
{
    std::printf("%s\n", QFile::encodeName(path).constData());
    std::fflush(stdout);
}

bool hasX11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Writes a picked part of the frozen screen as a PNG.
int writeStill(const QPixmap &frozen, const QRect &screen, const QRect &picked, const CaptureRequest &request)
{
    const qreal ratio = frozen.devicePixelRatio();
    const QRect logical = picked.translated(-screen.topLeft()).intersected(QRect(QPoint(0, 0), screen.size()));
    const QRect pixels(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                       QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    if (pixels.isEmpty())
        return 0;
    QImage image = frozen.toImage().copy(pixels);
    image.setDevicePixelRatio(1);
    OutputFile output(request.output);
    if (!output.ok())
        return fail(output.error());
    QImageWriter writer(output.temporaryPath(), "png");
    if (!writer.write(image))
        return fail(writer.errorString());
    if (!output.commit(request.captureType()))
        return fail(output.error());
    reportWritten(output.writtenPath());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    catchSignals();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const std::optional<CaptureRequest> request = parseCaptureRequest(arguments, &error);
    if (!request) {
        std::fprintf(stderr, "lumbrix-screencapture: %s\nusage: lumbrix-screencapture [-m | -i [-s | -w]] [-v] "
                             "[-d] [-J<style>] <absolute output path>\n",
                     qPrintable(error));
        return 2;
    }
    // Grabs and pickers need X11: a Wayland session is served through its X11 server or not at all.
    if (!hasX11Display())
        return fail(QStringLiteral("no X11 display"));
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return fail(QStringLiteral("no screen"));
    const QRect screenGeometry = screen->geometry();

    std::function<void()> interrupted = [&app] { app.exit(0); };
    QSocketNotifier signals_(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signals_, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        interrupted();
    });

    std::unique_ptr<OutputFile> movie;
    std::unique_ptr<ScreenRecorder> recorder;
    std::unique_ptr<StopControl> stopControl;
    // Starts recording `area`; the exit status when it cannot, else nothing
    // (the event loop then runs until the recording ends).
    const auto record = [&](const QRect &area) -> std::optional<int> {
        movie = std::make_unique<OutputFile>(request->output);
        if (!movie->ok())
            return fail(movie->error());
        const qreal ratio = screen->devicePixelRatio();
        const QRect pixels(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)),
                           QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
        if (pixels.width() < 2 || pixels.height() < 2)
            return 0;
        recorder = std::make_unique<ScreenRecorder>();
        QObject::connect(recorder.get(), &ScreenRecorder::finished, &app, [&](bool stopped, bool crashed, int code) {
            if (!stopped || crashed)
                app.exit(fail(QStringLiteral("the recording ended on its own (ffmpeg status %1)").arg(code)));
            else if (!movie->commit(request->captureType()))
                app.exit(fail(movie->error()));
            else {
                reportWritten(movie->writtenPath());
                app.exit(0);
            }
        });
        QString why;
        if (!recorder->start(QString::fromLocal8Bit(qgetenv("DISPLAY")), pixels, movie->temporaryPath(), &why))
            return fail(QStringLiteral("cannot start ffmpeg: ") + why);
        interrupted = [&] { recorder->stop(); };
        stopControl = std::make_unique<StopControl>(screenGeometry, area);
        QObject::connect(stopControl.get(), &StopControl::stopRequested, recorder.get(), &ScreenRecorder::stop);
        return std::nullopt;
    };

    // QCoreApplication::exit() before exec() is lost: a recording that cannot
    // start ends here, before the event loop would wait for ever.
    if (request->kind == CaptureRequest::Kind::recordScreen) {
        if (const std::optional<int> status = record(screenGeometry))
            return *status;
        return app.exec();
    }

    const QPixmap frozen = screen->grabWindow(0);
    if (frozen.isNull())
        return fail(QStringLiteral("cannot read the screen"));
    if (request->kind == CaptureRequest::Kind::screen)
        return writeStill(frozen, screenGeometry, screenGeometry, *request);

    const auto pick = request->kind == CaptureRequest::Kind::window ? PickOverlay::Pick::window
                                                                    : PickOverlay::Pick::selection;
    const QList<QRect> windows = pick == PickOverlay::Pick::window ? visibleTopLevelWindows() : QList<QRect>();
    PickOverlay overlay(frozen, screenGeometry, pick, windows);
    QObject::connect(&overlay, &PickOverlay::finished, &app, [&](std::optional<QRect> picked) {
        if (!picked) {
            app.exit(0);
        } else if (request->kind == CaptureRequest::Kind::recordArea) {
            if (const std::optional<int> status = record(*picked))
                app.exit(*status);
        } else {
            app.exit(writeStill(frozen, screenGeometry, *picked, *request));
        }
    });
    overlay.start();
    return app.exec();
}
