// The grid layout of the gallery: day headers and cells in rows, as many
// columns of the thumbnail size as fit. The store's selection is the only
// selection; the view has none of its own. Thumbnails are asked for only for
// the rows on screen, once scrolling pauses.
#pragma once

#include <QListView>
#include <QTimer>

#include <functional>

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

class GalleryGrid : public QListView {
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

protected:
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

private:
    const Shot *shotAt(const QPoint &point) const;
    void relayout();
    void thumbnailLoaded(const QString &path);

    Store &m_store;
    GalleryModel &m_model;
    ThumbLoader &m_loader;
    ShotCellDelegate *m_delegate;
    QTimer m_restTimer;
    QSet<QString> m_requested;
    QPoint m_pressPos;
    qint64 m_pressedID = 0;
};
