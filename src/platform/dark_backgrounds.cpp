#include "dark_backgrounds.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace dark_backgrounds {

namespace {

// An edge between two areas runs where one side keeps a single shade for this many pixels
// across it...
constexpr int kPlainDepth = 6;
// ...and the other shade comes within this many pixels of it on the other side: text may start
// right at a window's edge, its first glyph touching it in some rows.
constexpr int kReach = 3;
// It must hold in kHolds of the kLength pixels along it on one side or the other of a point.
// Edges of windows and panels run straight for far longer; the strokes of lines of text never
// line up that well, nor do the specks of busy pictures.
constexpr int kLength = 25;
constexpr int kHolds = 22;

// What a pixel knows of the boundary on its left (between x - 1 and x) and the one above it
// (between y - 1 and y).
enum : uchar {
    // In this row: one shade for kPlainDepth pixels on the left, the other shade within kReach on
    // the right. The others alike, for the plain side on the right, above and below.
    PlainLeft = 1 << 0,
    PlainRight = 1 << 1,
    PlainAbove = 1 << 2,
    PlainBelow = 1 << 3,
    // The same held along the boundary: an edge.
    EdgeLeft = 1 << 4,
    EdgeRight = 1 << 5,
    EdgeAbove = 1 << 6,
    EdgeBelow = 1 << 7,
};

// Surroundings whose darkest and lightest shades lie this close hold no text, nor any edge: a
// plain area, or noise in one.
constexpr int kContrast = 48;

// Shades within this share of their background's, in hundredths of it, become white with it: the
// noise of a plain area, and the light fringe of a neighbouring area that a square reaches into.
constexpr quint64 kWhiteWithin = 102;

constexpr uchar kVerticalEdge = EdgeLeft | EdgeRight;
constexpr uchar kHorizontalEdge = EdgeAbove | EdgeBelow;

class EdgeMap {
public:
    EdgeMap(const QImage& grey, const QImage& cuts, Edges edges)
        : m_grey(grey)
        , m_cuts(cuts)
        , m_w(grey.width())
        , m_h(grey.height())
        , m_flags(size_t(m_w) * size_t(m_h), 0)
    {
        if (edges == Edges::Ignored)
            return;
        markPlainSidesInRows();
        markPlainSidesInColumns();
        markVerticalEdges();
        markHorizontalEdges();
        thinEdges();
    }

    const uchar* row(int y) const { return m_flags.data() + size_t(y) * size_t(m_w); }
    bool any() const { return m_any; }

private:
    uchar* row(int y) { return m_flags.data() + size_t(y) * size_t(m_w); }

    void markPlainSidesInRows()
    {
        for (int y = 0; y < m_h; ++y) {
            const uchar* grey = m_grey.constScanLine(y);
            const uchar* cut = m_cuts.constScanLine(y);
            uchar* flags = row(y);
            const auto dark = [&](int x) { return grey[x] < cut[x]; };
            // The run of one shade that ends at x - 1.
            int run = 0;
            for (int x = 1; x < m_w; ++x) {
                run = x >= 2 && dark(x - 1) == dark(x - 2) ? run + 1 : 1;
                if (run < kPlainDepth)
                    continue;
                for (int k = x; k < std::min(m_w, x + kReach); ++k) {
                    if (dark(k) != dark(x - 1)) {
                        flags[x] |= PlainLeft;
                        break;
                    }
                }
            }
            // The run that starts at x.
            run = 0;
            for (int x = m_w - 1; x >= 1; --x) {
                run = x + 1 < m_w && dark(x) == dark(x + 1) ? run + 1 : 1;
                if (run < kPlainDepth)
                    continue;
                for (int k = std::max(0, x - kReach); k < x; ++k) {
                    if (dark(k) != dark(x)) {
                        flags[x] |= PlainRight;
                        break;
                    }
                }
            }
        }
    }

    void markPlainSidesInColumns()
    {
        // Whether each pixel of row y is dark, row by row.
        std::vector<uchar> darkness(size_t(m_w) * size_t(m_h));
        for (int y = 0; y < m_h; ++y) {
            const uchar* grey = m_grey.constScanLine(y);
            const uchar* cut = m_cuts.constScanLine(y);
            uchar* dark = darkness.data() + size_t(y) * size_t(m_w);
            for (int x = 0; x < m_w; ++x)
                dark[x] = grey[x] < cut[x];
        }
        const auto line = [&](int y) -> const uchar* { return darkness.data() + size_t(y) * size_t(m_w); };
        std::vector<int> runs(size_t(m_w), 0);
        // Runs down each column that end at row y - 1.
        for (int y = 1; y < m_h; ++y) {
            uchar* flags = row(y);
            const uchar* above = line(y - 1);
            const uchar* twoAbove = y >= 2 ? line(y - 2) : nullptr;
            const uchar* from[kReach];
            const int reached = std::min(m_h - y, kReach);
            for (int k = 0; k < reached; ++k)
                from[k] = line(y + k);
            for (int x = 0; x < m_w; ++x) {
                const bool shade = above[x];
                runs[x] = twoAbove && shade == bool(twoAbove[x]) ? runs[x] + 1 : 1;
                if (runs[x] < kPlainDepth)
                    continue;
                for (int k = 0; k < reached; ++k) {
                    if (bool(from[k][x]) != shade) {
                        flags[x] |= PlainAbove;
                        break;
                    }
                }
            }
        }
        // Runs that start at row y.
        std::fill(runs.begin(), runs.end(), 0);
        for (int y = m_h - 1; y >= 1; --y) {
            uchar* flags = row(y);
            const uchar* here = line(y);
            const uchar* below = y + 1 < m_h ? line(y + 1) : nullptr;
            const uchar* from[kReach];
            const int reached = std::min(y, kReach);
            for (int k = 0; k < reached; ++k)
                from[k] = line(y - 1 - k);
            for (int x = 0; x < m_w; ++x) {
                const bool shade = here[x];
                runs[x] = below && shade == bool(below[x]) ? runs[x] + 1 : 1;
                if (runs[x] < kPlainDepth)
                    continue;
                for (int k = 0; k < reached; ++k) {
                    if (bool(from[k][x]) != shade) {
                        flags[x] |= PlainBelow;
                        break;
                    }
                }
            }
        }
    }

    // Counts each column's plain sides over the kLength rows up to a row, then over those from it.
    void markVerticalEdges()
    {
        std::vector<int> left(size_t(m_w), 0), right(size_t(m_w), 0);
        const auto mark = [&](int y, int leaving) {
            uchar* flags = row(y);
            const uchar* gone = leaving >= 0 && leaving < m_h ? row(leaving) : nullptr;
            for (int x = 0; x < m_w; ++x) {
                left[x] += (flags[x] & PlainLeft) != 0;
                right[x] += (flags[x] & PlainRight) != 0;
                if (gone) {
                    left[x] -= (gone[x] & PlainLeft) != 0;
                    right[x] -= (gone[x] & PlainRight) != 0;
                }
                if (left[x] >= kHolds)
                    flags[x] |= EdgeLeft;
                if (right[x] >= kHolds)
                    flags[x] |= EdgeRight;
            }
        };
        for (int y = 0; y < m_h; ++y)
            mark(y, y - kLength);
        std::fill(left.begin(), left.end(), 0);
        std::fill(right.begin(), right.end(), 0);
        for (int y = m_h - 1; y >= 0; --y)
            mark(y, y + kLength);
    }

    void markHorizontalEdges()
    {
        std::vector<int> above(size_t(m_w) + 1), below(size_t(m_w) + 1);
        for (int y = 0; y < m_h; ++y) {
            uchar* flags = row(y);
            above[0] = below[0] = 0;
            for (int x = 0; x < m_w; ++x) {
                above[x + 1] = above[x] + ((flags[x] & PlainAbove) != 0);
                below[x + 1] = below[x] + ((flags[x] & PlainBelow) != 0);
            }
            const auto holds = [&](const std::vector<int>& counts, int x) {
                return counts[x + 1] - counts[std::max(0, x + 1 - kLength)] >= kHolds
                    || counts[std::min(m_w, x + kLength)] - counts[x] >= kHolds;
            };
            for (int x = 0; x < m_w; ++x) {
                if (holds(above, x))
                    flags[x] |= EdgeAbove;
                if (holds(below, x))
                    flags[x] |= EdgeBelow;
            }
        }
    }

    // The other shade may come up to kReach pixels from the plain side, so an edge is found at
    // up to kReach places side by side; the one nearest the other shade is where it is.
    void thinEdges()
    {
        for (int y = 0; y < m_h; ++y) {
            uchar* flags = row(y);
            for (int x = 0; x < m_w; ++x) {
                for (int k = x + 1; k < std::min(m_w, x + kReach); ++k) {
                    if (flags[k] & EdgeLeft)
                        flags[x] &= uchar(~EdgeLeft);
                }
            }
            for (int x = m_w - 1; x >= 0; --x) {
                for (int k = std::max(0, x - kReach + 1); k < x; ++k) {
                    if (flags[k] & EdgeRight)
                        flags[x] &= uchar(~EdgeRight);
                }
            }
        }
        for (int y = 0; y < m_h; ++y) {
            uchar* flags = row(y);
            for (int k = y + 1; k < std::min(m_h, y + kReach); ++k) {
                const uchar* later = row(k);
                for (int x = 0; x < m_w; ++x) {
                    if (later[x] & EdgeAbove)
                        flags[x] &= uchar(~EdgeAbove);
                }
            }
        }
        for (int y = m_h - 1; y >= 0; --y) {
            uchar* flags = row(y);
            for (int k = std::max(0, y - kReach + 1); k < y; ++k) {
                const uchar* earlier = row(k);
                for (int x = 0; x < m_w; ++x) {
                    if (earlier[x] & EdgeBelow)
                        flags[x] &= uchar(~EdgeBelow);
                }
            }
        }
        for (const uchar flags : m_flags) {
            if (flags & (kVerticalEdge | kHorizontalEdge)) {
                m_any = true;
                break;
            }
        }
    }

    const QImage& m_grey;
    const QImage& m_cuts;
    const int m_w, m_h;
    std::vector<uchar> m_flags;
    bool m_any = false;
};

// Moves the span [first, last] of a pixel's square at `at` off the edges `before` (the last at or
// before `at`) and `after` (the next after it) in a line of `size` pixels: the square slides away
// from an edge rather than shrinking, so that it weighs as much of its own side as ever, and
// shrinks only to the room between two edges. Between two edges less than a radius apart lies a
// stroke or a rule, not an area: its own shade says nothing of its background, and the square
// stays where it was.
void offEdges(int at, int before, int after, int size, int radius, int& first, int& last)
{
    const bool cutBefore = before > at - radius && before > 0;
    const bool cutAfter = after <= at + radius && after < size;
    if (!cutBefore && !cutAfter)
        return;
    if (cutBefore && cutAfter && after - before <= radius)
        return;
    const int lowest = before > 0 ? before : 0;
    const int highest = after < size ? after - 1 : size - 1;
    if (cutBefore) {
        first = before;
        last = std::min(highest, before + 2 * radius);
    } else {
        last = after - 1;
        first = std::max(lowest, after - 1 - 2 * radius);
    }
}

// The darkest or the lightest of each run of 2 * reach + 1 values along a line of `size` values,
// `step` apart, centred on each value and cut short at the line's ends.
template<typename Better>
void extremes(const uchar* in, uchar* out, int size, int step, int reach, Better better, std::vector<int>& queue)
{
    // Positions whose values may still be the extreme of a later run, best first.
    queue.resize(size_t(size));
    int head = 0, tail = 0;
    for (int x = 0, entering = 0; x < size; ++x) {
        for (; entering < std::min(size, x + reach + 1); ++entering) {
            while (tail > head && !better(in[queue[tail - 1] * step], in[entering * step]))
                --tail;
            queue[tail++] = entering;
        }
        while (queue[head] < x - reach)
            ++head;
        out[x * step] = in[queue[head] * step];
    }
}

// The darkest (`better` is less) or the lightest of the square `reach` pixels around each pixel.
template<typename Better>
QImage squareExtremes(const QImage& grey, int reach, Better better)
{
    const int w = grey.width(), h = grey.height();
    QImage rows(grey.size(), QImage::Format_Grayscale8);
    std::vector<int> queue;
    for (int y = 0; y < h; ++y)
        extremes(grey.constScanLine(y), rows.scanLine(y), w, 1, reach, better, queue);
    QImage square(grey.size(), QImage::Format_Grayscale8);
    const int step = int(rows.bytesPerLine());
    for (int x = 0; x < w; ++x)
        extremes(rows.constBits() + x, square.bits() + x, h, step, reach, better, queue);
    return square;
}

} // namespace

QImage darkest(const QImage& grey, int reach)
{
    return squareExtremes(grey, reach, std::less<uchar>());
}

QImage cuts(const QImage& grey, int reach, int plain)
{
    const QImage darkest = squareExtremes(grey, reach, std::less<uchar>());
    const QImage lightest = squareExtremes(grey, reach, std::greater<uchar>());
    QImage cut(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* low = darkest.constScanLine(y);
        const uchar* high = lightest.constScanLine(y);
        uchar* out = cut.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            out[x] = high[x] - low[x] >= kContrast ? uchar((low[x] + high[x] + 1) / 2) : uchar(plain);
    }
    return cut;
}

// A pixel's square is summed from running sums: one total per column over the rows of the square.
// Squares cut short by an edge are summed from a few rows of a summed-area table instead. Either
// way the extra memory grows with the width, beside the maps of edges and cuts.
namespace {

// Calls visit(x, y, sums, count) for every pixel, in rows from the top, with the sums over its
// square of each of the 8-bit `planes` (all of one size) and the number of pixels in the square.
template<size_t N, typename Visit>
void squares(const std::array<const QImage*, N>& planes, const EdgeMap& edges, int radius, Visit visit)
{
    const int w = planes[0]->width(), h = planes[0]->height();
    std::array<std::vector<quint32>, N> columns;
    for (auto& column : columns)
        column.assign(size_t(w), 0);
    // Running sums from the top row down of the rows' prefix sums, kept for the rows
    // y - 2 * radius - 1 ... y + 2 * radius, as far as a square may slide, by row % (4 * radius + 2);
    // row -1 is all zeros. The sum of any rectangle within them is four lookups: the totals wrap
    // around, and their differences are exact.
    const int reach = 2 * radius;
    const int ringRows = 2 * reach + 2;
    std::array<std::vector<quint32>, N> integrals;
    if (edges.any()) {
        for (auto& integral : integrals)
            integral.assign(size_t(ringRows) * size_t(w + 1), 0);
    }
    const auto integralRow = [&](size_t p, int y) {
        return integrals[p].data() + size_t((y % ringRows + ringRows) % ringRows) * size_t(w + 1);
    };
    const auto addPrefixes = [&](int y) {
        if (!edges.any())
            return;
        for (size_t p = 0; p < N; ++p) {
            const quint32* above = integralRow(p, y - 1);
            quint32* sums = integralRow(p, y);
            const uchar* row = planes[p]->constScanLine(y);
            quint32 running = 0;
            sums[0] = 0;
            for (int x = 0; x < w; ++x) {
                running += row[x];
                sums[x + 1] = above[x + 1] + running;
            }
        }
    };
    // Per column: the last edge at or above the current row, and the next one below it.
    std::vector<int> edgeAbove(size_t(w), -1), edgeBelow(size_t(w), 0);
    // Per pixel of the current row: the next edge on its right.
    std::vector<int> edgeRight(size_t(w), w);

    for (size_t p = 0; p < N; ++p) {
        for (int y = 0; y < std::min(radius, h); ++y) {
            const uchar* row = planes[p]->constScanLine(y);
            for (int x = 0; x < w; ++x)
                columns[p][x] += row[x];
        }
    }
    for (int y = 0; y < std::min(reach, h); ++y)
        addPrefixes(y);
    std::array<quint32, N> sums, totals;
    for (int y = 0; y < h; ++y) {
        for (size_t p = 0; p < N; ++p) {
            if (y + radius < h) {
                const uchar* entering = planes[p]->constScanLine(y + radius);
                for (int x = 0; x < w; ++x)
                    columns[p][x] += entering[x];
            }
            if (y - radius - 1 >= 0) {
                const uchar* leaving = planes[p]->constScanLine(y - radius - 1);
                for (int x = 0; x < w; ++x)
                    columns[p][x] -= leaving[x];
            }
        }
        if (y + reach < h)
            addPrefixes(y + reach);
        const uchar* flags = edges.row(y);
        if (edges.any()) {
            int next = w;
            for (int x = w - 1; x >= 0; --x) {
                edgeRight[x] = next;
                if (flags[x] & kVerticalEdge)
                    next = x;
            }
        }
        const int top = std::max(0, y - radius), bottom = std::min(h - 1, y + radius);
        const quint32 rows = quint32(bottom - top + 1);
        for (size_t p = 0; p < N; ++p) {
            sums[p] = 0;
            for (int x = 0; x < std::min(radius, w); ++x)
                sums[p] += columns[p][x];
        }
        int edgeLeft = -1;
        for (int x = 0; x < w; ++x) {
            for (size_t p = 0; p < N; ++p) {
                if (x + radius < w)
                    sums[p] += columns[p][x + radius];
                if (x - radius - 1 >= 0)
                    sums[p] -= columns[p][x - radius - 1];
            }
            const int left = std::max(0, x - radius), right = std::min(w - 1, x + radius);
            totals = sums;
            quint32 count = rows * quint32(right - left + 1);
            if (edges.any()) {
                if (flags[x] & kVerticalEdge)
                    edgeLeft = x;
                if (flags[x] & kHorizontalEdge)
                    edgeAbove[x] = y;
                if (edgeBelow[x] <= y) {
                    int below = std::max(edgeBelow[x], y) + 1;
                    while (below < h && !(edges.row(below)[x] & kHorizontalEdge))
                        ++below;
                    edgeBelow[x] = below;
                }
                int l = left, r = right, t = top, b = bottom;
                offEdges(x, edgeLeft, edgeRight[x], w, radius, l, r);
                offEdges(y, edgeAbove[x], edgeBelow[x], h, radius, t, b);
                if (l != left || r != right || t != top || b != bottom) {
                    for (size_t p = 0; p < N; ++p) {
                        const quint32* last = integralRow(p, b);
                        const quint32* beforeFirst = integralRow(p, t - 1);
                        totals[p] = last[r + 1] - last[l] - beforeFirst[r + 1] + beforeFirst[l];
                    }
                    count = quint32(r - l + 1) * quint32(b - t + 1);
                }
            }
            visit(x, y, totals, count);
        }
    }
}

void lightenOrEvenOut(QImage& grey, int radius, int threshold, bool even, Edges kept)
{
    const QImage cut = cuts(grey, 2 * radius, threshold);
    const EdgeMap edges(grey, cut, kept);
    QImage settled(grey.size(), QImage::Format_Grayscale8);
    // Each pixel's shade where it lies on its background's side of its cut, with its polarity
    // settled, and 0 on the text's side; and 1 or 0 for which side.
    QImage backgroundShades, onBackground;
    if (even) {
        backgroundShades = QImage(grey.size(), QImage::Format_Grayscale8);
        onBackground = QImage(grey.size(), QImage::Format_Grayscale8);
    }
    const uchar *greyRow = nullptr, *cutRow = nullptr;
    uchar *settledRow = nullptr, *shadesRow = nullptr, *sideRow = nullptr;
    squares<1>({&grey}, edges, radius, [&](int x, int y, const std::array<quint32, 1>& sum, quint32 count) {
        if (x == 0) {
            greyRow = grey.constScanLine(y);
            cutRow = cut.constScanLine(y);
            settledRow = settled.scanLine(y);
            shadesRow = even ? backgroundShades.scanLine(y) : nullptr;
            sideRow = even ? onBackground.scanLine(y) : nullptr;
        }
        const uchar shade = greyRow[x];
        const uchar at = cutRow[x];
        const bool dark = sum[0] < quint32(at) * count;
        settledRow[x] = dark ? uchar(255 - shade) : shade;
        if (even) {
            const bool background = dark ? shade <= at : shade >= at;
            shadesRow[x] = background ? settledRow[x] : 0;
            sideRow[x] = background;
        }
    });
    if (!even) {
        grey = settled;
        return;
    }
    // The mean of the background's side of each square is its background's shade, whatever share
    // of it the text takes: each shade divided by it keeps its contrast to the background, the
    // soft edges of small glyphs included.
    const uchar* settledIn = nullptr;
    uchar* evenedOut = nullptr;
    squares<2>({&backgroundShades, &onBackground}, edges, radius,
               [&](int x, int y, const std::array<quint32, 2>& sums, quint32) {
                   if (x == 0) {
                       settledIn = settled.constScanLine(y);
                       evenedOut = grey.scanLine(y);
                   }
                   const quint64 shade = settledIn[x];
                   // Inside a stroke wider than the square all is text: it stays as it was settled.
                   const quint64 background = sums[1] == 0 ? 255 : sums[0];
                   const quint64 count = sums[1] == 0 ? 1 : sums[1];
                   evenedOut[x] = background == 0
                       ? 255
                       : uchar(std::min<quint64>(255, shade * 255 * count * kWhiteWithin / (background * 100)));
               });
}

} // namespace

void lighten(QImage& grey, int radius, int threshold)
{
    lightenOrEvenOut(grey, radius, threshold, false, Edges::Respected);
}

void darkOnWhite(QImage& grey, int radius, int threshold, Edges edges)
{
    lightenOrEvenOut(grey, radius, threshold, true, edges);
}

} // namespace dark_backgrounds
