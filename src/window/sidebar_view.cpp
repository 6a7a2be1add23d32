/*
 * Shows the sidebar list, paints it with its own delegate and keeps it in step with the store in
 * both directions. Store and settings signals are gathered by a CoalescedRefresh into refresh.
 * refresh recomputes project counts only when shots or projects changed, applies freshly built
 * rows with setRows and reselects the store's filter. A selection made by the user goes the other
 * way through selectionChangedHere, which m_followingStore silences while the view changes the
 * selection itself. The delegate caches icon pixmaps by icon key, selection state and pixel ratio;
 * drawIcons fills that cache at construction and palette or style changes empty it.
 */
#include "window/sidebar_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include "core/settings.h"
#include "store/store.h"
#include "store/coalesced_refresh.h"
#include "window/sidebar_model.h"
#include "window/window_style.h"

namespace {

constexpr int rowHeight = 28;
constexpr int headingHeight = 30;
constexpr int sideInset = 8;
constexpr int padding = 8;
constexpr int iconSize = 16;
constexpr int iconGap = 6;

} // namespace

// Paints a row: icon, title cut at the end, and the count on the right.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A theme icon is found and its SVG drawn the first time it is asked for
    // a size: done while painting, the first frames of the window would wait
    // for every row's icon. Each is drawn once, ahead of the paint where the
    // rows are known early, and kept.
    QPixmap iconPixmap(const QModelIndex &index, bool selected, qreal devicePixelRatio) const
    {
        const QString key = index.data(SidebarModel::IconKeyRole).toString();
        if (key.isEmpty())
            return QPixmap();
        // Example: a selected row at ratio 2 uses its icon key followed by "\n1\n2", so the
        // selected and plain pixmaps of one icon are kept apart.
        const QString cacheKey = key + (selected ? QStringLiteral("\n1\n") : QStringLiteral("\n0\n"))
                                 + QString::number(devicePixelRatio);
        const auto found = m_icons.constFind(cacheKey);
        if (found != m_icons.constEnd())
            return *found;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        QPixmap pixmap;
        if (!icon.isNull())
            pixmap = icon.pixmap(QSize(iconSize, iconSize), devicePixelRatio, selected ? QIcon::Selected : QIcon::Normal);
        // A null pixmap is cached too, so an icon that cannot be drawn is not looked up on every
        // paint.
        m_icons.insert(cacheKey, pixmap);
        return pixmap;
    }

    // Drawn again in the new theme's colours.
    void forgetIcons() { m_icons.clear(); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool heading = index.data(SidebarModel::HeadingRole).toBool();
        // Only the height differs, so the view cannot use uniform item sizes.
        return QSize(option.rect.width(), heading ? headingHeight : rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &palette = option.palette;
        // An inactive window draws with the inactive colour group, as native sidebars dim.
        const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        const QRect rect = option.rect.adjusted(sideInset, 0, -sideInset, 0);
        const QString title = index.data(Qt::DisplayRole).toString();

        if (index.data(SidebarModel::HeadingRole).toBool()) {
            QFont font = window_style::captionFont(option.font);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(window_style::secondaryText(palette));
            // Bottom-aligned, 5 px above the row's bottom, so the heading sits just over the rows
            // it heads.
            const QRect text = rect.adjusted(padding, 0, -padding, -5);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                              QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
            painter->restore();
            return;
        }

        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath path;
            // Inset by a pixel top and bottom with rounded corners of radius 5.
            path.addRoundedRect(QRectF(rect).adjusted(0, 1, 0, -1), 5, 5);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, palette.color(group, QPalette::Highlight));
        }
        const QColor textColor = palette.color(group, selected ? QPalette::HighlightedText : QPalette::WindowText);

        // Vertically centred in the row, one pixel lower.
        const QRect iconRect(rect.left() + padding, rect.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        const QPixmap icon = iconPixmap(index, selected, painter->device()->devicePixelRatioF());
        if (!icon.isNull()) {
            // The pixmap's size is in device pixels; dividing by its ratio gives the logical size,
            // e.g. 32 by 32 at ratio 2 draws as 16 by 16.
            const QSize shown = (QSizeF(icon.size()) / icon.devicePixelRatio()).toSize();
            painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, iconRect), icon);
        }

        int right = rect.right() - padding;
        const int badge = index.data(SidebarModel::BadgeRole).toInt();
        painter->setFont(option.font);
        const QFontMetrics metrics(option.font);
        // Badge 0 draws no count and leaves the whole width to the title.
        if (badge != 0) {
            const QString count = QString::number(badge);
            const int width = metrics.horizontalAdvance(count);
            painter->setPen(selected ? textColor : window_style::secondaryText(palette));
            painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                              count);
            // Example: right at 200 and a count 20 wide leave the title ending at 172.
            right -= width + padding;
        }
        const int left = iconRect.right() + 1 + iconGap;
        painter->setPen(textColor);
        // Clamped at 0 so a very narrow sidebar gives an empty rectangle instead of a negative
        // width.
        painter->drawText(QRect(left, rect.top(), std::max(0, right - left), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(title, Qt::ElideRight, std::max(0, right - left)));
        painter->restore();
    }

private:
    // Mutable because iconPixmap fills it from the const paint and sizeHint path.
    mutable QHash<QString, QPixmap> m_icons;
};

SidebarView::SidebarView(Store &store, QWidget *parent)
    : QListView(parent)
    , m_store(store)
    , m_model(new SidebarModel(this))
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    setModel(m_model);
    m_delegate = new SidebarDelegate(this);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // The sidebar background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::selectionChangedHere);

    // Connected directly rather than through the coalesced refresh, so the flag is set at once and
    // the next refresh recounts whichever signal triggered it.
    const auto staleCounts = [this] { m_projectCountsStale = true; };
    connect(&store, &Store::shotsChanged, this, staleCounts);
    connect(&store.settings(), &Settings::projectsChanged, this, staleCounts);
    m_refresh->watch(&store, &Store::shotsChanged);
    m_refresh->watch(&store, &Store::filterChanged);
    m_refresh->watch(&store, &Store::tagsChanged);
    m_refresh->watch(&store, &Store::contentGroupsChanged);
    m_refresh->watch(&store, &Store::smartCountsChanged);
    m_refresh->watch(&store, &Store::shotStacksChanged);
    m_refresh->watch(&store.settings(), &Settings::savedSearchesChanged);
    m_refresh->watch(&store.settings(), &Settings::projectsChanged);
    // Run directly rather than through m_refresh so the rows exist before drawIcons walks them.
    refresh();
    drawIcons();
}

void SidebarView::drawIcons()
{
    // The rows shown before the library arrives are known now, with the window
    // not yet on screen; both states, as the chosen row is drawn selected.
    const qreal ratio = devicePixelRatioF();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        m_delegate->iconPixmap(index, false, ratio);
        m_delegate->iconPixmap(index, true, ratio);
    }
}

void SidebarView::changeEvent(QEvent *event)
{
    // The cached pixmaps were drawn in the old palette or style.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_delegate->forgetIcons();
    QListView::changeEvent(event);
}

void SidebarView::flush()
{
    m_refresh->flush();
}

void SidebarView::refresh()
{
    if (m_projectCountsStale) {
        // One pass over all shots, done only after shots or projects changed, not on every filter
        // or tag change.
        m_projectCounts = sidebar::projectCounts(m_store.shots(), m_store.settings().projects());
        m_projectCountsStale = false;
    }
    {
        // Rows moving under the selection are not a choice of the user.
        const QScopedValueRollback guard(m_followingStore, true);
        m_model->setRows(sidebar::build(SidebarSource::from(m_store, m_projectCounts)));
    }
    // Runs after the rows are applied, since setRows may have moved or removed the selected row.
    selectStoreFilter();
}

void SidebarView::selectStoreFilter()
{
    const QScopedValueRollback guard(m_followingStore, true);
    const int row = m_model->rowOf(m_store.filter());
    // No row carries the store's filter, for example a stack beyond the first maxStacks, so
    // nothing stays selected.
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    // Skipped when already selected, which avoids a needless selectionChanged.
    if (!selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void SidebarView::selectionChangedHere()
{
    if (m_followingStore)
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // A cleared selection chooses nothing.
    if (selected.isEmpty())
        return;
    // Single selection mode leaves at most one selected index.
    const SidebarRow &row = m_model->row(selected.first().row());
    if (row.kind != SidebarRow::Kind::filter)
        return;
    const Filter filter = row.filter;
    // A saved search puts its text into the query and runs it before the filter is set.
    if (filter.kind == Filter::Kind::saved) {
        m_store.setQuery(filter.value);
        m_store.runSearch();
    }
    m_store.setFilter(filter);
}

void SidebarView::choose(int row)
{
    // m_followingStore is false here, so the resulting selectionChanged sets the store's filter
    // just as a click does.
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
}

QMenu *SidebarView::contextMenuFor(int row, QWidget *parent)
{
    // Only saved-search rows are removable, so only they get a menu.
    if (row < 0 || row >= m_model->rowCount() || !m_model->row(row).removable)
        return nullptr;
    auto *menu = new QMenu(parent);
    const QString query = m_model->row(row).filter.value;
    // The query is captured by value, so a reload of the rows before the click does not change
    // what is removed.
    connect(menu->addAction(QStringLiteral("Remove")), &QAction::triggered, this,
            [this, query] { m_store.removeSaved(query); });
    return menu;
}

void SidebarView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenuFor(indexAt(event->pos()).row(), this);
    if (!menu)
        return;
    // popup does not block; the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
