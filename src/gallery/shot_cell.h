// One cell of the gallery grid: the tile with its thumbnail, selection border
// and favourite badge, the name, the detail line and the search excerpt with
// its hits in bold. Also what a click on a cell does to the selection.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

#include "core/shot.h"
#include "gallery/fifo_cache.h"
#include "gallery/thumb_cache.h"
#include "platform/image_pool.h"
#include "store/search_snippets.h"

class GalleryModel;
class Store;
class ThumbLoader;

namespace shot_cell {

// The tile is as wide as the thumbnail size and two thirds as high, halves
// rounded away from zero.
int tileHeight(double thumbSize);

// A stretch of an excerpt, bold where the search hit.
struct Run {
    QString text;
    bool strong = false;
    bool operator==(const Run &) const = default;
};
// The excerpt's U+0002 ... U+0003 hits as bold runs; each run of white space
// (line feeds included) is one space, and none comes first.
QList<Run> highlighted(const QString &snippet);

// A single click on `shot`: Ctrl toggles it, Shift adds the range from the
// selection's anchor (its smallest id) to it over the gallery's order, anything
// else makes it the only selection.
void click(Store &store, const Shot &shot, Qt::KeyboardModifiers modifiers);

// The fonts of the cell's lines, from the view's font.
QFont captionFont(const QFont &base);
QFont caption2Font(const QFont &base);
QFont headlineFont(const QFont &base);

// "Locked"; the time for a shot of no known application; else the group's title.
QString detailLabel(const Shot &shot, bool protectedShot);

} // namespace shot_cell

class ShotCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ShotCellDelegate(Store &store, GalleryModel &model, ThumbLoader &loader, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The tile's rectangle within a cell at `cell`.
    QRect tileRect(const QRect &cell) const;
    // While scrolling, new tiles are drawn with fast scaling; once the view
    // rests, smoothly (and kept scaled for the next frames).
    void setScrolling(bool scrolling) { m_scrolling = scrolling; }
    // Drops the scaled tiles and painted cells (the tile size changed).
    void clearScaled()
    {
        m_scaled.clear();
        m_cells.clear();
    }
    // A new image for `path` came in.
    void forgetScaled(const QString &path) { m_scaled.remove(path); }
    // The size a tile's image is fitted in.
    QSize imageArea() const;
    // `fitted`, made off the main thread from `image`, serves as the tile's
    // smooth copy when it is what the tile would make itself.
    void keepScaled(const QString &path, const QImage &image, const QImage &fitted);
    // Drops what was worked out from the shots (they were reloaded).
    void clearDetails()
    {
        m_details.clear();
        m_cells.clear();
    }
    // Whether the thumbnail of `path` could not be made; asked again only
    // after the shot changes.
    QSet<QString> &failedPaths() { return m_failed; }
    // The width a header row reports: the view's whole width.
    void setHeaderWidth(int width) { m_headerWidth = width; }
    // Heights of the cell's parts, for a view of `font`.
    int cellHeight() const;
    int headerHeight() const;
    void setBaseFont(const QFont &font);

private:
    void paintHeader(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const;
    // What a cell was painted from besides its shot, which a reload replaces.
    struct CellState {
        QSize size;
        double pixelRatio = 1;
        qint64 palette = 0;
        bool selected = false;
        bool protectedShot = false;
        // The thumbnail's cache key, 0 for none, and whether it was scaled smoothly.
        qint64 image = 0;
        bool smooth = false;
        SearchSnippets snippets;
    };
    // Paints a cell from scratch; notes in `state` how its tile was scaled.
    void paintShot(QPainter *painter, const QStyleOptionViewItem &option, const Shot &shot, const QImage &image,
                   CellState &state) const;
    // The tile of a cell: its frame, image and badge, within `tile`.
    void paintTile(QPainter *painter, const QPalette &palette, const QRect &tile, const Shot &shot, const QImage &image,
                   CellState &state) const;
    // Whether a cell painted in `was` differs from one in `now` in its tile at
    // most (its image, or its border on a change of selection).
    static bool sameBesidesTile(const CellState &was, const CellState &now)
    {
        return was.size == now.size && was.pixelRatio == now.pixelRatio && was.palette == now.palette
               && was.protectedShot == now.protectedShot && was.snippets == now.snippets;
    }
    // The tile's fill and border, the same for every cell of one size and look.
    QPixmap tileFrame(const QSize &size, bool selected, const QPalette &palette, double pixelRatio) const;
    // The tile's image scaled smoothly to `size`; null while scrolling when
    // it is not made yet.
    const QPixmap *smoothTile(const QString &path, const QImage &image, const QSize &size) const;
    // The detail line of an unprotected shot and its icon, worked out once per
    // shot (the group, the icon lookup and the time format are not cheap).
    struct Detail {
        QString label;
        QIcon icon;
    };
    const Detail &detailOf(const Shot &shot) const;

    Store &m_store;
    GalleryModel &m_model;
    ThumbLoader &m_loader;
    QFont m_caption, m_caption2, m_headline;
    int m_headerWidth = 0;
    bool m_scrolling = false;
    QSet<QString> m_failed;
    mutable QHash<qint64, Detail> m_details;
    // One smooth tile per thumbnail the cache can hold.
    mutable FifoCache<QString, QPixmap> m_scaled{ThumbCache::capacity};
    // Cells as painted, so that a frame of a scroll mostly copies them: the
    // rounded tiles, text layouts and glyphs are costly to draw again.
    struct Cell {
        CellState state;
        QImage image;
    };
    // A few screens' worth: enough to scroll back and forth without painting again.
    static constexpr qsizetype cellCapacity = 240;
    // Room for the kept cells and the few being replaced.
    mutable ImagePool m_cellImages{int(cellCapacity) + 16};
    mutable FifoCache<qint64, Cell> m_cells{cellCapacity};
    struct Frame {
        QSize size;
        double pixelRatio = 0;
        qint64 palette = 0;
        QPixmap plain, selected;
    };
    mutable Frame m_frame;
};
