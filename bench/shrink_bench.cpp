// Shrinking 100 screenshot-like PNGs to HEIC through the store, as the
// maintenance sheet does: prints the bytes before and after and the time taken.
// Then the encoder's calibration: at the ends of the quality slider and at the
// default, how many screenshots of 1920x1080 and 3840x2160 shrink, the median
// saving, and how close the copies stay to the PNGs (SSIM). The screenshots are
// rendered here, or read from the PNG files of $LUMBRIX_SHRINK_SHOTS.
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

#include <algorithm>
#include <cmath>

#include "core/byte_count.h"
#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"
#include "platform/desktop_services.h"
#include "platform/heif_image.h"
#include "store/store.h"

namespace {

// Also the count the shots_per_s rate is taken over, so changing it keeps the rate in step with
// the shots rendered and inserted.
constexpr int shotCount = 100;

// Window chrome, a sidebar, a toolbar and lines of text, like most screenshots.
void writeScreenshot(const QString &path, int seed)
{
    // Title bar 38 px high, then a sidebar 260 px wide running from 38 down 862 px to the bottom
    // edge (38 + 862 = 900), then a toolbar strip across the content area.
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
    // Thirty sidebar entries 26 px apart: the last baseline is 70 + 29 × 26 = 824, inside the 900
    // px height.
    for (int i = 0; i < 30; ++i)
        painter.drawText(20, 70 + i * 26, QStringLiteral("Folder %1 · item %2").arg(seed).arg(i));
    for (int line = 0; line < 36; ++line)
        painter.drawText(290, 130 + line * 21,
                         QStringLiteral("%1: invoice %2 settled, total %3.%4 EUR, reference LX-%5-%6")
                             .arg(line).arg(seed * 100 + line).arg(line * 13 + seed).arg(line % 100, 2, 10, QLatin1Char('0'))
                             .arg(seed).arg(line * 7));
    // Both the block's top and its red channel follow the seed: seed 7 gives a top of 693 and red
    // (7 × 37) % 255 = 4.
    painter.fillRect(1200, 700 - seed % 50, 180, 120, QColor((seed * 37) % 255, 120, 200));
    painter.end();
    image.save(path, "PNG");
}

void BM_ShrinkScreenshots(benchmark::State &state)
{
    // The XDG variables point into this directory, and they are set before the Store is made, so
    // anything located through them lands here and is removed with the directory at the end of the
    // function.
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        // For example, XDG_CACHE_HOME becomes "<temporary dir>/xdg_cache_home".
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
    // Returns an empty connection and never keeps or calls the callback, so no resign-active
    // notification ever reaches the store.
    deps.observeResignActive = [](QObject *, std::function<void()>) { return QMetaObject::Connection(); };
    deps.trash = std::make_shared<desktop::LinuxTrash>();
    Store store(deps);

    // The PNG total is taken from the file sizes before any shrinking, because the shrinking
    // replaces these files.
    qint64 pngBytes = 0;
    for (int i = 0; i < shotCount; ++i) {
        Shot shot;
        shot.path = QStringLiteral("%1/Screenshot %2.png").arg(folder).arg(i);
        shot.name = QFileInfo(shot.path).fileName();
        shot.bytes = QFileInfo(shot.path).size();
        pngBytes += shot.bytes;
        // Rows go straight into the database; the reload() after the loop is what makes
        // store.shots() list them.
        store.database().insert(shot);
    }
    store.reload();
    const QList<Shot> shots = store.shots();

    // recompress runs in the background, so the loop pumps events in 20 ms slices; a status
    // starting with "Shrank" or equal to "Nothing to shrink" is its only end condition.
    for (auto _ : state) {
        store.recompress(shots);
        while (!store.status().startsWith(QLatin1String("Shrank")) && store.status() != QLatin1String("Nothing to shrink"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Summed over every row after the run, so a shot left as PNG still adds its PNG size here;
    // heics adds 1 for each .heic path.
    qint64 heicBytes = 0;
    int heics = 0;
    for (const Shot &shot : store.database().allShots()) {
        heicBytes += shot.bytes;
        heics += shot.path.endsWith(QLatin1String(".heic"));
    }
    state.counters["png_MB"] = double(pngBytes) / 1e6;
    state.counters["heic_MB"] = double(heicBytes) / 1e6;
    // For example, 50 MB of PNG and 20 MB after shrinking give 60.
    state.counters["saved_pct"] = 100.0 * double(pngBytes - heicBytes) / double(pngBytes);
    // kIsRate divides by the elapsed time: 100 shots in 4 s report 25 per second.
    state.counters["shots_per_s"] = benchmark::Counter(shotCount, benchmark::Counter::kIsRate);
    std::printf("%d PNG screenshots (1440x900): %s as PNG, %s as HEIC (%d shrunk); status: %s\n", shotCount,
                qPrintable(byte_count::fileStyle(pngBytes)), qPrintable(byte_count::fileStyle(heicBytes)), heics,
                qPrintable(store.status()));
}

// Real time, because the work is waited for inside processEvents rather than spent on this
// thread's CPU.
BENCHMARK(BM_ShrinkScreenshots)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A desktop the way screenshots show one: a window with a title bar, a sidebar
// and toolbar, small text in several colours, a picture, a dark code pane and
// a coloured selection. `scale` 2 is the same desktop on a 4K screen.
QImage renderedScreenshot(int scale, int seed)
{
    // With scale 2 the image is 3840x2160, and painter.scale keeps every coordinate below in
    // 1920x1080 units, so the 1500 px window becomes 3000 px wide.
    const QSize size(1920 * scale, 1080 * scale);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // The window moves 7 px right per seed (40, 47, 54 for seeds 0 to 2); at y 30 and 960 high it
    // ends at 990, inside 1080.
    const QRect window(40 + seed * 7, 30, 1500, 960);
    painter.fillRect(window, QColor(252, 252, 252));
    painter.fillRect(window.x(), window.y(), window.width(), 34, QColor(226, 226, 228));
    painter.fillRect(window.x(), window.y() + 34, 240, window.height() - 34, QColor(238, 240, 246));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QColor inks[] = {QColor(30, 30, 30), QColor(200, 30, 40), QColor(20, 110, 210), QColor(20, 140, 60),
                           QColor(150, 60, 170)};
    for (int i = 0; i < 32; ++i) {
        painter.setPen(inks[(i + seed) % 5]);
        painter.drawText(window.x() + 16, window.y() + 60 + i * 26, QStringLiteral("Folder %1 · %2").arg(seed).arg(i));
    }
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(240, 200, 150));
    const QRect picture(window.x() + 1040, window.y() + 60, 420, 300);
    painter.fillRect(picture, sky);
    for (int i = 0; i < 40; ++i) {
        // Alpha 160 blends the ellipses over the gradient; seed 1 and i 2 give hue (40 + 46) % 360
        // = 86.
        painter.setBrush(QColor::fromHsv((seed * 40 + i * 23) % 360, 120, 200, 160));
        painter.setPen(Qt::NoPen);
        // The centres stay within the picture's width and its lower half (150 to 299 px down),
        // though an ellipse's radius can reach past the edge.
        painter.drawEllipse(QPointF(picture.x() + (i * 97) % 420, picture.y() + 150 + (i * 53) % 150), 20 + i % 30,
                            12 + i % 17);
    }
    for (int line = 0; line < 34; ++line) {
        painter.setPen(inks[(line * 3 + seed) % 5]);
        painter.drawText(window.x() + 260, window.y() + 70 + line * 20,
                         QStringLiteral("%1  invoice %2 settled · total %3.%4 EUR · ref LX-%5")
                             .arg(line, 2).arg(seed * 100 + line).arg(line * 13 + seed)
                             .arg(line % 100, 2, 10, QLatin1Char('0')).arg(line * 7));
    }
    const QRect code(window.x() + 260, window.y() + 760, 1220, 180);
    painter.fillRect(code, QColor(30, 30, 30));
    // Only the family changes: the font was copied earlier, so its 12 px size carries over to the
    // code pane.
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    painter.setFont(font);
    for (int line = 0; line < 8; ++line) {
        painter.setPen(line % 3 == 0 ? QColor(86, 156, 214) : line % 3 == 1 ? QColor(206, 145, 120) : QColor(181, 206, 168));
        painter.drawText(code.x() + 12, code.y() + 22 + line * 20,
                         QStringLiteral("    const auto value%1 = store.lookup(\"key-%2\"); // seed %3").arg(line).arg(line * seed).arg(seed));
    }
    painter.fillRect(QRect(window.x() + 258, window.y() + 70 + 5 * 20 - 14, 600, 18), QColor(0, 100, 255, 60));
    painter.end();
    return image;
}

// Structural similarity of two images of one size, as ffmpeg's ssim filter
// reports it for RGB: per channel over 8x8 windows every 4 pixels, averaged.
double ssim(const QImage &a, const QImage &b)
{
    // Three bytes per pixel in R, G, B order is what the left * 3 + channel indexing below relies
    // on.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size())
        return 0;
    // The usual constants, scaled by 64² and 64 × 63 so that the formula can run on raw sums of 64
    // samples instead of means and sample variances.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255) * 64;
    constexpr double c2 = (0.03 * 255) * (0.03 * 255) * 64 * 63;
    double total = 0;
    qint64 windows = 0;
    // Windows overlap by half and edge strips narrower than 8 px are dropped: 1920x1080 gives 479
    // × 269 windows, each counted once per channel.
    for (int top = 0; top + 8 <= x.height(); top += 4) {
        for (int left = 0; left + 8 <= x.width(); left += 4) {
            for (int channel = 0; channel < 3; ++channel) {
                double s1 = 0, s2 = 0, ss = 0, s12 = 0;
                for (int row = top; row < top + 8; ++row) {
                    const uchar *p = x.constScanLine(row) + left * 3 + channel;
                    const uchar *q = y.constScanLine(row) + left * 3 + channel;
                    for (int i = 0; i < 8; ++i, p += 3, q += 3) {
                        s1 += *p;
                        s2 += *q;
                        ss += double(*p) * *p + double(*q) * *q;
                        s12 += double(*p) * *q;
                    }
                }
                const double fs1 = s1 * s1, fs2 = s2 * s2, fs12 = s1 * s2;
                const double covariance = s12 * 64 - fs12;
                // Holds both images' variances together, as the denominator's σx² + σy² term; for
                // identical windows it equals twice the covariance, so the fraction is exactly 1.
                const double variance = ss * 64 - fs1 - fs2;
                total += (2 * fs12 + c1) * (2 * covariance + c2) / ((fs1 + fs2 + c1) * (variance + c2));
                ++windows;
            }
        }
    }
    // An image under 8 px in either direction has no windows and scores 0.
    return windows ? total / double(windows) : 0;
}

struct Screenshot {
    QString name;
    QImage image;
    // The PNG file's size on disk, the figure each saving is measured against.
    qint64 pngBytes = 0;
};

QList<Screenshot> calibrationScreenshots()
{
    QList<Screenshot> shots;
    // When the variable is set, only that folder's PNGs are used, in name order, and nothing is
    // rendered; an empty folder leaves the list empty.
    if (const QString folder = qEnvironmentVariable("LUMBRIX_SHRINK_SHOTS"); !folder.isEmpty()) {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QString path = QDir(folder).filePath(name);
            shots.append({name, QImage(path), QFileInfo(path).size()});
        }
        return shots;
    }
    QTemporaryDir dir;
    for (int scale : {1, 2}) {
        for (int seed = 0; seed < 3; ++seed) {
            // Every render overwrites the same file, and its size is read straight after the save,
            // so each entry keeps its own PNG size; the six entries are named like "3840x2160 #2".
            const QString path = dir.filePath(QStringLiteral("shot.png"));
            const QImage image = renderedScreenshot(scale, seed);
            image.save(path, "PNG");
            shots.append({QStringLiteral("%1x%2 #%3").arg(image.width()).arg(image.height()).arg(seed), image,
                          QFileInfo(path).size()});
        }
    }
    return shots;
}

// Taken by value because it sorts: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_ShrinkCalibration(benchmark::State &state)
{
    const double quality = double(state.range(0)) / 100;
    // Static, so the screenshots are loaded or rendered once and shared by all three quality runs.
    static const QList<Screenshot> shots = calibrationScreenshots();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.heic"));
    int shrunk = 0;
    QList<double> savings;
    QList<double> similarities;
    for (auto _ : state) {
        shrunk = 0;
        savings.clear();
        similarities.clear();
        for (const Screenshot &shot : shots) {
            const QByteArray heic = heif_codec::encode(shot.image, quality);
            QFile file(path);
            // A failed encode or write leaves the shot out of the savings and SSIM lists, but
            // shrunk_pct still divides by every shot.
            if (heic.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(heic) != heic.size())
                continue;
            file.close();
            // Negative when the HEIC is larger: a 400000-byte PNG and a 500000-byte HEIC give −25.
            const double saving = 100.0 * double(shot.pngBytes - heic.size()) / double(shot.pngBytes);
            // The SSIM compares the decoded file with the in-memory source image, not with a fresh
            // decode of the PNG.
            const double similarity = ssim(shot.image, heif_codec::decode(path, qint64(1) << 30, 1 << 16));
            // Counts only copies strictly smaller than their PNG.
            shrunk += heic.size() < shot.pngBytes;
            savings.append(saving);
            similarities.append(similarity);
            std::printf("  quality %.2f (encoder %d) %-28s PNG %9lld  HEIC %9lld  saved %5.1f%%  SSIM %.4f\n", quality,
                        heif_codec::encoderQuality(quality), qPrintable(shot.name), qlonglong(shot.pngBytes),
                        qlonglong(heic.size()), saving, similarity);
        }
    }
    state.counters["shrunk_pct"] = shots.isEmpty() ? 0 : 100.0 * shrunk / double(shots.size());
    state.counters["median_saved_pct"] = median(savings);
    state.counters["min_ssim"] = similarities.isEmpty() ? 0 : *std::min_element(similarities.begin(), similarities.end());
    state.counters["median_ssim"] = median(similarities);
}

// Three runs: quality 0.60, the settings default rounded to whole percent, and 1.00.
BENCHMARK(BM_ShrinkCalibration)
    ->Arg(60)
    ->Arg(int(std::lround(Settings::defaultHeicQuality * 100)))
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is made, so the benchmark needs no display, while QPainter still
    // has the fonts it needs to draw text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
