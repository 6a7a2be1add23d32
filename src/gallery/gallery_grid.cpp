#include "gallery/gallery_grid.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <cmath>

#include "core/settings.h"
#include "gallery/gallery_keys.h"
#include "gallery/gallery_model.h"
#include "gallery/shot_cell.h"
#include "gallery/shot_menu.h"
#include "gallery/thumb.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "store/store.h"

namespace gallery_grid {

int columns(double width, double thumbSize, int previous)
{
    const double q = (width - 18) / (thumbSize + 14);
    if (!(thumbSize > 0) || !std::isfinite(q) || q > 1e9)
        return previous;
    return std::max(1, int(q));
}

} // namespace gallery_grid

namespace {
constexpr int leftMargin = GalleryGrid::sidePadding - GalleryGrid::spacing;
constexpr int rightMargin = leftMargin - 1;
// How long scrolling must pause before the rows on screen get their thumbnails.
constexpr int restMs = 120;
} // namespace

GalleryGrid::GalleryGrid(Store &store, GalleryModel &model, ThumbLoader &loader, QWidget *parent)
    : QListView(parent)
    , m_store(store)
    , m_model(model)
    , m_loader(loader)
    , m_delegate(new ShotCellDelegate(store, model, loader, this))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setBatchSize(1000);
    // The view puts `spacing` before each cell and wants more than `spacing`
    // after the last of a row: margins of two on the left and one on the right
    // make the side padding, and a row that fits exactly stays one row.
    setSpacing(spacing);
    setViewportMargins(leftMargin, 0, rightMargin, 0);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setMouseTracking(false);
    setItemDelegate(m_delegate);
    setModel(&model);
    verticalScrollBar()->setSingleStep(40);

    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(restMs);
    connect(&m_restTimer, &QTimer::timeout, this, [this] {
        m_delegate->setScrolling(false);
        requestVisibleThumbnails();
        viewport()->update();
    });
    connect(&loader, &ThumbLoader::loaded, this, &GalleryGrid::thumbnailLoaded);
    connect(&loader, &ThumbLoader::failed, this, [this](const QString &path) {
        if (m_requested.remove(path))
            m_delegate->failedPaths().insert(path);
    });
    connect(&store, &Store::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&store, &Store::unlockedSensitiveIDsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&store, &Store::snippetsChanged, this, [this] { relayout(); });
    connect(&store.settings(), &Settings::thumbSizeChanged, this, [this] {
        m_delegate->clearScaled();
        updateColumns();
        relayout();
    });
    connect(&store.settings(), &Settings::protectSensitiveChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &GalleryModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // A changed shot may have a readable file again.
        for (int row = from.row(); row <= to.row(); ++row) {
            if (const Shot *shot = m_model.shotAt(row))
                m_delegate->failedPaths().remove(shot->path);
        }
    });
    connect(&model, &GalleryModel::refreshed, this, [this] {
        m_delegate->clearDetails();
        m_restTimer.start();
    });
}

GalleryGrid::~GalleryGrid()
{
    m_loader.releaseAll(this);
}

void GalleryGrid::relayout()
{
    // Cells are as high as their content: a change of font, size or search
    // changes every row.
    scheduleDelayedItemsLayout();
    m_restTimer.start();
}

int GalleryGrid::layoutWidth() const
{
    return viewport()->width() + leftMargin + rightMargin;
}

void GalleryGrid::updateColumns()
{
    m_store.gridColumns = gallery_grid::columns(layoutWidth(), m_store.settings().thumbSize(), m_store.gridColumns);
}

void GalleryGrid::resizeEvent(QResizeEvent *event)
{
    // The cells sit `sidePadding` in from both sides and `spacing` apart: the
    // grid's spacing puts half a gap around each cell, the margins the rest.
    m_delegate->setHeaderWidth(layoutWidth() - 2 * sidePadding);
    QListView::resizeEvent(event);
    updateColumns();
    m_restTimer.start();
}

void GalleryGrid::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    m_delegate->setHeaderWidth(layoutWidth() - 2 * sidePadding);
    updateColumns();
    m_restTimer.start();
}

void GalleryGrid::hideEvent(QHideEvent *event)
{
    m_loader.releaseAll(this);
    m_requested.clear();
    QListView::hideEvent(event);
}

void GalleryGrid::scrollContentsBy(int dx, int dy)
{
    m_delegate->setScrolling(true);
    m_restTimer.start();
    QListView::scrollContentsBy(dx, dy);
}

void GalleryGrid::requestVisibleThumbnails()
{
    const QRect area = viewport()->rect();
    // The first row on screen; cells are at least a tile high, so a few probes
    // down the left edge find it.
    QModelIndex first;
    for (int y = 0; y < area.height() && !first.isValid(); y += 8) {
        for (int x : {sidePadding + 2, area.width() / 2}) {
            first = indexAt(QPoint(x, y));
            if (first.isValid())
                break;
        }
    }
    QList<const Shot *> onScreen;
    for (int row = first.isValid() ? std::max(0, first.row() - 1) : 0; row < m_model.rowCount(); ++row) {
        const QRect rect = visualRect(m_model.index(row));
        if (rect.top() > area.bottom())
            break;
        if (!rect.intersects(area))
            continue;
        const Shot *shot = m_model.shotAt(row);
        if (!shot || m_store.isProtected(*shot) || m_delegate->failedPaths().contains(shot->path)
            || m_loader.cache().contains(shot->path))
            continue;
        onScreen.append(shot);
    }
    QSet<QString> wanted;
    for (const Shot *shot : std::as_const(onScreen))
        wanted.insert(shot->path);
    // Rows that scrolled away before their decode began are dropped.
    for (const QString &path : std::as_const(m_requested)) {
        if (!wanted.contains(path))
            m_loader.release(path, this);
    }
    m_requested = wanted;
    // Newest requests decode first: ask bottom-up so the top rows come first.
    for (auto it = onScreen.crbegin(); it != onScreen.crend(); ++it) {
        // Sensitive shots' thumbnails stay out of the shared desktop cache.
        m_loader.request((*it)->path, (*it)->sensitive.isEmpty(), this);
    }
}

void GalleryGrid::thumbnailLoaded(const QString &path)
{
    m_delegate->forgetScaled(path);
    if (!m_requested.remove(path))
        return;
    viewport()->update();
}

const Shot *GalleryGrid::shotAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? m_model.shotAt(index.row()) : nullptr;
}

void GalleryGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressPos = event->position().toPoint();
    const Shot *shot = shotAt(m_pressPos);
    m_pressedID = shot ? shot->id : 0;
    if (event->button() == Qt::LeftButton && shot) {
        // The modifiers of the click itself.
        shot_cell::click(m_store, *shot, event->modifiers());
    }
}

void GalleryGrid::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressedID
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag(Qt::CopyAction);
        m_pressedID = 0;
    }
}

void GalleryGrid::mouseReleaseEvent(QMouseEvent *)
{
    m_pressedID = 0;
}

void GalleryGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Shot *shot = shotAt(event->position().toPoint());
    if (!shot || event->button() != Qt::LeftButton)
        return;
    const Shot copy = *shot;
    Store *store = &m_store;
    m_store.withAccess({copy}, [store, copy] { store->open(copy); });
}

void GalleryGrid::startDrag(Qt::DropActions)
{
    const int row = m_model.rowOf(m_pressedID);
    const Shot *shot = m_model.shotAt(row);
    if (!shot)
        return;
    const bool hidden = m_store.isProtected(*shot);
    auto *drag = new QDrag(this);
    drag->setMimeData(m_model.mimeData({m_model.index(row)}));
    QPixmap image(160, 110);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        Thumb::paint(painter, image.rect(), hidden ? QImage() : m_loader.cache().image(shot->path), hidden, palette());
    }
    drag->setPixmap(image);
    drag->exec(Qt::CopyAction);
}

void GalleryGrid::keyPressEvent(QKeyEvent *event)
{
    if (!gallery_keys::handle(m_store, event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Keep the moving end of the selection on screen.
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return;
    const ShotList &order = m_store.ordered();
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    for (qsizetype n = 0; n < order.size(); ++n) {
        const qint64 id = order[forward ? order.size() - 1 - n : n].id;
        if (m_store.selection().contains(id)) {
            scrollTo(m_model.index(m_model.rowOf(id)));
            break;
        }
    }
}

void GalleryGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const Shot *shot = shotAt(event->pos());
    if (!shot)
        return;
    QMenu menu(this);
    shot_menu::populate(menu, m_store, *shot, actions);
    menu.exec(event->globalPos());
}
