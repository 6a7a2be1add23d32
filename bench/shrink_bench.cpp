// Shrinking 100 screenshot-like PNGs to HEIC through the store, as the
// maintenance sheet does: prints the bytes before and after and the time taken.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/byte_count.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "platform/desktop_services.h"
#include "store/store.h"

namespace {

constexpr int shotCount = 100;

// Window chrome, a sidebar, a toolbar and lines of text, like most screenshots.
void writeScreenshot(const QString &path, int seed)
{
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1440, 38, QColor(228, 228, 230));
    painter.fillRect(0, 38, 260, 862, QColor(238, 240, 246));
    painter.fillRect(280, 60, 1140, 44, QColor(210, 225, 250));
    painter.setPen(QColor(30, 30, 30));
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    for (int i = 0; i < 30; ++i)
        painter.drawText(20, 70 + i * 26, QStringLiteral("Folder %1 · item %2").arg(seed).arg(i));
    for (int line = 0; line < 36; ++line)
        painter.drawText(290, 130 + line * 21,
                         QStringLiteral("%1: invoice %2 settled, total %3.%4 EUR, reference LX-%5-%6")
                             .arg(line).arg(seed * 100 + line).arg(line * 13 + seed).arg(line % 100, 2, 10, QLatin1Char('0'))
                             .arg(seed).arg(line * 7));
    painter.fillRect(1200, 700 - seed % 50, 180, 120, QColor((seed * 37) % 255, 120, 200));
    painter.end();
    image.save(path, "PNG");
}

void BM_ShrinkScreenshots(benchmark::State &state)
{
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        qputenv(name, dir.toUtf8());
    }
    const QString folder = home.filePath("Shots");
    QDir().mkpath(folder);
    for (int i = 0; i < shotCount; ++i)
        writeScreenshot(QStringLiteral("%1/Screenshot %2.png").arg(folder).arg(i), i);

    DefaultsSuite suite(home.filePath("suite.json"));
    StoreDependencies deps;
    deps.isMenuBarHelper = false;
    deps.cataloguePath = home.filePath("lumbrix.sqlite");
    deps.suite = &suite;
    deps.isApplicationActive = [] { return true; };
    deps.observeResignActive = [](QObject *, std::function<void()>) { return QMetaObject::Connection(); };
    deps.trash = std::make_shared<desktop::LinuxTrash>();
    Store store(deps);

    qint64 pngBytes = 0;
    for (int i = 0; i < shotCount; ++i) {
        Shot shot;
        shot.path = QStringLiteral("%1/Screenshot %2.png").arg(folder).arg(i);
        shot.name = QFileInfo(shot.path).fileName();
        shot.bytes = QFileInfo(shot.path).size();
        pngBytes += shot.bytes;
        store.database().insert(shot);
    }
    store.reload();
    const QList<Shot> shots = store.shots();

    for (auto _ : state) {
        store.recompress(shots);
        while (!store.status().startsWith(QLatin1String("Shrank")) && store.status() != QLatin1String("Nothing to shrink"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    qint64 heicBytes = 0;
    int heics = 0;
    for (const Shot &shot : store.database().allShots()) {
        heicBytes += shot.bytes;
        heics += shot.path.endsWith(QLatin1String(".heic"));
    }
    state.counters["png_MB"] = double(pngBytes) / 1e6;
    state.counters["heic_MB"] = double(heicBytes) / 1e6;
    state.counters["saved_pct"] = 100.0 * double(pngBytes - heicBytes) / double(pngBytes);
    state.counters["shots_per_s"] = benchmark::Counter(shotCount, benchmark::Counter::kIsRate);
    std::printf("%d PNG screenshots (1440x900): %s as PNG, %s as HEIC (%d shrunk); status: %s\n", shotCount,
                qPrintable(byte_count::fileStyle(pngBytes)), qPrintable(byte_count::fileStyle(heicBytes)), heics,
                qPrintable(store.status()));
}

BENCHMARK(BM_ShrinkScreenshots)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
