// The grid layout of the gallery: day headers and cells in rows, as many
// columns of the thumbnail size as fit. Every cell is as large as every other
// and every header as high as every other, so the place of a row is worked out
// from the sections alone: a reload or a search of 100,000 shots lays out a few
// hundred sections, not every row. The store's selection is the only
// selection; the view has none of its own. Thumbnails are asked for only for
// the rows on screen, once scrolling pauses.
#pragma once

#include <QAbstractItemView>
#include <QHash>
#include <QTimer>

#include <functional>
#include <vector>

#include "core/shot.h"
#include "gallery/shot_menu.h"

class GalleryModel;
class ShotCellDelegate;
class Store;
class ThumbLoader;

namespace gallery_grid {
// Columns of `thumbSize` that fit in `width` with 16 of padding on both sides
// and 14 between them, at least 1; `previous` when the size is not usable.
int columns(double width, double thumbSize, int previous);
} // namespace gallery_grid

class GalleryGrid : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int sidePadding = 16;
    static constexpr int spacing = 14;
    static constexpr int verticalPadding = 12;

    GalleryGrid(Store &store, GalleryModel &model, ThumbLoader &loader, QWidget *parent = nullptr);
    ~GalleryGrid() override;

    ShotCellDelegate &delegate() const { return *m_delegate; }
    // The window's part in the context menu's commands.
    ShotActions actions;

    // Measures the columns and tells the store.
    void updateColumns();
    // The width the cells are laid out in, padding included.
    int layoutWidth() const;
    // Asks for the thumbnails of the rows on screen and drops the requests of
    // rows that left it.
    void requestVisibleThumbnails();

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    // A section's place: its first row and the top of its header, or of its
    // first line of cells when it has no header.
    struct Block {
        int firstRow = 0;
        bool header = false;
        int cells = 0;
        int top = 0;
    };
    const Shot *shotAt(const QPoint &point) const;
    // Places the sections again (the model, the width or the cell size changed).
    void relayout();
    int headerWidth() const;
    // The row's rectangle in the whole content, null when there is no such row.
    QRect contentRect(int row) const;
    // The rectangle of the `at`th cell of a section whose cells start at `top`.
    QRect cellRect(int top, int at) const;
    // Calls `visit(row, rect)` for the rows of `block`, or of every block,
    // that meet `area`, with their rectangles, in content coordinates.
    template<typename Visit>
    void forEachRow(const Block &block, const QRect &area, Visit visit) const;
    template<typename Visit>
    void forEachRow(const QRect &area, Visit visit) const;
    void thumbnailLoaded(const QString &path, const QImage &fitted);

    Store &m_store;
    GalleryModel &m_model;
    ThumbLoader &m_loader;
    ShotCellDelegate *m_delegate;
    std::vector<Block> m_blocks;
    int m_rows = 0;
    int m_columns = 1;
    QSize m_cell;
    int m_headerHeight = 0;
    int m_contentHeight = 0;
    QTimer m_restTimer;
    // The paths asked for, with the shot each is for, whose cell alone is
    // repainted when it comes in.
    QHash<QString, qint64> m_requested;
    // The store published records since the model's last refresh.
    bool m_recordsReplaced = false;
    // Which way the last scroll went: the thumbnails ahead of it are asked for.
    bool m_scrolledUp = false;
    QPoint m_pressPos;
    qint64 m_pressedID = 0;
};
