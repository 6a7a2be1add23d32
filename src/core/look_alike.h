// A closer look at two images whose perceptual hashes are near: the 64-bit
// hash sees little of a screenshot (a flat page has few left-to-right drops),
// so unrelated terminals or pages of one site hash a few bits apart. This
// compares the pictures themselves, at a size where lines of text still show.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace look_alike {

// The picture to compare: in colour (32-bit RGB), over white, at most 256
// pixels on its longer side, the aspect ratio kept. Null when the file cannot be read as an image.
// Safe on any thread.
QImage detail(const QString &path);
QImage detail(const QImage &image);

// The share (0 to 1) of the pixels of `a` that nothing at or next to their
// place in `b` resembles in grey and in colour alike, once `b` is laid over `a` (each axis scaled and
// shifted a little, as a resize or a crop of a few pixels moves it). 1 when
// either is null.
double unlikeShare(const QImage &a, const QImage &b);

// The same picture: a re-encoded, resized or slightly cropped copy, or one
// with a thin line drawn across it, but not another text in the same layout
// nor the same text on a page of another colour.
bool alike(const QImage &a, const QImage &b);

// A picture as the comparison at the scale of its glyphs reads it, made once
// per shot so that comparing two shots reads two small arrays, not two
// files: its grey at its own size (at most 1,600 pixels on its longer side),
// every tile of one level kept as that level alone (a near-blank page takes
// a few kilobytes), and a coarse grid of its colours. Safe on any thread.
class Glyphs {
public:
    Glyphs() = default;
    // `image` in any format (an 8-bit palette is taken as the colours it
    // stands for), transparent parts over white.
    explicit Glyphs(const QImage &image);

    bool isNull() const { return m_width == 0; }
    QSize size() const { return {m_width, m_height}; }
    // What it holds in memory, roughly.
    size_t bytes() const;
    // Its grey levels, row by row.
    std::vector<float> levels() const;
    // The mean colour differences (blue and red less grey) of each cell of a
    // coarse grid laid over the whole picture.
    const std::vector<std::int8_t> &colours() const { return m_colours; }
    // Tiles of 24 pixels a side, row by row; whether one is of one level
    // throughout, that level, and the level at a place.
    int columns() const { return m_columns; }
    int tiles() const { return int(m_start.size()); }
    bool isFlat(int tile) const { return m_start[size_t(tile)] < 0; }
    int flatLevel(int tile) const { return m_flat[size_t(tile)]; }
    int levelAt(int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_columns = 0;
    // For each tile, where its levels start in m_pixels, or -1 when every
    // level of it is m_flat's.
    std::vector<std::int32_t> m_start;
    std::vector<std::uint8_t> m_flat;
    std::vector<std::uint8_t> m_pixels;
    std::vector<std::int8_t> m_colours;
};

// Neighbouring tiles in which two pictures differ, in tiles of the smaller
// one; `overText` when strokes stand in some tile of it in both pictures (a
// word, a figure, a box or a line of the page), not on plain ground in one
// of them (a pointer over the page's background).
struct Patch {
    QRect tiles;
    bool overText = false;
};

// Where two pictures differ at the scale of their glyphs, once laid over one
// another at the smaller one's scale, aligned for a resize or a crop of a few
// pixels: the number of tiles in which they differ beyond what a re-encode or
// a resize leaves, gathered into patches. Another digit, seat or word differs
// in the tiles it stands in. Not comparable when either is null.
struct Differences {
    bool comparable = false;
    // The pictures' colours differ somewhere beyond what a re-encode leaves
    // (one page in blue, the other in crimson).
    bool otherColours = false;
    int tiles = 0;
    // Rows of tiles of the smaller picture.
    int rows = 0;
    QList<Patch> patches;
};
// With `enough`, pictures of one size are laid over one another as they are,
// and the comparison stops as soon as sameWhereTextStands() can only say no
// (pictures of other colours are not compared tile by tile at all): the
// tiles found so far are then all that is told.
Differences differences(const Glyphs &a, const Glyphs &b, bool enough = false);

// Whether two pictures say the same wherever text stands: no patch over text
// nor one as wide as a line of it (a row added), in the same colours; a
// pointer over plain ground is no difference. When `clockMoved` (their
// readings found other times of day), one patch the size of a clock's time
// is allowed for, in a bar along the top or the bottom edge.
bool sameWhereTextStands(const Differences &found, bool clockMoved);

// The pictures whole (any size, as decoded): the number of tiles in which
// they differ (differences()); -1 when either is null.
int differingTiles(const QImage &a, const QImage &b);

// Whether a copy differs nowhere: no tile at all.
bool sameEverywhere(const QImage &a, const QImage &b);

} // namespace look_alike
