/*
 * Implements the gallery's paged layout: a Pager that draws one large preview per shot at a
 * fractional, animated position, a Filmstrip of thumbnails below it, and PagedView, which ties
 * both to the store's single selection. User input (a wheel turn on the pager, a click or a scroll
 * brought to rest on the filmstrip) emits pageChosen or itemChosen, which PagedView turns into a
 * one-shot selection; the store's selectionChanged then drives goTo and centre, whose moves emit
 * nothing on the way. The pager holds previews only for the page nearest the centre and its two
 * neighbours, cancelling other loads by token, while the filmstrip requests thumbnails for the
 * rows on screen and releases the rest. PagedView does no work while hidden, marking itself stale
 * and catching up when it shows.
 */
#include "gallery/paged_view.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

#include "core/shown_text.h"
#include "core/settings.h"
#include "gallery/gallery_colors.h"
#include "gallery/gallery_keys.h"
#include "gallery/preview_cache.h"
#include "gallery/shot_cell.h"
#include "gallery/thumb.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "platform/date_formatter.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace {
// A short spring: quick, barely overshooting.
constexpr int springMs = 280;
// Shared by the pager's and the filmstrip's animations, so the two strips move with the same
// duration and curve.
const QEasingCurve spring(QEasingCurve::OutCubic);
// Tile size in pixels; a filmstrip row's size hint adds 4 pixels and one caption line below the
// 68-pixel tile, and the fixed 112-pixel strip holds that row inside 5-pixel top and bottom
// viewport margins.
constexpr int filmTileWidth = 104;
constexpr int filmTileHeight = 68;
constexpr int filmstripHeight = 112;
} // namespace

// ---- Pager

Pager::Pager(Store &store, PreviewLoader &loader, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_loader(loader)
    , m_animation(this, "position")
{
    // The animation writes the `position` property, so each frame goes through setPosition.
    m_animation.setDuration(springMs);
    m_animation.setEasingCurve(spring);
    connect(&m_animation, &QPropertyAnimation::finished, this, [this] {
        // Only a wheel turn sets the flag, so only a move the user started reports its landing
        // page; exchange clears it so a later goTo from the selection reports nothing.
        if (std::exchange(m_userMove, false))
            emit pageChosen(page());
    });
    connect(&loader, &PreviewLoader::ready, this, &Pager::previewReady);
    connect(&loader, &PreviewLoader::failed, this, &Pager::previewFailed);
    connect(&loader, &PreviewLoader::stale, this, [this](const QString &path) {
        // Loaded again below, its decode under way (of the old file) dropped.
        for (Live &state : m_live) {
            // Clearing the path makes updateLivePages see the page as changed, so it cancels the
            // token and fetches the image again from the cache or the loader.
            if (state.path == path)
                state.path.clear();
        }
        updateLivePages();
        update();
    });
    // 30 degrees every 80 ms turns the arc once every 12 ticks, just under a second.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
    setFocusPolicy(Qt::NoFocus);
}

void Pager::setShots(const ShotList &shots)
{
    m_shots = shots;
    // Only lowers the position to the last page; an empty list gives max(0, -1) = 0. Example: at
    // 7.4 with 5 shots the pager moves to 4.
    if (m_position > std::max<qsizetype>(0, shots.size() - 1))
        m_position = std::max<qsizetype>(0, shots.size() - 1);
    updateLivePages();
    update();
}

void Pager::setPosition(double position)
{
    // Each frame of a move recomputes the held previews, because page() rounds the position, so
    // loads follow whichever page is nearest the centre mid-move.
    m_position = position;
    updateLivePages();
    update();
}

void Pager::goTo(int target, bool animated)
{
    // Clamped to the list; with no shots the target is 0.
    target = std::clamp<int>(target, 0, std::max<int>(0, int(m_shots.size()) - 1));
    m_animation.stop();
    if (!animated) {
        setPosition(target);
        return;
    }
    // Starting from the current, possibly fractional, position lets an interrupted move continue
    // without a jump.
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(double(target));
    m_animation.start();
}

void Pager::updateLivePages()
{
    // The page in front and its two neighbours hold previews; the rest let
    // theirs go (a load not yet done is dropped).
    QHash<qint64, Live> live;
    const int centre = page();
    for (int i = centre - 1; i <= centre + 1; ++i) {
        if (i < 0 || i >= m_shots.size())
            continue;
        const Shot &shot = m_shots[i];
        // Taking the entry out of m_live leaves behind only pages now out of range, which the loop
        // below cancels; a page not held yet comes back as a default Live whose empty path counts
        // as a change.
        Live state = m_live.take(shot.id);
        const bool obscured = m_store.isProtected(shot);
        if (state.path != shot.path || state.obscured != obscured) {
            if (state.token)
                m_loader.cancel(state.token);
            state = Live{shot.path, obscured, 0, QImage(), false};
            // Obscured pages never load an image, so a protected shot's pixels are not decoded for
            // this view.
            if (!obscured) {
                state.image = m_loader.cache().image(shot.path);
                if (state.image.isNull())
                    state.token = m_loader.load(shot.path);
            }
        }
        live.insert(shot.id, state);
    }
    for (const Live &gone : std::as_const(m_live)) {
        if (gone.token)
            m_loader.cancel(gone.token);
    }
    m_live = std::move(live);
    bool waiting = false;
    for (const Live &state : std::as_const(m_live))
        waiting = waiting || (!state.obscured && state.image.isNull() && !state.unreadable);
    if (waiting && !m_spinner.isActive())
        m_spinner.start();
    else if (!waiting)
        m_spinner.stop();
}

void Pager::previewReady(quint64 token, const QString &path)
{
    for (Live &state : m_live) {
        // Matched by token, not path, so a completion for a cancelled or replaced load finds no
        // entry and is ignored.
        if (state.token == token) {
            state.token = 0;
            state.image = m_loader.cache().image(path);
            // Recomputing here lets the spinner stop once no held page is still waiting.
            updateLivePages();
            update();
            return;
        }
    }
}

void Pager::previewFailed(quint64 token)
{
    for (Live &state : m_live) {
        if (state.token == token) {
            state.token = 0;
            // Marked unreadable so the page shows the failure and no longer keeps the spinner
            // running.
            state.unreadable = true;
            updateLivePages();
            update();
            return;
        }
    }
}

void Pager::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int width = this->width();
    const int first = int(std::floor(m_position));
    // At most two pages can be on screen: the one at floor(position) and the next. Example:
    // position 2.25 and width 800 put page 2 at x = -200 and page 3 at x = 600.
    for (int i = first; i <= first + 1; ++i) {
        if (i < 0 || i >= m_shots.size())
            continue;
        const int x = int(std::lround((i - m_position) * width));
        if (x >= width || x + width <= 0)
            continue;
        paintPage(painter, QRect(x, 0, width, height()), i);
    }
}

void Pager::paintPage(QPainter &painter, const QRect &area, int index)
{
    const Shot &shot = m_shots[index];
    const bool obscured = m_store.isProtected(shot);
    const QPalette &pal = palette();
    const QFont headline = shot_cell::headlineFont(font());
    const QFont caption = shot_cell::captionFont(font());
    const QRect inner = area.adjusted(24, 20, -24, -14);
    const int nameHeight = QFontMetrics(headline).height();
    const int dateHeight = QFontMetrics(caption).height();
    // The 20 pixels below the preview are the two 10-pixel gaps above the name and above the date.
    const QRect previewArea(inner.left(), inner.top(), inner.width(), inner.height() - 20 - nameHeight - dateHeight);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A page not held returns a default Live, with no image and not unreadable, so it falls
    // through to the spinner.
    const Live live = m_live.value(shot.id);
    if (obscured) {
        // The lock placeholder is capped at 560 by 360 and centred in the preview area.
        const QSize size(std::min(560, previewArea.width()), std::min(360, previewArea.height()));
        const QRectF box(previewArea.center() - QPoint(size.width() / 2, size.height() / 2), size);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, gallery_colors::quaternaryFill(pal));
        symbols::paint(painter, QStringLiteral("lock.fill"), QRectF(box.center() - QPointF(19, 19), QSizeF(38, 38)),
                             gallery_colors::secondary(pal));
    } else if (!live.image.isNull()) {
        QSizeF size = live.image.size();
        // Fits the whole image, enlarging or shrinking it. Example: 1000 by 500 in an 800 by 600
        // area becomes 800 by 400.
        size.scale(previewArea.size(), Qt::KeepAspectRatio);
        const QRectF box(QPointF(previewArea.center()) - QPointF(size.width() / 2, size.height() / 2), size);
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        // A soft shadow three points down.
        for (int r = 8; r >= 1; r -= 2) {
            QPainterPath shadow;
            shadow.addRoundedRect(box.translated(0, 3).adjusted(-r / 2.0, -r / 2.0, r / 2.0, r / 2.0), 8 + r / 2.0, 8 + r / 2.0);
            painter.fillPath(shadow, QColor(0, 0, 0, 16));
        }
        // Clipping to the rounded path gives the image itself rounded corners.
        painter.setClipPath(path);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, live.image);
        painter.setClipping(false);
    } else if (live.unreadable) {
        Thumb::paintUnreadable(painter, previewArea, font(), pal);
    } else {
        const QRectF spin(QPointF(previewArea.center()) - QPointF(9, 9), QSizeF(18, 18));
        painter.setPen(QPen(gallery_colors::secondary(pal), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree; the negated start makes the 270-degree arc turn
        // clockwise as the angle grows.
        painter.drawArc(spin, -m_spinnerAngle * 16, 270 * 16);
    }
    painter.setFont(headline);
    painter.setPen(pal.color(QPalette::WindowText));
    const QString name = obscured ? QStringLiteral("Sensitive screenshot") : shown_text::visible(shot.name);
    const QRect nameRect(inner.left(), previewArea.bottom() + 1 + 10, inner.width(), nameHeight);
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
                     QFontMetrics(headline).elidedText(name, Qt::ElideMiddle, inner.width()));
    painter.setFont(caption);
    painter.setPen(gallery_colors::secondary(pal));
    const QString date = date_formatter::format(dateTimeOf(shot.date).toLocalTime(), date_formatter::Style::medium,
                                                date_formatter::Style::shortStyle);
    painter.drawText(QRect(inner.left(), nameRect.bottom() + 1 + 10, inner.width(), dateHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, date);
    painter.restore();
}

void Pager::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The larger axis wins, so a horizontal swipe or a vertical wheel both page; a negative step
    // goes to the next page, a positive one to the previous.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (step == 0)
        return;
    // One gesture moves one page, snapping to it.
    const int from = isMoving() ? int(std::lround(m_animation.endValue().toDouble())) : page();
    // Set before goTo so the finished handler reports where this move lands.
    m_userMove = true;
    goTo(from + (step < 0 ? 1 : -1), true);
    event->accept();
}

void Pager::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Reports the page nearest the centre, even mid-move.
    if (event->button() == Qt::LeftButton && !m_shots.isEmpty())
        emit doubleClicked(page());
}

// ---- Filmstrip

void FilmstripModel::setShots(const ShotList &shots)
{
    beginResetModel();
    m_shots = shots;
    endResetModel();
}

int FilmstripModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shots.size());
}

QVariant FilmstripModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list's end, or any other role, return an empty variant.
    if (role == Qt::DisplayRole && index.isValid() && index.row() < m_shots.size())
        return shown_text::visible(m_shots[index.row()].name);
    return {};
}

namespace {

// Paints each tile from the model's shots and the store's current selection rather than from
// data(); it only reads the thumbnail cache, as requests come from Filmstrip::requestVisible.
class FilmstripDelegate : public QStyledItemDelegate {
public:
    FilmstripDelegate(Store &store, ThumbLoader &loader, FilmstripModel &model, QObject *parent)
        : QStyledItemDelegate(parent), m_store(store), m_loader(loader), m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(filmTileWidth, filmTileHeight + 4 + QFontMetrics(shot_cell::caption2Font(option.font)).height());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Shot &shot = m_model.shots()[index.row()];
        const bool hidden = m_store.isProtected(shot);
        const bool selected = m_store.selection().contains(shot.id);
        const QPalette &pal = option.palette;
        const QRect tile(option.rect.topLeft(), QSize(filmTileWidth, filmTileHeight));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(tile), 5, 5);
        painter->fillPath(rounded, gallery_colors::quaternaryFill(pal));
        painter->setClipPath(rounded);
        // A protected shot is painted with no image and the hidden flag, whether or not its
        // thumbnail is cached.
        Thumb::paint(*painter, tile.adjusted(2, 2, -2, -2), hidden ? QImage() : m_loader.cache().image(shot.path), hidden, pal);
        painter->setClipping(false);
        // The selected tile gets a 3-pixel accent border, others a 0.5-pixel separator line;
        // insetting by half the width keeps the whole stroke inside the tile.
        const double width = selected ? 3 : 0.5;
        painter->setPen(QPen(selected ? gallery_colors::accent(pal) : gallery_colors::separator(pal), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(tile).adjusted(width / 2, width / 2, -width / 2, -width / 2), 5, 5);
        const QFont font = shot_cell::caption2Font(option.font);
        painter->setFont(font);
        painter->setPen(pal.color(QPalette::WindowText));
        const QString caption = hidden ? QStringLiteral("Sensitive") : shown_text::visible(shot.name);
        // tile.bottom() is the tile's top plus 67, so the caption starts 4 pixels below the tile,
        // matching the 4 that sizeHint reserves.
        painter->drawText(QRect(tile.left(), tile.bottom() + 5, filmTileWidth, QFontMetrics(font).height()),
                          Qt::AlignHCenter, QFontMetrics(font).elidedText(caption, Qt::ElideMiddle, filmTileWidth));
        painter->restore();
    }

private:
    Store &m_store;
    ThumbLoader &m_loader;
    FilmstripModel &m_model;
};

} // namespace

Filmstrip::Filmstrip(Store &store, ThumbLoader &loader, FilmstripModel &model, QWidget *parent)
    : QListView(parent)
    , m_store(store)
    , m_loader(loader)
    , m_model(model)
    , m_animation(horizontalScrollBar(), "value")
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(5);
    // The view keeps no selection of its own; borders come from the store's selection in the
    // delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Per-pixel scrolling lets centre land on an exact pixel value.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(filmstripHeight);
    setViewportMargins(9, 5, 9, 5);
    setItemDelegate(new FilmstripDelegate(store, loader, model, this));
    setModel(&model);
    m_animation.setDuration(springMs);
    m_animation.setEasingCurve(spring);
    connect(&m_animation, &QPropertyAnimation::finished, this, [this] {
        // Scrolls made during the animation did not arm the rest timer, so this is where the strip
        // asks for thumbnails where it landed.
        m_programScroll = false;
        requestVisible();
    });
    m_rest.setSingleShot(true);
    // Restarted by every user scroll, so it fires 150 ms after the last one.
    m_rest.setInterval(150);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        requestVisible();
        const bool userScrolled = std::exchange(m_userScroll, false);
        // Only a wheel-driven scroll that came to rest outside any program move picks a row, and
        // only when that row differs from the current one.
        if (userScrolled && !m_programScroll && m_animation.state() != QAbstractAnimation::Running) {
            const int row = rowAtCentre();
            if (row >= 0 && row != m_current) {
                m_current = row;
                emit itemChosen(row);
            }
        }
    });
    connect(&loader, &ThumbLoader::loaded, this, [this](const QString &path) {
        // Repaints only for paths this strip asked for.
        if (m_requested.remove(path))
            viewport()->update();
    });
    connect(&loader, &ThumbLoader::stale, this, [this] {
        requestVisible();
        viewport()->update();
    });
    // The delegate draws selection borders from the store, so any selection change repaints the
    // tiles.
    connect(&store, &Store::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

Filmstrip::~Filmstrip()
{
    // Drops every request this strip made, so the loader keeps nothing on its behalf.
    m_loader.releaseAll(this);
}

int Filmstrip::centreRow() const
{
    // Set by centre and by the rest timer, not read from the scroll position, so mid-animation it
    // already names the destination.
    return m_current;
}

int Filmstrip::rowAtCentre() const
{
    const QPoint centre = viewport()->rect().center();
    QModelIndex index = indexAt(centre);
    for (int dx = 1; !index.isValid() && dx < 60; ++dx)
        index = indexAt(centre + QPoint(dx % 2 ? dx : -dx, 0));
    return index.isValid() ? index.row() : -1;
}

void Filmstrip::centre(int row, bool animated)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    QScrollBar *bar = horizontalScrollBar();
    const QRect rect = visualRect(m_model.index(row));
    // Scroll by the item centre's distance from the viewport centre, clamped to the bar's range.
    // Example: value 300, item centre at x 500, viewport 600 wide gives 300 + 500 - 300 = 500.
    const int target = std::clamp(bar->value() + rect.center().x() - viewport()->width() / 2, bar->minimum(), bar->maximum());
    m_current = row;
    m_animation.stop();
    // Marks the scroll as the program's, so scrollContentsBy does not arm the rest timer and
    // nothing is chosen on the way.
    m_programScroll = true;
    if (!animated || !isVisible()) {
        bar->setValue(target);
        m_programScroll = false;
        // A pending rest from an earlier user scroll is cancelled so it cannot choose a row after
        // the jump.
        m_rest.stop();
        requestVisible();
        return;
    }
    m_animation.setStartValue(bar->value());
    m_animation.setEndValue(target);
    m_animation.start();
}

void Filmstrip::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Any non-program scroll, including one caused by a resize, arms the rest timer; the timer
    // only selects when m_userScroll was set.
    if (!m_programScroll)
        m_rest.start();
}

void Filmstrip::wheelEvent(QWheelEvent *event)
{
    // A wheel turn takes over from any program move, so the scroll it makes arms the rest timer.
    m_animation.stop();
    m_programScroll = false;
    // Only the user's own scroll chooses what comes to rest: a resize also
    // scrolls (the range shrinks), and must not change the selection.
    m_userScroll = true;
    QListView::wheelEvent(event);
}

void Filmstrip::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The item it stood on stays at the centre of the new width.
    if (m_current >= 0 && m_animation.state() != QAbstractAnimation::Running)
        centre(m_current, false);
}

void Filmstrip::requestVisible()
{
    QSet<QString> wanted;
    const QRect area = viewport()->rect();
    // Starts 12 rows before the centre row (row 0 if no row is found) and stops at the first row
    // that begins past the right edge.
    for (int row = std::max(0, rowAtCentre() - 12); row < m_model.rowCount(); ++row) {
        const QRect rect = visualRect(m_model.index(row));
        if (rect.left() > area.right())
            break;
        const Shot &shot = m_model.shots()[row];
        // Rows off screen, protected shots and paths already cached are not requested.
        if (!rect.intersects(area) || m_store.isProtected(shot) || m_loader.cache().contains(shot.path))
            continue;
        wanted.insert(shot.path);
        m_loader.request(shot.path, ThumbLoader::mayKeep(shot), this);
    }
    // Paths wanted before but not now are released, and m_requested becomes exactly the current
    // set.
    for (const QString &path : std::as_const(m_requested)) {
        if (!wanted.contains(path))
            m_loader.release(path, this);
    }
    m_requested = wanted;
}

void Filmstrip::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        // A click chooses at once rather than on rest; the centring that follows is a program
        // scroll and reports nothing more.
        centre(index.row(), true);
        emit itemChosen(index.row());
    }
}

void Filmstrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton)
        emit doubleClicked(index.row());
}

// Emptied so QListView's own release and move handling does not run on the strip.
void Filmstrip::mouseReleaseEvent(QMouseEvent *) {}
void Filmstrip::mouseMoveEvent(QMouseEvent *) {}

// ---- The layout

PagedView::PagedView(Store &store, ThumbLoader &thumbs, QWidget *parent, PreviewLoader *previews)
    : QWidget(parent)
    , m_store(store)
    , m_pager(new Pager(store, previews ? *previews : PreviewLoader::shared(), this))
    , m_filmstrip(new Filmstrip(store, thumbs, m_filmModel, this))
{
    // Strong focus lets key presses reach keyPressEvent and gallery_keys.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pager, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);
    layout->addWidget(m_filmstrip);

    // List changes go through the coalesced refresh; sort and grouping changes call refresh
    // directly.
    for (auto signal : {&Store::shotsChanged, &Store::filterChanged, &Store::queryChanged})
        m_refresh->watch(&store, signal);
    connect(&store.settings(), &Settings::gallerySortChanged, this, &PagedView::refresh);
    connect(&store.settings(), &Settings::groupByDayChanged, this, &PagedView::refresh);
    connect(&store, &Store::selectionChanged, this, &PagedView::selectionChanged);
    // Resetting the pager's shots reruns updateLivePages, so unlocked pages load previews and
    // locked ones drop theirs.
    connect(&store, &Store::unlockedSensitiveIDsChanged, m_pager, [this] { m_pager->setShots(m_store.ordered()); });

    // The user paged: select the page, move the filmstrip to it.
    connect(m_pager, &Pager::pageChosen, this, [this](int page) {
        // Guards against a page from a list that has since shrunk.
        if (page < 0 || page >= m_store.ordered().size())
            return;
        selectGalleryShot(m_store.ordered()[page].id);
        // The pager already stands on the page, so only the filmstrip may need to follow; the
        // selection change that follows finds the pager in place.
        if (m_filmstrip->centreRow() != page)
            m_filmstrip->centre(page, true);
    });
    // The user picked in the filmstrip: page to it and select it.
    connect(m_filmstrip, &Filmstrip::itemChosen, this, [this](int row) {
        if (row < 0 || row >= m_store.ordered().size())
            return;
        // Only selects; the resulting selectionChanged pages the pager to it, while the filmstrip
        // already stands on the row.
        selectGalleryShot(m_store.ordered()[row].id);
    });
    connect(m_pager, &Pager::doubleClicked, this, &PagedView::openAt);
    connect(m_filmstrip, &Filmstrip::doubleClicked, this, &PagedView::openAt);
}

int PagedView::indexOf(qint64 id) const
{
    const ShotList &order = m_store.ordered();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i].id == id)
            return int(i);
    }
    // Linear scan of the store's order; -1 when the id is not in it.
    return -1;
}

void PagedView::openAt(int index)
{
    if (index < 0 || index >= m_store.ordered().size())
        return;
    // The shot is copied out of the ordered list and captured by value, with the store as a plain
    // pointer, so the callback holds nothing that refers into the list.
    const Shot shot = m_store.ordered()[index];
    Store *store = &m_store;
    m_store.withAccess({shot}, [store, shot] { store->open(shot); });
}

void PagedView::refresh()
{
    // Hidden (another layout shows, or the window is away), it does no work:
    // centring the filmstrip lays out every shot of the list. It catches up
    // when it shows.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Both the filmstrip and the pager are reset from the same order, then jump without animation
    // to the focused shot; with none focused they keep their clamped positions.
    m_filmModel.setShots(m_store.ordered());
    m_pager->setShots(m_store.ordered());
    if (const auto focused = m_store.focused()) {
        const int index = indexOf(focused->id);
        if (index >= 0) {
            m_pager->goTo(index, false);
            m_filmstrip->centre(index, false);
        }
    }
}

void PagedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layout appears once until it is switched away: a window restored
    // from the task bar or shown again keeps what the user had selected.
    m_store.gridColumns = 1;
    // exchange returns whether the view had already appeared; after the first time it only catches
    // up and follows the current selection.
    if (std::exchange(m_appeared, true)) {
        if (m_stale)
            refresh();
        selectionChanged();
        return;
    }
    m_stale = false;
    m_filmModel.setShots(m_store.ordered());
    m_pager->setShots(m_store.ordered());
    std::optional<qint64> target;
    if (const auto focused = m_store.focused())
        target = focused->id;
    else if (!m_store.ordered().isEmpty())
        target = m_store.ordered().first().id;
    if (!target)
        return;
    // A focused id missing from the order falls back to page 0.
    const int index = std::max(0, indexOf(*target));
    m_pager->goTo(index, false);
    m_filmstrip->centre(index, false);
    // On first appearance the target becomes the only selection. Example: selection {4, 7} with 7
    // focused becomes {7}.
    if (m_store.selection() != QSet<qint64>{*target})
        m_store.setSelection({*target});
}

void PagedView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden inside a window that stays: another layout took its place.
    if (!event->spontaneous() && window()->isVisible())
        m_appeared = false;
}

void PagedView::selectGalleryShot(qint64 id)
{
    // Writing nothing when already the sole selection avoids a selectionChanged round trip; an id
    // outside the order is ignored.
    if (m_store.selection() == QSet<qint64>{id})
        return;
    if (indexOf(id) >= 0)
        m_store.setSelection({id});
}

void PagedView::selectionChanged()
{
    // With none or several shots selected, both strips stay where they are.
    if (!isVisible() || m_store.selection().size() != 1)
        return;
    const int index = indexOf(*m_store.selection().cbegin());
    if (index < 0)
        return;
    // Both strips move to the one selected shot; neither reports the shots it
    // passes on the way.
    if (m_pager->page() != index || m_pager->isMoving())
        m_pager->goTo(index, true);
    if (m_filmstrip->centreRow() != index)
        m_filmstrip->centre(index, true);
}

void PagedView::keyPressEvent(QKeyEvent *event)
{
    // Keys gallery_keys does not handle go to the base class.
    if (gallery_keys::handle(m_store, event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
