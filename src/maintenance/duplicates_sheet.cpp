/*
 * Lists groups of near-duplicate shots, one list row per group, and lets the user pick the one
 * shot of each group to keep. A shared NearDuplicateGroups memo works out the groups on a worker,
 * and DuplicateGroupsModel holds them. GroupDelegate paints each row as a caption plus wrapping
 * cells, using the row_geometry helpers. The same helpers map clicks back to cells. Clicks and
 * keys reach the sheet through event filters; they record keepers in m_keepers, keyed by each
 * group's first id, and move a keyboard cursor (m_currentRow, m_currentMember). Thumbnails are
 * requested from a ThumbLoader while a row is painted and kept in m_fitted. act trashes, on a
 * worker, every non-keeper of each group whose keeper is still catalogued.
 */
#include "maintenance/duplicates_sheet.h"

#include <QListView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/byte_count.h"
#include "gallery/gallery_colors.h"
#include "gallery/gallery_view.h"
#include "gallery/shot_cell.h"
#include "gallery/thumb.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "maintenance/near_duplicate_groups.h"
#include "store/store.h"

namespace {

// Fixed sizes and texts handed to MaintenanceSheet for this sheet.
MaintenanceSheet::Frame frame()
{
    MaintenanceSheet::Frame frame;
    frame.width = 700;
    frame.title = QStringLiteral("Near-Duplicates");
    frame.caption = QStringLiteral("Shots that look the same. Click a thumbnail to choose which one to keep.");
    frame.action = QStringLiteral("Trash the Rest");
    frame.listHeight = 380;
    frame.emptySymbol = QStringLiteral("square.on.square.dashed");
    frame.emptyHeight = 300;
    frame.headerSpacing = 6;
    return frame;
}

// The geometry of a group row: a caption line, then the shots' cells, as many
// to a line as fit (a group larger than that wraps onto further lines).
namespace row_geometry {

constexpr int padding = 14;
constexpr int rowGap = 18;
constexpr QSize thumb(150, 100);
constexpr int thumbPadding = 3;
constexpr int cellSpacing = 10;
// 150 + 2*3 = 156 px per cell.
constexpr int cellWidth = thumb.width() + 2 * thumbPadding;

struct Metrics {
    int caption;  // the caption line's height
    int label;    // one caption-2 line
    int cell;     // a whole cell's height

    // A cell is the padded thumbnail, a 4 px gap, a label, a 2 px gap and a second label. With 13
    // px labels that is 106+4+13+2+13 = 138.
    explicit Metrics(const QFont &base)
        : caption(QFontMetrics(shot_cell::captionFont(base)).height())
        , label(QFontMetrics(shot_cell::caption2Font(base)).height())
        , cell(thumb.height() + 2 * thumbPadding + 4 + label + 2 + label)
    {
    }
};

int perLine(int width)
{
    // Cells across one row. At width 700: (700-28+10)/(156+10) = 682/166 = 4. The floor of 1 keeps
    // narrow widths from dividing by zero in height().
    return std::max(1, (width - 2 * padding + cellSpacing) / (cellWidth + cellSpacing));
}

int height(const Metrics &m, int members, int width)
{
    // Rounds up: 5 members at 4 per line need 2 lines.
    const int lines = (members + perLine(width) - 1) / perLine(width);
    // Half a gap above and below, the caption, 6 px, then the lines of cells with cellSpacing
    // between them.
    return rowGap / 2 + m.caption + 6 + lines * m.cell + (lines - 1) * cellSpacing + rowGap / 2;
}

QRect cell(const Metrics &m, const QRect &row, int member)
{
    const int across = perLine(row.width());
    const int x = row.left() + padding + (member % across) * (cellWidth + cellSpacing);
    const int y = row.top() + rowGap / 2 + m.caption + 6 + (member / across) * (m.cell + cellSpacing);
    return QRect(x, y, cellWidth, m.cell);
}

} // namespace row_geometry

// The list of groups in the sheet's body, whose size the sheet fixes. A
// list view of rows of several heights works out its size hint from every
// row's, thousands of them, each time the sheet's layout asks; nothing here
// needs it.
class GroupList : public QListView {
public:
    using QListView::QListView;

protected:
    // A fixed small hint, so the sheet's layout never makes the view measure every row.
    QSize viewportSizeHint() const override { return QSize(row_geometry::cellWidth, row_geometry::cellWidth); }
};

class GroupDelegate : public QStyledItemDelegate {
public:
    GroupDelegate(DuplicatesSheet &sheet, Store &store, const DuplicateGroupsModel &model)
        : QStyledItemDelegate(&sheet)
        , m_sheet(sheet)
        , m_store(store)
        , m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view's width is used when there is one, so rows wrap to the width the view actually
        // has.
        const int width = option.widget ? option.widget->width() : option.rect.width();
        return QSize(width, row_geometry::height(metricsFor(option.font), int(m_model.group(index.row()).size()), width));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using namespace row_geometry;
        const QList<Shot> &group = m_model.group(index.row());
        // An empty group paints nothing.
        if (group.isEmpty())
            return;
        const QPalette &palette = option.palette;
        const Metrics &metrics = metricsFor(option.font);
        // The id marked as kept: maintenance_lists::keeperOf picks it for this group from the
        // sheet's choices.
        const qint64 keeper = maintenance_lists::keeperOf(group, m_sheet.keepers());
        const auto current = m_sheet.currentCell();
        // The focus ring is drawn only while the list itself has the keyboard focus.
        const bool focused = m_sheet.view()->hasFocus();
        // Saved and restored so the next row is painted from the painter's state as it was passed
        // in.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const QRect captionRect(option.rect.left() + padding, option.rect.top() + rowGap / 2,
                                option.rect.width() - 2 * padding, metrics.caption);
        painter->setFont(shot_cell::captionFont(option.font));
        painter->setPen(gallery_colors::secondary(palette));
        painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QStringLiteral("%1 similar · %2").arg(group.size()).arg(relativeDay(group.first().date)));

        const QFont small = shot_cell::caption2Font(option.font);
        for (int member = 0; member < group.size(); ++member) {
            const Shot &shot = group[member];
            const bool kept = shot.id == keeper;
            const QRect cellRect = cell(metrics, option.rect, member);
            const QRect padded(cellRect.topLeft(), QSize(cellWidth, thumb.height() + 2 * thumbPadding));
            const QRect thumbRect = padded.adjusted(thumbPadding, thumbPadding, -thumbPadding, -thumbPadding);
            // A protected shot is painted obscured, and thumbnail() is never called for it, so no
            // decode is requested.
            const bool obscured = m_store.isProtected(shot);
            Thumb::paint(*painter, thumbRect, obscured ? QImage() : m_sheet.thumbnail(shot), obscured, palette);
            // The border lies inside the padded area.
            const qreal line = kept ? 2.5 : 0.5;
            QPainterPath border;
            border.addRoundedRect(QRectF(padded).adjusted(line / 2, line / 2, -line / 2, -line / 2), 5, 5);
            painter->setPen(QPen(kept ? gallery_colors::accent(palette) : gallery_colors::separator(palette), line));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(border);
            if (focused && current && current->first == index.row() && current->second == member) {
                // The keyboard's cell: a focus ring around the whole cell.
                QPainterPath ring;
                ring.addRoundedRect(QRectF(cellRect).adjusted(-2, -2, 2, 2), 6, 6);
                QColor colour = palette.color(QPalette::Highlight);
                painter->setPen(QPen(colour, 2, Qt::DotLine));
                painter->drawPath(ring);
            }

            painter->setFont(small);
            // padded.bottom() is its last pixel row, hence +1 before the 4 px gap.
            QRect text(cellRect.left(), padded.bottom() + 1 + 4, cellWidth, metrics.label);
            painter->setPen(kept ? palette.color(QPalette::WindowText) : gallery_colors::secondary(palette));
            painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                              kept ? QStringLiteral("Keep") : QStringLiteral("Trash"));
            // The byte-count label sits one label plus 2 px lower.
            text.translate(0, metrics.label + 2);
            painter->setPen(gallery_colors::tertiary(palette));
            painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, byte_count::fileStyle(shot.bytes));
        }
        painter->restore();
    }

private:
    // The list lays out every row by its size: the fonts are measured once.
    const row_geometry::Metrics &metricsFor(const QFont &font) const
    {
        // The metrics are rebuilt only when the font changes; the members are mutable because
        // sizeHint and paint are const.
        if (!m_metrics || font != m_font) {
            m_font = font;
            m_metrics.emplace(font);
        }
        return *m_metrics;
    }

    DuplicatesSheet &m_sheet;
    Store &m_store;
    const DuplicateGroupsModel &m_model;
    mutable QFont m_font;
    mutable std::optional<row_geometry::Metrics> m_metrics;
};

} // namespace

DuplicateGroupsModel::DuplicateGroupsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void DuplicateGroupsModel::setGroups(std::shared_ptr<const Groups> groups)
{
    // The new groups count as the same when every group lists the same ids in the same order.
    bool same = groups->size() == m_groups->size();
    for (qsizetype i = 0; same && i < groups->size(); ++i) {
        const QList<Shot> &a = groups->at(i);
        const QList<Shot> &b = m_groups->at(i);
        same = a.size() == b.size();
        for (qsizetype j = 0; same && j < a.size(); ++j)
            same = a[j].id == b[j].id;
    }
    // The groups shown until now, copies of thousands of records, are let
    // go of on a worker.
    std::shared_ptr<const Groups> previous;
    if (same) {
        // When the shape is the same, dataChanged repaints the rows without a reset, so the view
        // keeps its layout and scroll position.
        previous = std::exchange(m_groups, std::move(groups));
        // Skipped when empty: index(-1) would be invalid.
        if (!m_groups->isEmpty())
            emit dataChanged(index(0), index(rowCount() - 1));
    } else {
        // Different groups need a reset, because rows and their heights change.
        beginResetModel();
        previous = std::exchange(m_groups, std::move(groups));
        endResetModel();
    }
    // The task holds `previous`, so if it owns the last reference the old groups are freed on a
    // pool thread rather than on this one.
    QThreadPool::globalInstance()->start([previous = std::move(previous)] {});
}

int DuplicateGroupsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups->size());
}

QVariant DuplicateGroupsModel::data(const QModelIndex &index, int role) const
{
    // Only accessible text is given; everything visible comes from the delegate.
    if (!index.isValid() || role != Qt::AccessibleTextRole)
        return {};
    return QStringLiteral("%1 similar").arg(group(index.row()).size());
}

DuplicatesSheet::DuplicatesSheet(Store &store, QWidget *parent, ThumbLoader *loader)
    : MaintenanceSheet(store, frame(), parent)
    , m_loader(loader ? *loader : ThumbLoader::shared())
    , m_model(new DuplicateGroupsModel(this))
    , m_view(new GroupList(this))
    , m_memo(NearDuplicateGroups::shared())
{
    emptyState()->setTexts(QStringLiteral("No Duplicates"), QStringLiteral("Nothing in the library looks repeated."));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GroupDelegate(*this, store, *m_model));
    // Keepers live in m_keepers, not in the view's selection.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(24);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    // Rows are laid out again on resize, because cells per line, and so row heights, depend on the
    // width.
    m_view->setResizeMode(QListView::Adjust);
    // Rows of several heights are measured one by one: thousands of groups
    // are laid out a batch a turn of the event loop, not in one frame.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(200);
    // Nothing here reacts to hover.
    m_view->setMouseTracking(false);
    // The cells take the focus: the arrows move among them and Space keeps
    // the shot of the one focused. The list comes first in the Tab order.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setTabKeyNavigation(false);
    // Key presses and focus changes on the view go through eventFilter; clicks arrive through the
    // viewport's filter below.
    m_view->installEventFilter(this);
    setTabOrder(m_view, cancelButton());
    setTabOrder(cancelButton(), actionButton());
    // The rows sit on the sheet's own background.
    m_view->viewport()->setBackgroundRole(QPalette::Window);
    m_view->viewport()->installEventFilter(this);
    setListWidget(m_view);
    // A library of one layout takes a while the first time.
    cancelWhileBusy();
    connect(&m_loader, &ThumbLoader::loaded, this, &DuplicatesSheet::thumbnailLoaded);
}

DuplicatesSheet::~DuplicatesSheet()
{
    // Drops any requests and thumbnails this sheet still holds with the loader.
    m_loader.releaseAll(this);
}

QImage DuplicatesSheet::thumbnail(const Shot &shot)
{
    // Looked up first in the sheet's own copies, then in the loader's cache; otherwise a decode is
    // requested and a null image is returned, which Thumb::paint draws until thumbnailLoaded
    // repaints.
    const auto fitted = m_fitted.constFind(shot.path);
    if (fitted != m_fitted.constEnd())
        return *fitted;
    const QImage cached = m_loader.cache().image(shot.path);
    if (!cached.isNull())
        return cached;
    // Asked for while its row is painted, that is while it is on screen.
    const qreal ratio = m_view->devicePixelRatioF();
    m_loader.request(shot.path, shot.sensitive.isEmpty(), this,
                     QSize(qRound(row_geometry::thumb.width() * ratio), qRound(row_geometry::thumb.height() * ratio)));
    return {};
}

void DuplicatesSheet::thumbnailLoaded(const QString &path, const QImage &fitted)
{
    // Only a copy made to the cells' size is kept here; the cache has the rest.
    if (!fitted.isNull()) {
        // At capacity, the whole map is emptied rather than one entry evicted.
        if (m_fitted.size() >= ThumbCache::capacity)
            m_fitted.clear();
        m_fitted.insert(path, fitted);
    }
    // The row of a path is not tracked, so the whole viewport is repainted.
    m_view->viewport()->update();
}

void DuplicatesSheet::workOutList()
{
    inBackground(
        [shots = store().shots(), memo = m_memo, stop = freshStop()] {
            qsizetype waiting = 0;
            auto groups = memo->of(shots, &waiting, stop);
            return std::make_pair(std::move(groups), waiting);
        },
        [this](std::pair<std::shared_ptr<const DuplicateGroupsModel::Groups>, qsizetype> found) {
            auto &[groups, waiting] = found;
            // The scroll position is kept across setGroups, because a reset would move it.
            const int scrolled = m_view->verticalScrollBar()->value();
            const bool empty = groups->isEmpty();
            m_model->setGroups(std::move(groups));
            m_view->verticalScrollBar()->setValue(scrolled);
            // The keyboard cell is clamped into the new groups.
            setCurrentCell(m_currentRow, m_currentMember);
            tellWaitingForText(waiting);
            present(empty, QString(), false);
            updateFooter();
        });
}

void DuplicatesSheet::done(int result)
{
    // A closed sheet, kept for its next opening, holds no thumbnails and
    // waits for no decodes.
    m_loader.releaseAll(this);
    m_fitted.clear();
    MaintenanceSheet::done(result);
}

void DuplicatesSheet::resetChoices()
{
    // Forgets every keeper choice and puts the cursor and scroll back at the start.
    m_keepers.clear();
    m_currentRow = 0;
    m_currentMember = 0;
    m_view->verticalScrollBar()->setValue(0);
}

void DuplicatesSheet::updateFooter()
{
    // Counts every member but its group's keeper: groups of 3 and 2 give 3 to trash.
    qsizetype count = 0;
    qint64 bytes = 0;
    for (const QList<Shot> &group : m_model->groups()) {
        const qint64 keeper = maintenance_lists::keeperOf(group, m_keepers);
        for (const Shot &shot : group) {
            if (shot.id != keeper) {
                ++count;
                bytes += shot.bytes;
            }
        }
    }
    setFooter(count > 0 ? QStringLiteral("%1 to trash · %2").arg(count).arg(byte_count::fileStyle(bytes))
                        : QStringLiteral("Nothing selected"),
              count > 0);
}

std::optional<std::pair<int, int>> DuplicatesSheet::cellAt(const QPoint &point) const
{
    // Finds the row under the point, then the member whose cell rect holds it; gaps and padding
    // give nothing.
    const QModelIndex index = m_view->indexAt(point);
    if (!index.isValid())
        return std::nullopt;
    const QRect row = m_view->visualRect(index);
    const row_geometry::Metrics metrics(m_view->font());
    const QList<Shot> &group = m_model->group(index.row());
    for (int member = 0; member < group.size(); ++member) {
        if (row_geometry::cell(metrics, row, member).contains(point))
            return std::make_pair(index.row(), member);
    }
    return std::nullopt;
}

void DuplicatesSheet::chooseKeeper(int row, int member)
{
    // Out-of-range row or member indexes are ignored.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QList<Shot> &group = m_model->group(row);
    if (member < 0 || member >= group.size())
        return;
    // The choice is keyed by the group's first id, so it follows the group across rebuilds while
    // that first shot stays first.
    m_keepers.insert(group.first().id, group[member].id);
    // Only the changed row is repainted.
    m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
    updateFooter();
}

std::optional<std::pair<int, int>> DuplicatesSheet::currentCell() const
{
    // No cell when there are no groups, so the delegate draws no ring.
    if (m_model->rowCount() == 0)
        return std::nullopt;
    return std::make_pair(m_currentRow, m_currentMember);
}

void DuplicatesSheet::setCurrentCell(int row, int member)
{
    const int rows = m_model->rowCount();
    if (rows == 0) {
        m_currentRow = 0;
        m_currentMember = 0;
        return;
    }
    // Clamping handles every edge. Up at row 0 stays on row 0. Left's INT_MAX lands on the
    // previous group's last member. Member 4 moving into a group of 2 becomes member 1.
    m_currentRow = std::clamp(row, 0, rows - 1);
    m_currentMember = std::clamp(member, 0, int(m_model->group(m_currentRow).size()) - 1);
    m_view->scrollTo(m_model->index(m_currentRow));
    m_view->viewport()->update();
}

bool DuplicatesSheet::keyPressed(QKeyEvent *key)
{
    // Keys with Control, Alt or Meta are left to the view and to shortcuts.
    if (m_model->rowCount() == 0
        || key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int members = int(m_model->group(m_currentRow).size());
    switch (key->key()) {
    case Qt::Key_Left:
        // Along a group, then on to the end of the one before.
        if (m_currentMember > 0)
            setCurrentCell(m_currentRow, m_currentMember - 1);
        else if (m_currentRow > 0)
            setCurrentCell(m_currentRow - 1, std::numeric_limits<int>::max());
        // Returns true even at the first cell, so the view does not also act on the arrow.
        return true;
    case Qt::Key_Right:
        if (m_currentMember + 1 < members)
            setCurrentCell(m_currentRow, m_currentMember + 1);
        else if (m_currentRow + 1 < m_model->rowCount())
            setCurrentCell(m_currentRow + 1, 0);
        return true;
    case Qt::Key_Up:
        setCurrentCell(m_currentRow - 1, m_currentMember);
        return true;
    case Qt::Key_Down:
        setCurrentCell(m_currentRow + 1, m_currentMember);
        return true;
    case Qt::Key_Home:
        setCurrentCell(m_currentRow, 0);
        return true;
    case Qt::Key_End:
        setCurrentCell(m_currentRow, members - 1);
        return true;
    case Qt::Key_Space:
        chooseKeeper(m_currentRow, m_currentMember);
        return true;
    default:
        return false;
    }
}

bool DuplicatesSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::KeyPress && keyPressed(static_cast<QKeyEvent *>(event)))
            return true;
        // Repaints so the focus ring appears or goes away.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            m_view->viewport()->update();
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        // Any left press is consumed, even one that misses a cell, so the view does nothing with
        // it; other buttons pass on.
        if (press->button() == Qt::LeftButton) {
            if (const auto hit = cellAt(press->position().toPoint())) {
                chooseKeeper(hit->first, hit->second);
                setCurrentCell(hit->first, hit->second);
            }
            return true;
        }
    }
    return MaintenanceSheet::eventFilter(watched, event);
}

void DuplicatesSheet::act()
{
    // The groups shown, each with the keeper shown. A group whose keeper is no
    // longer catalogued as it was is left alone: trashing the rest would
    // leave nothing of it.
    trashInBackground([groups = m_model->sharedGroups(), keepers = m_keepers, shots = store().shots()] {
        const maintenance_lists::CurrentShots current(shots);
        QList<Shot> chosen;
        for (const QList<Shot> &group : *groups) {
            // The keeper is the one shown for this group from the keepers in place when act ran.
            const qint64 keeperID = maintenance_lists::keeperOf(group, keepers);
            const auto keeper = std::find_if(group.cbegin(), group.cend(),
                                             [keeperID](const Shot &member) { return member.id == keeperID; });
            // A group whose keeper is no longer found in the current shots is skipped entirely.
            if (keeper == group.cend() || !current.find(keeper->id, keeper->path))
                continue;
            for (const Shot &member : group) {
                if (member.id == keeperID)
                    continue;
                // Each member is trashed as it is catalogued now; members no longer found are
                // skipped.
                if (const Shot *shot = current.find(member.id, member.path))
                    chosen.append(*shot);
            }
        }
        return chosen;
    });
    // The sheet closes right after the trashing is handed to the worker.
    accept();
}
