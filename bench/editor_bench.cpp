// The annotation editor at the size of a 5K screenshot: the time to render
// twelve marks (three of them blurs) and write the copy, and the time the
// canvas takes to repaint while a mark is dragged.
//
//   QT_QPA_PLATFORM=offscreen taskset -c 0 build/plain/bench/editor_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/shot_file.h"
#include "inspector/editor_canvas.h"
#include "inspector/editor_model.h"
#include "inspector/editor_save.h"
#include "inspector/editor_view.h"
#include "inspector/flatten.h"
#include "store/store.h"
#include "stall_meter.h"

namespace {

using Kind = Annotation::Kind;

// A desktop-like screenshot: a window with a sidebar, a title bar and lines of text.
QImage screenshot(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 64, QColor(44, 48, 56));
    painter.fillRect(0, 64, 560, height - 64, QColor(250, 250, 252));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int y = 120, i = 0; y < height - 40; y += 44, ++i) {
        painter.drawText(40, y, QStringLiteral("Folder %1").arg(i));
        painter.drawText(620, y, QStringLiteral("export API_TOKEN=sk-%1 · build %2 passed in %3 s · user%4@example.com")
                                     .arg(i * 7919, 8, 16, QLatin1Char('0'))
                                     .arg(i)
                                     .arg(i * 3 % 97)
                                     .arg(i));
    }
    return image;
}

QList<Annotation> twelveMarks()
{
    const auto mark = [](Kind kind, QPointF a, QPointF b, int number = 0, QString text = {}) {
        return Annotation{QUuid::createUuid(), kind, a, b, 0, number, text};
    };
    return {
        mark(Kind::blur, {0.12, 0.10}, {0.60, 0.20}),
        mark(Kind::blur, {0.15, 0.40}, {0.70, 0.48}),
        mark(Kind::blur, {0.50, 0.70}, {0.95, 0.90}),
        mark(Kind::redact, {0.12, 0.25}, {0.55, 0.28}),
        mark(Kind::redact, {0.12, 0.30}, {0.55, 0.33}),
        mark(Kind::box, {0.05, 0.05}, {0.40, 0.40}),
        mark(Kind::box, {0.60, 0.10}, {0.95, 0.30}),
        mark(Kind::arrow, {0.80, 0.60}, {0.62, 0.42}),
        mark(Kind::arrow, {0.30, 0.80}, {0.12, 0.62}),
        mark(Kind::highlight, {0.12, 0.52}, {0.70, 0.56}),
        mark(Kind::step, {0.45, 0.60}, {0.45, 0.60}, 1),
        mark(Kind::label, {0.45, 0.65}, {0.45, 0.65}, 0, QStringLiteral("Rotate this key")),
    };
}

// Time this thread spent on a core: on a busy machine the wall clock also
// counts the time other processes held the core.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    const QString shotPath = dir.filePath("Screenshot 5K.png");
    screenshot(5120, 2880).save(shotPath);

    QElapsedTimer timer;
    timer.start();
    const QImage source = shot_file::decode(shotPath);
    const double decodeMs = timer.nsecsElapsed() / 1e6;
    const QList<Annotation> items = twelveMarks();

    std::vector<double> saves, renders, saveCpu, renderCpu;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        double cpu = threadMs();
        const editor_save::Outcome outcome = editor_save::save(source, items, shotPath);
        saves.push_back(timer.nsecsElapsed() / 1e6);
        saveCpu.push_back(threadMs() - cpu);
        if (outcome.result != editor_save::Outcome::Result::saved) {
            std::fprintf(stderr, "the copy was not written\n");
            return 1;
        }
        QFile::remove(outcome.path);
        timer.restart();
        cpu = threadMs();
        (void)flatten::render(source, items);
        renders.push_back(timer.nsecsElapsed() / 1e6);
        renderCpu.push_back(threadMs() - cpu);
    }

    QList<Annotation> withoutBlurs = items;
    withoutBlurs.removeIf([](const Annotation &mark) { return mark.kind == Kind::blur; });
    std::vector<double> plainCpu;
    for (int i = 0; i < 3; ++i) {
        const double cpu = threadMs();
        (void)flatten::render(source, withoutBlurs);
        plainCpu.push_back(threadMs() - cpu);
    }

    // The canvas as the sheet shows it, the image already decoded.
    DefaultsSuite suite(dir.filePath("config/suite.json"));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = dir.filePath("data/lumbrix.sqlite");
    deps.suite = &suite;
    Store store(deps);
    EditorServices services = EditorServices::real();
    services.decode = [source](const QString &) { return source; };
    services.recognize = [](const QImage &) { return QList<TextBlock>(); };
    Shot shot;
    shot.path = shotPath;
    // Opening: the decoded image handed over, scaled for the screen on a
    // worker, and painted; the main thread's longest stall meanwhile.
    StallMeter meter;
    EditorView view(store, shot, nullptr, services);
    timer.restart();
    meter.restart();
    view.show();
    for (int i = 0; i < 2000 && (view.model().isLoading() || view.canvas()->isPreparing()); ++i)
        app.processEvents(QEventLoop::AllEvents, 5);
    view.canvas()->repaint();
    const double openMs = timer.nsecsElapsed() / 1e6;
    app.processEvents();
    const double openStallMs = meter.longestMs();
    // The twelve marks drawn through the tools, as the user would.
    EditorCanvas *canvas = view.canvas();
    const QSizeF fitted = canvas->fittedSize();
    const auto onScreen = [fitted](QPointF p) { return QPointF(p.x() * fitted.width(), p.y() * fitted.height()); };
    for (const Annotation &mark : items) {
        view.model().setTool(EditorTool::markOf(mark.kind));
        view.model().setLabelText(mark.text.isEmpty() ? QStringLiteral("Note") : mark.text);
        if (mark.kind == Kind::step || mark.kind == Kind::label)
            view.model().click(onScreen(mark.start), fitted);
        else
            view.model().finishDrag(onScreen(mark.start), onScreen(mark.end), fitted);
    }
    view.model().setTool(EditorTool::markOf(Kind::box));
    timer.restart();
    canvas->repaint();
    const double firstPaintMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> frames;
    for (int i = 0; i < 120; ++i) {
        view.model().setDrag(QPointF(40, 40), QPointF(60 + 4 * i, 50 + 2 * i));
        timer.restart();
        canvas->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("editor, %dx%d screenshot, 12 marks (3 blurs)\n", source.width(), source.height());
    std::printf("  decode once (shared by screen, text and copy): %.1f ms\n", decodeMs);
    std::printf("  render only:          median %.1f ms (%.1f ms on the core)\n", median(renders), median(renderCpu));
    std::printf("  render without the blurs: %.1f ms on the core\n", median(plainCpu));
    std::printf("  render and save copy: median %.1f ms (%.1f ms on the core; target < 400 ms on one core)\n",
                median(saves), median(saveCpu));
    std::printf("  sheet open to picture painted: %.1f ms; longest main-thread stall meanwhile %.1f ms "
                "(the picture is scaled on a worker; target < 16 ms)\n",
                openMs, openStallMs);
    std::printf("  canvas first paint with the twelve marks: %.1f ms\n", firstPaintMs);
    std::printf("  canvas repaint while dragging: median %.2f ms, worst %.2f ms (target < 8 ms)\n", median(frames),
                *std::max_element(frames.begin(), frames.end()));
    return 0;
}
