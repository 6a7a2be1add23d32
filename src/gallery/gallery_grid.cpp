/*
 * Shows the gallery model as a grid and works out all geometry itself instead of asking per item.
 * relayout turns the model's sections into blocks, each with its first row, an optional header
 * row, its cell count and its top y. visualRect, indexAt, painting and thumbnail requests all find
 * their block by binary search. Every scroll step marks the delegate as scrolling and restarts a
 * rest timer. When the timer fires, the rows on screen and one screen ahead are requested from the
 * ThumbLoader, whose loaded, failed and stale signals update the delegate's scaled images and
 * failure set. Mouse, key and menu input go to the store's selection, drag and menu helpers.
 */
#include "gallery/gallery_grid.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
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

// Worked example: width 1000 and thumbSize 200 give (1000 - 18) / 214 = 4.59, so 4 columns.
int columns(double width, double thumbSize, int previous)
{
    const double q = (width - 18) / (thumbSize + 14);
    // A zero, negative or NaN thumb size, or a non-finite or huge quotient, keeps the previous
    // count. A negative quotient from a narrow width still gives one column.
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
    : QAbstractItemView(parent)
    , m_store(store)
    , m_model(model)
    , m_loader(loader)
    , m_delegate(new ShotCellDelegate(store, model, loader, this))
{
    // Margins of two on the left and one on the right, with `spacing` before
    // each cell, make the side padding.
    setViewportMargins(leftMargin, 0, rightMargin, 0);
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

    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(restMs);
    // After the rest interval the delegate leaves scrolling mode, and the rows now on screen are
    // requested and repainted.
    connect(&m_restTimer, &QTimer::timeout, this, [this] {
        m_delegate->setScrolling(false);
        requestVisibleThumbnails();
        viewport()->update();
    });
    connect(&loader, &ThumbLoader::loaded, this, &GalleryGrid::thumbnailLoaded);
    // A failure is recorded only for a path this view still wants; a path released earlier stays
    // unmarked.
    connect(&loader, &ThumbLoader::failed, this, [this](const QString &path) {
        if (m_requested.remove(path))
            m_delegate->failedPaths().insert(path);
    });
    // A stale thumbnail drops its scaled copy and its failure mark, and the rows on screen are
    // requested again so it is remade.
    connect(&loader, &ThumbLoader::stale, this, [this](const QString &path) {
        m_delegate->forgetScaled(path);
        m_delegate->failedPaths().remove(path);
        requestVisibleThumbnails();
        viewport()->update();
    });
    connect(&store, &Store::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&store, &Store::unlockedSensitiveIDsChanged, viewport(), qOverload<>(&QWidget::update));
    // relayout re-reads the cell and header heights from the delegate.
    connect(&store, &Store::snippetsChanged, this, [this] { relayout(); });
    connect(&store.settings(), &Settings::thumbSizeChanged, this, [this] {
        m_delegate->clearScaled();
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
    // A search or a filter shows other rows of the same records: what the
    // cells worked out from the records holds until the store publishes new ones.
    connect(&store, &Store::shotsChanged, this, [this] { m_recordsReplaced = true; });
    // Rows come and go in the middle of a refresh, while the model's sections
    // are those of before: the layout follows once the refresh is over.
    connect(&model, &GalleryModel::refreshed, this, [this] {
        // exchange reads and resets the flag, so the details are cleared once per shotsChanged and
        // not on every later refresh.
        if (std::exchange(m_recordsReplaced, false))
            m_delegate->clearDetails();
        relayout();
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { relayout(); });
    relayout();
}

GalleryGrid::~GalleryGrid()
{
    // Drops every request this view made with itself as requester.
    m_loader.releaseAll(this);
}

void GalleryGrid::relayout()
{
    updateColumns();
    // The column count is clamped to at least 1, because every division by m_columns below depends
    // on it.
    m_columns = std::max(1, m_store.gridColumns);
    m_cell = QSize(int(std::lround(m_store.settings().thumbSize())), m_delegate->cellHeight());
    m_headerHeight = m_delegate->headerHeight();
    m_blocks.clear();
    const QList<ShotSection> &sections = m_model.sections();
    m_blocks.reserve(sections.size());
    int row = 0;
    int y = spacing;
    for (const ShotSection &section : sections) {
        // An untitled section has no header row.
        const Block block{row, !section.title.isEmpty(), int(section.shots.size()), y};
        m_blocks.push_back(block);
        if (block.header) {
            ++row;
            y += m_headerHeight + spacing;
        }
        row += block.cells;
        // Ceiling division. With 4 columns, a titled section of 10 shots takes rows r to r+10 and
        // a height of header + spacing + 3 × (cell height + spacing).
        y += (block.cells + m_columns - 1) / m_columns * (m_cell.height() + spacing);
    }
    m_rows = row;
    m_contentHeight = y;
    updateGeometries();
    viewport()->update();
    // A change of font, size or search changes every cell.
    m_restTimer.start();
}

void GalleryGrid::doItemsLayout()
{
    relayout();
    QAbstractItemView::doItemsLayout();
}

void GalleryGrid::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    // Content shorter than the viewport gives a range of 0, so it cannot scroll.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    QAbstractItemView::updateGeometries();
}

int GalleryGrid::verticalOffset() const
{
    return verticalScrollBar()->value();
}

int GalleryGrid::headerWidth() const
{
    return std::max(1, layoutWidth() - 2 * sidePadding);
}

QRect GalleryGrid::contentRect(int row) const
{
    // Rows out of range and an empty layout give a null rect, which visualRect and scrollTo treat
    // as "nowhere".
    if (row < 0 || row >= m_rows || m_blocks.empty())
        return {};
    // The first block starting after `row` is found, and the block before it holds the row. The
    // first block starts at row 0, so `after` is never begin().
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                        [](int r, const Block &block) { return r < block.firstRow; });
    const Block &block = *(after - 1);
    int at = row - block.firstRow;
    int top = block.top;
    if (block.header) {
        if (at == 0)
            return QRect(spacing, top, headerWidth(), m_headerHeight);
        --at;
        top += m_headerHeight + spacing;
    }
    return cellRect(top, at);
}

QRect GalleryGrid::cellRect(int top, int at) const
{
    return QRect(QPoint(spacing + at % m_columns * (m_cell.width() + spacing), top + at / m_columns * (m_cell.height() + spacing)),
                 m_cell);
}

QRect GalleryGrid::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != &m_model)
        return {};
    const QRect rect = contentRect(index.row());
    // Content coordinates become viewport coordinates by subtracting the scroll offset.
    return rect.isNull() ? rect : rect.translated(0, -verticalOffset());
}

QModelIndex GalleryGrid::indexAt(const QPoint &point) const
{
    const int y = point.y() + verticalOffset();
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), y,
                                        [](int y, const Block &block) { return y < block.top; });
    // A point above the first block's top, in the leading spacing, hits nothing.
    if (after == m_blocks.begin())
        return {};
    const Block &block = *(after - 1);
    int row = block.firstRow;
    int within = y - block.top;
    if (block.header) {
        // A header row is hit only within its own horizontal extent.
        if (within < m_headerHeight)
            return point.x() >= spacing && point.x() < spacing + headerWidth() ? m_model.index(row) : QModelIndex();
        within -= m_headerHeight + spacing;
        ++row;
    }
    const int pitchX = m_cell.width() + spacing, pitchY = m_cell.height() + spacing;
    const int x = point.x() - spacing;
    // A point in the gap after a header, between cells or right of the last column hits no cell.
    if (within < 0 || x < 0 || within % pitchY >= m_cell.height() || x % pitchX >= m_cell.width() || x / pitchX >= m_columns)
        return {};
    const int at = within / pitchY * m_columns + x / pitchX;
    return at < block.cells ? m_model.index(row + at) : QModelIndex();
}

void GalleryGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (rect.isNull())
        return;
    // A gap's worth of room around the row.
    const QRect room = rect.adjusted(0, -spacing, 0, spacing);
    const QRect area = viewport()->rect();
    QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    // If the row's room is taller than the viewport, the min in the next branch aligns its top
    // instead of its bottom, so its top stays visible.
    if (hint == PositionAtTop || (hint == EnsureVisible && room.top() < area.top()))
        value += room.top();
    else if (hint == PositionAtBottom || (hint == EnsureVisible && room.bottom() > area.bottom()))
        value += std::min(room.bottom() - area.bottom(), room.top());
    else if (hint == PositionAtCenter)
        value += room.center().y() - area.center().y();
    bar->setValue(value);
}

void GalleryGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int offset = verticalOffset();
    // Cells that came in update their own rectangles: only the cells in the
    // region are painted, not every cell of its bounding rectangle.
    const QRegion region = event->region().translated(0, offset);
    painter.translate(0, -offset);
    // Cells are gathered over the bounding rectangle and then filtered against the exact region.
    forEachRow(region.boundingRect(), [&](int row, const QRect &rect) {
        if (!region.intersects(rect))
            return;
        option.rect = rect;
        m_delegate->paint(&painter, option, m_model.index(row));
    });
}

// Visits the header and then only the lines of cells that can meet `area`, computed by division,
// so the cost follows the area and not the block's size.
template<typename Visit>
void GalleryGrid::forEachRow(const Block &block, const QRect &area, Visit visit) const
{
    int row = block.firstRow;
    int top = block.top;
    if (block.header) {
        const QRect header(spacing, top, headerWidth(), m_headerHeight);
        if (header.intersects(area))
            visit(row, header);
        ++row;
        top += m_headerHeight + spacing;
    }
    if (area.bottom() < top)
        return;
    const int pitchY = m_cell.height() + spacing;
    const int lines = (block.cells + m_columns - 1) / m_columns;
    const int first = std::max(0, (area.top() - top) / pitchY);
    const int last = std::min(lines - 1, (area.bottom() - top) / pitchY);
    for (int line = first; line <= last; ++line) {
        for (int column = 0; column < m_columns; ++column) {
            const int at = line * m_columns + column;
            if (at >= block.cells)
                break;
            const QRect rect = cellRect(top, at);
            if (rect.intersects(area))
                visit(row + at, rect);
        }
    }
}

template<typename Visit>
void GalleryGrid::forEachRow(const QRect &area, Visit visit) const
{
    // The last block whose top is at or above the area's top is found, since the area may begin
    // inside it.
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), area.top(),
                                  [](int y, const Block &b) { return y < b.top; });
    if (block != m_blocks.begin())
        --block;
    // Blocks are visited until one starts below the area.
    for (; block != m_blocks.end() && block->top <= area.bottom(); ++block)
        forEachRow(*block, area, visit);
}

int GalleryGrid::layoutWidth() const
{
    return viewport()->width() + leftMargin + rightMargin;
}

void GalleryGrid::updateColumns()
{
    // The previous count is passed, so a degenerate width or thumb size keeps the current columns.
    m_store.gridColumns = gallery_grid::columns(layoutWidth(), m_store.settings().thumbSize(), m_store.gridColumns);
}

void GalleryGrid::resizeEvent(QResizeEvent *event)
{
    // The cells sit `sidePadding` in from both sides and `spacing` apart: the
    // grid's spacing puts a gap before each cell, the margins the rest.
    m_delegate->setHeaderWidth(layoutWidth() - 2 * sidePadding);
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void GalleryGrid::showEvent(QShowEvent *event)
{
    QAbstractItemView::showEvent(event);
    m_delegate->setHeaderWidth(layoutWidth() - 2 * sidePadding);
    relayout();
}

void GalleryGrid::hideEvent(QHideEvent *event)
{
    // Requests are dropped and forgotten while hidden; the next show relayouts, which restarts the
    // rest timer and requests again.
    m_loader.releaseAll(this);
    m_requested.clear();
    QAbstractItemView::hideEvent(event);
}

void GalleryGrid::verticalScrollbarValueChanged(int)
{
    // The base class asks the X server where the pointer is on every scroll
    // step, to track hovering, which this view does not do: a round trip per
    // frame, and a slow one while the server is busy.
}

void GalleryGrid::scrollContentsBy(int dx, int dy)
{
    // A positive dy moves content down, which means the view scrolled up. A purely horizontal step
    // keeps the last direction.
    if (dy != 0)
        m_scrolledUp = dy > 0;
    m_delegate->setScrolling(true);
    // Each step restarts the timer, so thumbnails are requested only after scrolling pauses for
    // restMs.
    m_restTimer.start();
    viewport()->scroll(dx, dy);
}

void GalleryGrid::requestVisibleThumbnails()
{
    const QRect screen = viewport()->rect().translated(0, verticalOffset());
    // The screen after this one, in the direction of the last scroll, is asked
    // for too, so that the next stop finds its thumbnails made.
    const QRect ahead = screen.translated(0, m_scrolledUp ? -screen.height() : screen.height());
    QList<const Shot *> onScreen, next;
    QHash<QString, qint64> wanted;
    // Builds a visitor that fills one list. A shot already wanted is skipped, so a row on both
    // screens counts only in onScreen, which is visited first. Protected, failed and already
    // cached shots are skipped too.
    const auto needing = [this, &wanted](QList<const Shot *> &shots) {
        return [this, &wanted, &shots](int row, const QRect &) {
            const Shot *shot = m_model.shotAt(row);
            // A row half on screen is on screen.
            if (!shot || wanted.contains(shot->path) || m_store.isProtected(*shot)
                || m_delegate->failedPaths().contains(shot->path) || m_loader.cache().contains(shot->path))
                return;
            shots.append(shot);
            wanted.insert(shot->path, shot->id);
        };
    };
    forEachRow(screen, needing(onScreen));
    forEachRow(ahead, needing(next));
    // Rows that scrolled away before their decode began are dropped.
    for (auto it = m_requested.cbegin(); it != m_requested.cend(); ++it) {
        if (!wanted.contains(it.key()))
            m_loader.release(it.key(), this);
    }
    // m_requested now holds exactly the wanted paths and their shot ids, which thumbnailLoaded
    // uses to find the cell to repaint.
    m_requested = wanted;
    // Newest requests decode first: bottom-up, so that the top rows come
    // first, and those nearest the screen first of the screen ahead.
    const auto request = [this](const Shot *shot, ThumbLoader::Urgency urgency) {
        // Sensitive shots' thumbnails stay out of the shared desktop cache.
        m_loader.request(shot->path, ThumbLoader::mayKeep(*shot), this, m_delegate->imageArea(), urgency);
    };
    for (auto it = onScreen.crbegin(); it != onScreen.crend(); ++it)
        request(*it, ThumbLoader::Urgency::now);
    // When scrolling up, the screen ahead lies above, so going forward requests its bottom rows,
    // the nearest ones, last. Going down, the reverse order does the same for its top rows.
    if (m_scrolledUp) {
        for (const Shot *shot : std::as_const(next))
            request(shot, ThumbLoader::Urgency::ahead);
    } else {
        for (auto it = next.crbegin(); it != next.crend(); ++it)
            request(*it, ThumbLoader::Urgency::ahead);
    }
}

void GalleryGrid::thumbnailLoaded(const QString &path, const QImage &fitted)
{
    // The scaled copy is refreshed for any loaded path, even one this view no longer wants; only a
    // wanted path causes a repaint.
    m_delegate->forgetScaled(path);
    m_delegate->keepScaled(path, m_loader.cache().image(path), fitted);
    const auto it = m_requested.constFind(path);
    if (it == m_requested.cend())
        return;
    // The id is mapped to its current row, since rows may have moved since the request.
    const qint64 id = it.value();
    m_requested.erase(it);
    // Results of one turn make one paint of their cells.
    viewport()->update(visualRect(m_model.index(m_model.rowOf(id))));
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
    // 0 means no shot was pressed; mouseMoveEvent relies on this to start no drag.
    m_pressedID = shot ? shot->id : 0;
    if (event->button() == Qt::LeftButton && shot) {
        // The modifiers of the click itself.
        shot_cell::click(m_store, *shot, event->modifiers());
    }
}

void GalleryGrid::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts only with the left button held past the platform's drag distance, and
    // resetting the pressed id allows one drag per press.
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
    // The callback captures a copy of the shot and the store pointer, not the model's pointer.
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
    // A protected shot's drag image is painted without its thumbnail.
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
    // Unhandled keys are ignored so that they pass on to the parent.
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
    // Down or Right scans the order from its end for the last selected shot, and Up or Left from
    // its start for the first. For example, Down with selected shots 3 and 7, in that order,
    // scrolls to 7.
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
