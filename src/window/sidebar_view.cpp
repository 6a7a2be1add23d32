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

// Paints a row: icon, title cut at the end, and the count on the right.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool heading = index.data(SidebarModel::HeadingRole).toBool();
        return QSize(option.rect.width(), heading ? headingHeight : rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &palette = option.palette;
        const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        const QRect rect = option.rect.adjusted(sideInset, 0, -sideInset, 0);
        const QString title = index.data(Qt::DisplayRole).toString();

        if (index.data(SidebarModel::HeadingRole).toBool()) {
            QFont font = window_style::captionFont(option.font);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(window_style::secondaryText(palette));
            const QRect text = rect.adjusted(padding, 0, -padding, -5);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                              QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
            painter->restore();
            return;
        }

        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(0, 1, 0, -1), 5, 5);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, palette.color(group, QPalette::Highlight));
        }
        const QColor textColor = palette.color(group, selected ? QPalette::HighlightedText : QPalette::WindowText);

        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(rect.left() + padding, rect.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        if (!icon.isNull())
            icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

        int right = rect.right() - padding;
        const int badge = index.data(SidebarModel::BadgeRole).toInt();
        painter->setFont(option.font);
        const QFontMetrics metrics(option.font);
        if (badge != 0) {
            const QString count = QString::number(badge);
            const int width = metrics.horizontalAdvance(count);
            painter->setPen(selected ? textColor : window_style::secondaryText(palette));
            painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                              count);
            right -= width + padding;
        }
        const int left = iconRect.right() + 1 + iconGap;
        painter->setPen(textColor);
        painter->drawText(QRect(left, rect.top(), std::max(0, right - left), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(title, Qt::ElideRight, std::max(0, right - left)));
        painter->restore();
    }
};

} // namespace

SidebarView::SidebarView(Store &store, QWidget *parent)
    : QListView(parent)
    , m_store(store)
    , m_model(new SidebarModel(this))
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    setModel(m_model);
    setItemDelegate(new SidebarDelegate(this));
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
    refresh();
}

void SidebarView::flush()
{
    m_refresh->flush();
}

void SidebarView::refresh()
{
    if (m_projectCountsStale) {
        m_projectCounts = sidebar::projectCounts(m_store.shots(), m_store.settings().projects());
        m_projectCountsStale = false;
    }
    {
        // Rows moving under the selection are not a choice of the user.
        const QScopedValueRollback guard(m_followingStore, true);
        m_model->setRows(sidebar::build(SidebarSource::from(m_store, m_projectCounts)));
    }
    selectStoreFilter();
}

void SidebarView::selectStoreFilter()
{
    const QScopedValueRollback guard(m_followingStore, true);
    const int row = m_model->rowOf(m_store.filter());
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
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
    const SidebarRow &row = m_model->row(selected.first().row());
    if (row.kind != SidebarRow::Kind::filter)
        return;
    const Filter filter = row.filter;
    if (filter.kind == Filter::Kind::saved) {
        m_store.setQuery(filter.value);
        m_store.runSearch();
    }
    m_store.setFilter(filter);
}

void SidebarView::choose(int row)
{
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
}

QMenu *SidebarView::contextMenuFor(int row, QWidget *parent)
{
    if (row < 0 || row >= m_model->rowCount() || !m_model->row(row).removable)
        return nullptr;
    auto *menu = new QMenu(parent);
    const QString query = m_model->row(row).filter.value;
    connect(menu->addAction(QStringLiteral("Remove")), &QAction::triggered, this,
            [this, query] { m_store.removeSaved(query); });
    return menu;
}

void SidebarView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenuFor(indexAt(event->pos()).row(), this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
