#include "tesseract_engine.h"

#include <QDebug>
#include <QPainter>
#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dark_backgrounds.h"
#include "platform/grey_image.h"
#include "platform/word_spacing.h"

namespace tesseract_engine {

namespace {

using Clock = std::chrono::steady_clock;

// Below this the engine is not started at all: nothing a person would read fits.
constexpr int kMinSide = 3;
// Screenshot text is a dozen pixels high, below what the engine reads well. Half as large again
// finds nearly every word of a 1920 x 1080 screenshot; twice costs more and finds no more.
// Screens with more pixels than this carry larger text already.
constexpr double kEnlargement = 1.5;
constexpr int kEnlargeUpToSide = 2200;
// Headings, slides and pages shown at 200 % carry text of 60 to 200 pixels, whose strokes are
// wider than the background square below: inside them the square sees only the stroke, takes it
// for a dark background and hollows the glyph out. Further readings of the image made these many
// times smaller see such text at the sizes the first one reads well, and decide its polarity
// over squares as many times larger, which the stems of such letters no longer fill; the
// smallest sees a single word of 300 pixels at the size of a heading.
constexpr double kLargeTextReductions[] = {4, 8, 16};
// The reduction of the reading whose shades are not cut to black and white.
constexpr double kShadedReduction = 4;
// Lines of those readings lower than this (in their own pixels) are small text, shrunk past
// reading: they belong to the readings at a larger scale.
constexpr double kLargeLineFrom = 12;
// Unless two readings make the same words of them, one of them surely, if at one scale: a caption
// in outline, which the full reading sees as two edges, is read as it is at a quarter of the scale.
constexpr double kAgreedLineFrom = 10;
// Below this confidence a line of large text may as well be small text shrunk past reading, or
// large text at a scale too small for it: the other readings have their turn.
constexpr double kSurelyRead = 75;
// Black and white by a fixed cut, icons and the corners of panels come out as marks that the
// engine reads as a short word now and then: alone, a line of such a reading must be surer.
constexpr double kSurelyReadByExtremes = 85;
// Above any confidence: what two readings agree on is surer than what one is sure of.
constexpr double kAgreedRank = 100;
// Pixels of the full reading's image painted over around the large text found, for its
// anti-aliased edges.
constexpr double kCoverMargin = 3;
// A line of one reading stands for the same text as a line of another when this share of the
// smaller one's box lies in the larger one.
constexpr double kSameText = 0.5;
// Screenshots come at about this density; the engine judges text sizes by it.
constexpr int kScreenDpi = 96;
// Backgrounds: judged over a square this far around each pixel, dark below the cut halfway
// between the darkest and the lightest shade around it (below this where all around is plain),
// their shade the mean of the square's shades on the background's side of that cut.
constexpr int kBackgroundRadius = 12;
constexpr int kDarkBelow = 128;
// Each background divided out leaves the small glyphs' soft edges a little light for the engine,
// the coloured text of terminals most: every shade v of the full reading becomes
// 255 * (v / 255) ^ kMidShadePower, white staying white and black black. Stronger, the edges of
// buttons and bars turn into brackets around their labels.
constexpr double kMidShadePower = 2.25;
// Reduced readings go to the engine in black and white: the strokes of large text, and not the
// grey haze that small lines shrink into, which with them would make a picture. Once backgrounds
// are divided out a pixel's contrast to its background is the share of it that ink covers times
// the ink's own contrast: a pixel is black where its contrast is at least this share of the
// ink's. The ink's contrast is the larger of the darkest shade's around the pixel and the one the
// full scale shows under it (where small text shrunk to a haze still has its own). So a grey or
// coloured heading is cut where a black one is (at a shade of 80 for black ink on white), and the
// haze beside it where the haze beside a black one is. A larger share thins the strokes of bold
// headings past reading; a smaller one blackens the haze of body text into its headings.
constexpr int kInkShareNum = 11;
constexpr int kInkShareDen = 16;
// The ink of a pixel of a reduced reading is the darkest shade this far around it, the reach of
// its background's square: the large text beside the haze, where there is any.
constexpr int kInkReach = 2 * kBackgroundRadius;
// Ink closer than this to its background's shade is none: a shaded or noisy area.
constexpr int kLeastInkContrast = 48;
// A batch of screenshots is read shot after shot with pauses of milliseconds; an engine unused
// this long belongs to a batch that has ended.
constexpr std::chrono::milliseconds kDefaultQuietSpell{20000};

// Tesseract splits its LSTM work over OpenMP threads. With one engine per image being read that
// only oversubscribes the cores, so each reading thread runs its engine alone. The process sets
// OMP_THREAD_LIMIT at its start; the runtime loaded with the library takes the per-thread setting.
void runSingleThreaded()
{
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    using SetInt = void (*)(int);
    if (auto setLevels = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setLevels(0);
    if (auto setThreads = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
}

// The darkest and lightest shades of the full-scale `grey` over the part of it that each pixel of
// an image of `size` covers.
std::pair<QImage, QImage> shadesUnder(const QImage &grey, QSize size)
{
    const int w = grey.width(), h = grey.height();
    const auto span = [](int at, int small, int full) {
        const int first = std::max(0, int(std::floor(double(at) * full / small)));
        const int last = std::min(full, int(std::ceil(double(at + 1) * full / small)));
        return std::pair{first, std::max(first + 1, last)};
    };
    std::vector<std::pair<int, int>> columns(size_t(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[size_t(x)] = span(x, size.width(), w);
    QImage rowLow(size.width(), h, QImage::Format_Grayscale8), rowHigh(size.width(), h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *low = rowLow.scanLine(y), *high = rowHigh.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const auto [first, last] = columns[size_t(x)];
            const auto [darkest, lightest] = std::minmax_element(in + first, in + last);
            low[x] = *darkest;
            high[x] = *lightest;
        }
    }
    QImage low(size, QImage::Format_Grayscale8), high(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        const auto [first, last] = span(y, size.height(), h);
        uchar *lowOut = low.scanLine(y), *highOut = high.scanLine(y);
        std::fill(lowOut, lowOut + size.width(), uchar(255));
        std::fill(highOut, highOut + size.width(), uchar(0));
        for (int k = first; k < last; ++k) {
            const uchar *lowIn = rowLow.constScanLine(k), *highIn = rowHigh.constScanLine(k);
            for (int x = 0; x < size.width(); ++x) {
                lowOut[x] = std::min(lowOut[x], lowIn[x]);
                highOut[x] = std::max(highOut[x], highIn[x]);
            }
        }
    }
    return {low, high};
}

// The page layout takes some lines of large bold letters with soft edges, alone or over small
// lines, for a picture and drops them; in black and white they are read. `ink` is the darkest
// shade around each pixel; `under` the darkest and lightest shades of the full scale under it
// (shadesUnder()), where the ink of small text shrunk to a haze still shows its own contrast.
void blackOrWhite(QImage &grey, const QImage &ink, const std::pair<QImage, QImage> &under)
{
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        const uchar *inkRow = ink.constScanLine(y);
        const uchar *lowRow = under.first.constScanLine(y), *highRow = under.second.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const int low = lowRow[x], high = highRow[x];
            // Of either polarity, the smaller: the full scale's contrast, in shares of 255.
            const int fullContrast = high > low ? 255 * (high - low) / std::max(high, 255 - low) : 0;
            const int inkContrast = std::max(255 - inkRow[x], fullContrast);
            const int contrast = 255 - row[x];
            const bool black = 255 - inkRow[x] >= kLeastInkContrast
                && contrast * kInkShareDen >= inkContrast * kInkShareNum;
            row[x] = black ? 0 : 255;
        }
    }
}

// Shades this close to black or white are ink, not a photo's: captions over photos are set in
// white or black, with a shadow, glow or outline that parts them from the photo.
constexpr int kExtremeShades = 64;
// Where the square kInkReach pixels around holds more than this share of such shades, they are a
// page or a panel, not letters on one: a white page has no white letters to read.
constexpr int kExtremeAreaPercent = 75;

// Black where `grey` is within kExtremeShades of black (of white, where `light`) and such shades
// are not most of the square around, white elsewhere. A page of that shade comes out blank.
QImage extremeShades(const QImage &grey, bool light)
{
    const int w = grey.width(), h = grey.height();
    // Summed-area table of the extreme shades, one row and column of zeros before the first.
    std::vector<int> sums(size_t(w + 1) * size_t(h + 1), 0);
    const auto at = [&](int x, int y) -> int & { return sums[size_t(y) * size_t(w + 1) + size_t(x)]; };
    for (int y = 0; y < h; ++y) {
        const uchar *in = grey.constScanLine(y);
        int running = 0;
        for (int x = 0; x < w; ++x) {
            running += light ? in[x] >= 255 - kExtremeShades : in[x] <= kExtremeShades;
            at(x + 1, y + 1) = at(x + 1, y) + running;
        }
    }
    QImage out(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *row = out.scanLine(y);
        const int top = std::max(0, y - kInkReach), bottom = std::min(h, y + kInkReach + 1);
        for (int x = 0; x < w; ++x) {
            const bool extreme = light ? in[x] >= 255 - kExtremeShades : in[x] <= kExtremeShades;
            bool ink = false;
            if (extreme) {
                const int left = std::max(0, x - kInkReach), right = std::min(w, x + kInkReach + 1);
                const int count = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
                ink = count * 100 <= kExtremeAreaPercent * (right - left) * (bottom - top);
            }
            row[x] = ink ? 0 : 255;
        }
    }
    return out;
}

void darkenMidShades(QImage &grey)
{
    static const std::array<uchar, 256> curve = [] {
        std::array<uchar, 256> shades{};
        for (int v = 0; v < 256; ++v)
            shades[v] = uchar(std::lround(255 * std::pow(v / 255.0, kMidShadePower)));
        return shades;
    }();
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            row[x] = curve[row[x]];
    }
}

QImage preparedGrey(QImage grey, double *scale)
{
    dark_backgrounds::darkOnWhite(grey, kBackgroundRadius, kDarkBelow);
    const bool enlarge = std::max(grey.width(), grey.height()) <= kEnlargeUpToSide;
    if (scale)
        *scale = enlarge ? kEnlargement : 1;
    if (enlarge)
        grey = grey.scaled(int(grey.width() * kEnlargement), int(grey.height() * kEnlargement), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    darkenMidShades(grey);
    return grey;
}

class Engine {
public:
    // Nothing when the language data cannot be loaded.
    static std::unique_ptr<Engine> start()
    {
        auto engine = std::unique_ptr<Engine>(new Engine);
        if (!engine->m_ready)
            return nullptr;
        return engine;
    }

    ~Engine() { m_api.End(); }

    QList<Line> read(const QImage &image)
    {
        const QImage grey = greyKeepingContrast(image);
        double scale = 1;
        QImage full = preparedGrey(grey, &scale);
        // Large text first: read at full scale its glyphs come out hollow, and their fragments
        // draw the small lines beside them into lines of their own. What is read of it is
        // painted over before the full reading.
        QList<Reading> reduced;
        // The picture as it is at kShadedReduction, read where large text is left unsure.
        QImage plain;
        const double plainShrink = scale / kShadedReduction;
        for (const double reduction : kLargeTextReductions) {
            const double shrink = scale / reduction;
            const QSize small(int(grey.width() * shrink), int(grey.height() * shrink));
            if (small.width() < kMinSide || small.height() < kMinSide)
                break;
            QImage shrunk = grey.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (reduction == kShadedReduction)
                plain = shrunk;
            dark_backgrounds::darkOnWhite(shrunk, kBackgroundRadius, kDarkBelow, dark_backgrounds::Edges::Ignored);
            // The same shades left to the engine's own threshold: it keeps what the cut below
            // breaks, bold serifs in colour, figures beside small labels, letters that an outline
            // sets off a photo (whose noise the cut by the ink's contrast blackens). A sixteenth
            // of the full reading's pixels.
            if (reduction == kShadedReduction)
                reduced.append(recognise(shrunk, shrink, reduction, Preparation::shaded));
            blackOrWhite(shrunk, dark_backgrounds::darkest(shrunk, kInkReach), shadesUnder(grey, small));
            reduced.append(recognise(shrunk, shrink, reduction));
        }
        QList<Reading> large = largeLines(reduced, scale);
        // Where those readings leave a line of large text unread, the picture as it is, its
        // backgrounds not divided out: light captions with a soft dark shadow over a photo, whose
        // shadow the division takes for the ink and the letters for the ground, and text on
        // busy photos, whose noise the cut blackens.
        bool readAsItWas = false;
        if (const QRectF unsure = leftUnread(reduced, large, scale); !plain.isNull() && !unsure.isEmpty()) {
            reduced.append(readAsItIs(plain, plainShrink, unsure));
            large = largeLines(reduced, scale);
            readAsItWas = true;
        }
        // A line small enough for the full reading is read again there on its own, before the
        // page is painted over, and the surer reading of the two is kept.
        QList<Reading> again;
        for (Reading &line : large) {
            if (beyondFullReading(line, scale))
                continue;
            const QRect area = QRectF(line.box.topLeft() * scale, line.box.size() * scale)
                                   .adjusted(-kCoverMargin, -kCoverMargin, kCoverMargin, kCoverMargin)
                                   .toAlignedRect() & full.rect();
            const QList<Reading> alone = recognise(full.copy(area), scale, 1);
            double confidence = 0, weight = 0;
            for (const Reading &other : alone) {
                const double characters = double(other.text.trimmed().size());
                confidence += other.confidence * characters;
                weight += characters;
            }
            if (weight == 0 || confidence / weight < line.confidence)
                continue;
            const QPointF origin = QPointF(area.topLeft()) / scale;
            for (const Reading &other : alone)
                again.append(Reading{other.text, other.box.translated(origin), other.confidence, line.reduction});
            line.text.clear();
        }
        large.removeIf([](const Reading &line) { return line.text.isEmpty(); });
        large.append(again);
        QPainter painter(&full);
        for (const Reading &line : large) {
            const QRectF box(line.letters.topLeft() * scale, line.letters.size() * scale);
            painter.fillRect(box.adjusted(-kCoverMargin, -kCoverMargin, kCoverMargin, kCoverMargin), Qt::white);
        }
        painter.end();
        QList<Reading> lines = recognise(full, scale, 1);
        // A caption over a photo that no reading makes a letter of: the picture as it is, all of it.
        if (!readAsItWas && !plain.isNull() && std::none_of(lines.cbegin(), lines.cend(), lettered)
            && std::none_of(large.cbegin(), large.cend(), lettered)) {
            reduced.append(readAsItIs(plain, plainShrink, QRectF(QPointF(0, 0), QSizeF(image.size()))));
            large = largeLines(reduced, scale);
        }
        for (const Reading &line : large) {
            // Where the painted box did not quite reach.
            lines.removeIf([&](const Reading &other) { return sameText(other.box, line.letters); });
        }
        for (const Reading &line : large) {
            qsizetype at = 0;
            while (at < lines.size() && lines[at].box.top() <= line.box.top())
                ++at;
            lines.insert(at, line);
        }
        // A line two readings stand for is one line of the text: a figure read alone at one
        // scale and within its row at another, a heading's last word, the heading twice, or a
        // line read with a word or two otherwise. Of two whose letters mostly lie in one place
        // and whose words mostly agree, the one that reads more stays, or the surer one.
        const auto standsFor = [&](qsizetype i, qsizetype j) {
            const Reading &part = lines[i], &whole = lines[j];
            if (!sameText(part.letters, whole.letters) || !mostWordsWithin(part.text, whole.text))
                return false;
            const qsizetype partLength = part.text.simplified().size(), wholeLength = whole.text.simplified().size();
            if (wholeLength != partLength)
                return wholeLength > partLength;
            return whole.confidence > part.confidence || (whole.confidence == part.confidence && j < i);
        };
        QList<bool> dropped(lines.size(), false);
        for (qsizetype i = 0; i < lines.size(); ++i)
            for (qsizetype j = 0; j < lines.size() && !dropped[i]; ++j)
                dropped[i] = j != i && !dropped[j] && standsFor(i, j);
        QList<Line> read;
        read.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!dropped[i])
                read.append(Line{std::move(lines[i].text), lines[i].box});
        return read;
    }

private:
    // Those from plain on are read only where the others leave large text unsure.
    enum class Preparation {
        // Backgrounds divided out, cut to black and white.
        cut,
        // Backgrounds divided out, the shades left to the engine's own threshold.
        shaded,
        // As it is, but grey.
        plain,
        // Black where the plain picture is near black, white elsewhere.
        darkest,
        // Black where the plain picture is near white, white elsewhere.
        lightest,
    };

    struct Reading {
        QString text;
        // In pixels of the image that was passed.
        QRectF box;
        // The engine's mean word confidence, 0 to 100.
        float confidence = 0;
        // The reduction of the reading it came from.
        double reduction = 1;
        // The part of `box` its letters cover, from the highest ascender to the lowest
        // descender: the box of a reduced reading's line also takes in specks of the small lines
        // beside it that the reading made nothing of, which painting it over would erase.
        QRectF letters = box;
        // How the picture it was read from was prepared.
        Preparation preparation = Preparation::cut;
        // Its confidence, raised where another reading makes the same words of it.
        double rank = 0;
    };

    // The lines of large text in `plain`, the picture as it is made `shrink` times the size of the
    // one passed, around `unsure` (in pixels of the one passed): thresholded by the engine over
    // that part alone, and tried inverted where a line reads poorly; and read in the black and
    // the white of it alone.
    QList<Reading> readAsItIs(const QImage &plain, double shrink, const QRectF &unsure)
    {
        const QRect area = QRectF(unsure.topLeft() * shrink, unsure.size() * shrink)
                               .adjusted(-kInkReach, -kInkReach, kInkReach, kInkReach)
                               .toAlignedRect() & plain.rect();
        QList<Reading> read;
        if (area.width() < kMinSide || area.height() < kMinSide)
            return read;
        const QImage part = plain.copy(area);
        const QPointF origin = QPointF(area.topLeft()) / shrink;
        const auto readPart = [&](const QImage &image, Preparation preparation) {
            for (Reading line : recognise(image, shrink, kShadedReduction, preparation)) {
                line.box.translate(origin);
                line.letters.translate(origin);
                read.append(line);
            }
        };
        m_api.SetVariable("tessedit_do_invert", "1");
        readPart(part, Preparation::plain);
        m_api.SetVariable("tessedit_do_invert", "0");
        readPart(extremeShades(part, false), Preparation::darkest);
        readPart(extremeShades(part, true), Preparation::lightest);
        return read;
    }

    // Where the lines of large text lie that a reading of `read` found, a letter or a digit in
    // them, and no line of `large` stands for, and those of `large` that no two scales agree on.
    static QRectF leftUnread(const QList<Reading> &read, const QList<Reading> &large, double scale)
    {
        QRectF unsure;
        for (const Reading &taken : large)
            if (taken.rank < kAgreedRank)
                unsure |= taken.box;
        for (const Reading &line : read)
            if (lettered(line) && line.letters.height() * scale / line.reduction >= kLargeLineFrom
                && std::none_of(large.cbegin(), large.cend(), [&](const Reading &taken) { return sameText(taken.box, line.box); }))
                unsure |= line.box;
        return unsure;
    }

    // Whether two lines come from one reading, whose lines are different text however their
    // boxes overlap.
    static bool oneReading(const Reading &a, const Reading &b)
    {
        return a.reduction == b.reduction && a.preparation == b.preparation;
    }

    // The lines of `grey`, an image `scale` times the size of the one passed and `reduction`
    // times smaller than the full reading's. The engine is told the full reading's density: the
    // text it is meant to read in either is of the sizes it reads best.
    QList<Reading> recognise(const QImage &grey, double scale, double reduction, Preparation preparation = Preparation::cut)
    {
        m_api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        m_api.SetSourceResolution(int(std::lround(kScreenDpi * scale * reduction)));
        QList<Reading> lines;
        if (m_api.Recognize(nullptr) != 0) {
            m_api.Clear();
            return lines;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                QString line = QString::fromUtf8(text ? text.get() : "");
                while (line.endsWith(QLatin1Char('\n')))
                    line.chop(1);
                if (reduction == 1)
                    line = word_spacing::lineText(*it, line);
                const QRectF box(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
                lines.append(Reading{line, box, it->Confidence(tesseract::RIL_TEXTLINE), reduction, box, preparation});
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                float rowHeight = 0, descenders = 0, ascenders = 0;
                if (reduction == 1 || !it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2))
                    continue;
                it->RowAttributes(&rowHeight, &descenders, &ascenders);
                const double baseline = std::max(y1, y2);
                const double rise = std::max<double>(top, baseline - rowHeight - descenders - 1);
                const double fall = std::min<double>(bottom, baseline - descenders + 1);
                if (rowHeight > 0 && rise < fall)
                    lines.last().letters = QRectF(box.left(), rise / scale, box.width(), (fall - rise) / scale);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        // The page's images and layout go now, not when the next image comes.
        m_api.Clear();
        return lines;
    }

    // The lines of large text that the reduced readings (of an image `scale` times the size of
    // the one passed) read surely, each in place of what other readings made of the same text
    // unless they read it more surely. Two readings at different scales that make the same words
    // of a line read it surely, however unsure the engine is of either.
    static QList<Reading> largeLines(const QList<Reading> &read, double scale)
    {
        QList<Reading> large;
        for (const Reading &line : read) {
            // Without a letter or a digit a line is an edge or a rule read as a bar or a
            // bracket, whose box would take the small lines beside it.
            if (!lettered(line))
                continue;
            const auto readAlike = [&](bool atAnotherScale) {
                return std::any_of(read.cbegin(), read.cend(), [&](const Reading &other) {
                    return !oneReading(other, line) && (!atAnotherScale || other.reduction != line.reduction)
                        && sameLine(other.box, line.box) && sameWords(other.text, line.text);
                });
            };
            // Readings at one scale, cut or not, see the same pixels and make the same mistakes:
            // only another scale's reading bears a line out.
            const bool agreed = readAlike(true);
            const bool surelyTwice = line.confidence >= kSurelyRead && readAlike(false);
            // Uncut, the haze beside a line's letters may take its box past any size.
            const double height = line.preparation == Preparation::cut ? line.box.height() : line.letters.height();
            if (height * scale / line.reduction < (surelyTwice ? kAgreedLineFrom : kLargeLineFrom))
                continue;
            const bool byExtremes = line.preparation == Preparation::darkest || line.preparation == Preparation::lightest;
            if (line.confidence < (byExtremes ? kSurelyReadByExtremes : kSurelyRead) && !agreed)
                continue;
            // Uncut, the haze of small lines may join a heading's line, whose box then takes in
            // other readings' lines, of other words, above or below its letters.
            if (line.preparation != Preparation::cut && !agreed
                && std::any_of(read.cbegin(), read.cend(), [&](const Reading &other) {
                       const double middle = other.box.center().y();
                       return other.preparation == Preparation::cut && lettered(other) && !sameLine(other.box, line.box)
                           && commonArea(other.box, line.box) > kSameText * area(other.box)
                           && (middle < line.letters.top() || middle > line.letters.bottom())
                           && !wordsWithin(other.text, line.text);
                   }))
                continue;
            // A line that two readings at different scales make the same words of goes before any
            // line one reading alone is sure of.
            const double rank = line.confidence + (agreed ? kAgreedRank : 0);
            QList<qsizetype> same;
            double confidence = 0, weight = 0;
            for (qsizetype i = 0; i < large.size(); ++i) {
                if (oneReading(large[i], line) || !oneLine(large[i], line))
                    continue;
                same.append(i);
                const double characters = double(large[i].text.trimmed().size());
                confidence += large[i].rank * characters;
                weight += characters;
            }
            if (weight > 0 && confidence / weight >= rank)
                continue;
            // The picture as it is, thresholded as a whole, may drop a coloured word beside black
            // ones: such a reading takes no line from one that reads more of its words.
            if (line.preparation >= Preparation::plain && !agreed
                && std::any_of(same.cbegin(), same.cend(), [&](qsizetype i) {
                       return wordsWithin(line.text, large[i].text) && !wordsWithin(large[i].text, line.text);
                   }))
                continue;
            for (qsizetype k = same.size() - 1; k >= 0; --k)
                large.removeAt(same[k]);
            large.append(line);
            large.last().rank = rank;
            // Uncut, a heading's line may take in the small line set close under it, which
            // painting it over would erase: its letters reach no further than any cut reading
            // that makes the same words of it sees them.
            if (line.preparation != Preparation::cut) {
                QRectF &letters = large.last().letters;
                for (const Reading &other : read)
                    if (other.preparation == Preparation::cut && oneLine(other, line) && sameWords(other.text, line.text)) {
                        letters.setTop(std::max(letters.top(), other.letters.top()));
                        letters.setBottom(std::min(letters.bottom(), other.letters.bottom()));
                    }
            }
        }
        return large;
    }

    static bool lettered(const Reading &line)
    {
        return std::any_of(line.text.cbegin(), line.text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    }

    static inline const QRegularExpression kNotWords{QStringLiteral("[^\\p{L}\\p{N}]+")};

    // Two readings' words alike, whatever specks of a ground they read as marks beside them.
    static bool sameWords(const QString &a, const QString &b)
    {
        const QStringList first = a.split(kNotWords, Qt::SkipEmptyParts), second = b.split(kNotWords, Qt::SkipEmptyParts);
        return !first.isEmpty() && first == second;
    }

    // Whether `part` has a word and every word of it is one of `whole`'s.
    static bool wordsWithin(const QString &part, const QString &whole)
    {
        const QStringList words = part.split(kNotWords, Qt::SkipEmptyParts), wholeWords = whole.split(kNotWords, Qt::SkipEmptyParts);
        return !words.isEmpty()
            && std::all_of(words.cbegin(), words.cend(), [&](const QString &word) { return wholeWords.contains(word); });
    }

    // Whether half the words of `part` or more are `whole`'s.
    static bool mostWordsWithin(const QString &part, const QString &whole)
    {
        const QStringList words = part.split(kNotWords, Qt::SkipEmptyParts), wholeWords = whole.split(kNotWords, Qt::SkipEmptyParts);
        const auto shared = std::count_if(words.cbegin(), words.cend(), [&](const QString &word) { return wholeWords.contains(word); });
        return !words.isEmpty() && 2 * shared >= words.size();
    }

    static double area(const QRectF &box) { return box.width() * box.height(); }

    static double commonArea(const QRectF &a, const QRectF &b)
    {
        const QRectF common = a & b;
        return common.isEmpty() ? 0 : common.width() * common.height();
    }

    // Whether a line of a reduced reading is too large for the full reading to read at all: its
    // glyphs come out hollow there. A line that is not the full reading reads too, and the surer
    // reading of the two is kept: shrunk to a few pixels a stroke, a letter of text not much
    // larger than the full reading's square may turn into another one.
    static bool beyondFullReading(const Reading &line, double scale)
    {
        return line.box.height() * scale >= 2 * kLargeLineFrom * kLargeTextReductions[0];
    }

    // Two readings of one line: as sameLine(), or the same words in a box that the haze of the
    // lines beside them grew, uncut, round the other's.
    static bool oneLine(const Reading &a, const Reading &b)
    {
        return sameLine(a.box, b.box) || (sameText(a.box, b.box) && sameWords(a.text, b.text));
    }

    // Two readings of one line, rather than a line and another one that a box grown at a
    // smaller scale reaches over: the larger box is mostly the smaller one.
    static bool sameLine(const QRectF &a, const QRectF &b)
    {
        const double larger = std::max(a.width() * a.height(), b.width() * b.height());
        return commonArea(a, b) > 0 && commonArea(a, b) >= kSameText * larger;
    }

    static bool sameText(const QRectF &a, const QRectF &b)
    {
        const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
        return commonArea(a, b) > 0 && commonArea(a, b) >= kSameText * smaller;
    }

    Engine()
    {
        // Nothing but recognition: no debug output on standard error.
        m_api.SetVariable("debug_file", "/dev/null");
        m_ready = m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
        if (!m_ready)
            return;
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        // Polarity is settled before the engine sees the image; trying every line inverted
        // again only costs time.
        m_api.SetVariable("tessedit_do_invert", "0");
    }

    tesseract::TessBaseAPI m_api;
    bool m_ready = false;
};

// The loaded engines. A reader borrows one for an image and gives it back; the number loaded
// is the number of images read at once, not the number of threads that ever read one. Idle
// engines are freed together after a quiet spell by a thread of their own.
class Engines {
public:
    static Engines &instance()
    {
        static Engines engines;
        return engines;
    }

    ~Engines()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_reaper.joinable())
            m_reaper.join();
    }

    std::unique_ptr<Engine> borrow()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<Engine> engine = std::move(m_idle.back());
                m_idle.pop_back();
                return engine;
            }
        }
        std::unique_ptr<Engine> engine = Engine::start();
        if (!engine) {
            reportUnavailable();
            return nullptr;
        }
        ++m_loaded;
        return engine;
    }

    void giveBack(std::unique_ptr<Engine> engine)
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(engine));
        m_lastReturn = Clock::now();
        if (!m_reaper.joinable())
            m_reaper = std::thread([this] { freeWhenQuiet(); });
        m_wake.notify_all();
    }

    void setQuietSpell(std::chrono::milliseconds spell)
    {
        std::lock_guard lock(m_mutex);
        m_quietSpell = spell;
        m_wake.notify_all();
    }

    int loaded() const { return m_loaded; }

private:
    void freeWhenQuiet()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_idle.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const Clock::time_point due = m_lastReturn + m_quietSpell;
            if (Clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            std::vector<std::unique_ptr<Engine>> freed = std::move(m_idle);
            m_idle.clear();
            m_loaded -= int(freed.size());
            lock.unlock();
            freed.clear();
            // The engines' models and the pages read leave the allocator's heaps fragmented
            // and held; hand what is free back to the system.
            ::malloc_trim(0);
            lock.lock();
        }
    }

    static void reportUnavailable()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
            qWarning().noquote() << "Text recognition is unavailable: Tesseract cannot load its English language data"
                                 << (prefix.isEmpty() ? QStringLiteral("(install tesseract-ocr-eng)")
                                                      : QStringLiteral("from TESSDATA_PREFIX=%1").arg(QString::fromLocal8Bit(prefix)));
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Engine>> m_idle;
    std::atomic<int> m_loaded = 0;
    Clock::time_point m_lastReturn;
    std::chrono::milliseconds m_quietSpell = kDefaultQuietSpell;
    std::thread m_reaper;
    bool m_stopping = false;
};

// An engine for the length of one image.
class Loan {
public:
    Loan() : m_engine(Engines::instance().borrow()) {}
    ~Loan()
    {
        if (m_engine)
            Engines::instance().giveBack(std::move(m_engine));
    }
    Loan(const Loan &) = delete;
    Loan &operator=(const Loan &) = delete;

    Engine *operator->() const { return m_engine.get(); }
    explicit operator bool() const { return bool(m_engine); }

private:
    std::unique_ptr<Engine> m_engine;
};

} // namespace

QImage prepared(const QImage &image, double *scale)
{
    return preparedGrey(greyKeepingContrast(image), scale);
}

std::optional<QList<Line>> readLines(const QImage &image)
{
    Loan engine;
    if (!engine)
        return std::nullopt;
    if (image.isNull() || image.width() < kMinSide || image.height() < kMinSide)
        return QList<Line>();
    runSingleThreaded();
    return engine->read(image);
}

bool available()
{
    return bool(Loan());
}

void setQuietSpell(std::chrono::milliseconds spell)
{
    Engines::instance().setQuietSpell(spell);
}

int loadedEngines()
{
    return Engines::instance().loaded();
}

} // namespace tesseract_engine
