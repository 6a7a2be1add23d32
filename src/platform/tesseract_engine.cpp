#include "tesseract_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/grey_image.h"

namespace tesseract_engine {

namespace {

// Below this the engine is not started at all: nothing a person would read fits.
constexpr int kMinSide = 3;
// Screenshot text is a dozen pixels high, below what the engine reads well. Half as large again
// finds nearly every word of a 1920 x 1080 screenshot; twice costs more and finds no more.
// Screens with more pixels than this carry larger text already.
constexpr double kEnlargement = 1.5;
constexpr int kEnlargeUpToSide = 2200;
// Screenshots come at about this density; the engine judges text sizes by it.
constexpr int kScreenDpi = 96;
// Background estimate: mean of a square this far around each pixel, dark below the threshold.
constexpr int kBackgroundRadius = 12;
constexpr int kDarkBelow = 128;

// Tesseract splits its LSTM work over OpenMP threads. With one engine per worker thread that only
// oversubscribes the cores, so each engine runs alone. The variable is read where the runtime
// starts after us; the runtime already loaded with the library takes the per-thread setting.
void runSingleThreaded()
{
    static std::once_flag once;
    std::call_once(once, [] { ::setenv("OMP_THREAD_LIMIT", "1", 0); });
    using SetInt = void (*)(int);
    if (auto setLevels = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setLevels(0);
    if (auto setThreads = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
}

class Engine {
public:
    Engine()
    {
        runSingleThreaded();
        m_api = std::make_unique<tesseract::TessBaseAPI>();
        // Nothing but recognition: no debug output on standard error.
        m_api->SetVariable("debug_file", "/dev/null");
        m_ready = m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
        if (!m_ready)
            return;
        m_api->SetPageSegMode(tesseract::PSM_AUTO);
        // Polarity is settled before the engine sees the image; trying every line inverted
        // again only costs time.
        m_api->SetVariable("tessedit_do_invert", "0");
    }
    ~Engine()
    {
        if (m_api)
            m_api->End();
    }

    std::optional<QList<Line>> read(const QImage &image)
    {
        if (!m_ready)
            return std::nullopt;
        double scale = 1;
        const QImage grey = prepared(image, &scale);
        m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        m_api->SetSourceResolution(int(kScreenDpi * scale));
        QList<Line> lines;
        if (m_api->Recognize(nullptr) != 0) {
            m_api->Clear();
            return lines;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                QString line = QString::fromUtf8(text ? text.get() : "");
                while (line.endsWith(QLatin1Char('\n')))
                    line.chop(1);
                lines.append(Line{line, QRectF(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale)});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        m_api->Clear();
        return lines;
    }

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_ready = false;
};

// Turns text on dark backgrounds into dark text on light ones. A pixel's background is the mean
// of a square around it, wide enough that thin strokes of text barely move it.
void lightenDarkBackgrounds(QImage &grey, int radius, int threshold)
{
    const int w = grey.width(), h = grey.height();
    const int stride = w + 1;
    std::vector<quint64> sums(size_t(stride) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        quint64 rowSum = 0;
        for (int x = 0; x < w; ++x) {
            rowSum += row[x];
            sums[size_t(y + 1) * stride + x + 1] = sums[size_t(y) * stride + x + 1] + rowSum;
        }
    }
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
            const quint64 sum = sums[size_t(y1) * stride + x1] - sums[size_t(y0) * stride + x1]
                - sums[size_t(y1) * stride + x0] + sums[size_t(y0) * stride + x0];
            const quint64 count = quint64(y1 - y0) * quint64(x1 - x0);
            if (sum < quint64(threshold) * count)
                row[x] = uchar(255 - row[x]);
        }
    }
}

} // namespace

QImage prepared(const QImage &image, double *scale)
{
    QImage grey = greyOnWhite(image);
    lightenDarkBackgrounds(grey, kBackgroundRadius, kDarkBelow);
    const bool enlarge = std::max(grey.width(), grey.height()) <= kEnlargeUpToSide;
    if (scale)
        *scale = enlarge ? kEnlargement : 1;
    if (!enlarge)
        return grey;
    return grey.scaled(int(grey.width() * kEnlargement), int(grey.height() * kEnlargement), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
}

std::optional<QList<Line>> readLines(const QImage &image)
{
    if (image.isNull() || image.width() < kMinSide || image.height() < kMinSide)
        return std::nullopt;
    thread_local Engine engine;
    return engine.read(image);
}

} // namespace tesseract_engine
