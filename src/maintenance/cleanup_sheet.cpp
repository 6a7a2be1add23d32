#include "maintenance/cleanup_sheet.h"

#include <QItemSelectionModel>
#include <QTableView>

#include "gallery/gallery_view.h"
#include "maintenance/maintenance_lists.h"
#include "maintenance/near_duplicate_groups.h"
#include "maintenance/shot_table.h"
#include "maintenance/shot_table_model.h"
#include "store/store.h"

namespace {

MaintenanceSheet::Frame frame()
{
    MaintenanceSheet::Frame frame;
    frame.width = 760;
    frame.title = QStringLiteral("Cleanup Suggestions");
    frame.caption = QStringLiteral("Review near duplicates, old Inbox items, and small captures with no recognized "
                                   "text. Favorites are excluded and selected files go to the Trash.");
    frame.action = QStringLiteral("Move Selected to Trash");
    frame.listHeight = 340;
    frame.emptySymbol = QStringLiteral("checkmark.circle");
    frame.emptyHeight = 320;
    frame.headerSpacing = 5;
    return frame;
}

} // namespace

CleanupSheet::CleanupSheet(Store &store, QWidget *parent)
    : MaintenanceSheet(store, frame(), parent)
    , m_model(new ShotTableModel({ShotTableModel::Column::name, ShotTableModel::Column::suggestion,
                                  ShotTableModel::Column::taken, ShotTableModel::Column::size},
                                 shot_table::isProtectedIn(store), this))
    , m_table(shot_table::make(m_model, QAbstractItemView::ExtendedSelection, this))
    , m_groups(NearDuplicateGroups::shared())
{
    emptyState()->setTexts(QStringLiteral("Everything Looks Tidy"), QString());
    setListWidget(m_table);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CleanupSheet::selectionEdited);
    // A reset of the model drops the view's selection; ours stays.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CleanupSheet::showSelection);
}

void CleanupSheet::workOutList()
{
    inBackground(
        [shots = store().shots(), now = now(), groups = m_groups] {
            QList<ShotTableModel::Row> rows;
            QSet<qint64> ids;
            const auto candidates = maintenance_lists::cleanupPositions(shots, *groups->of(shots), now);
            rows.reserve(candidates.size());
            ids.reserve(candidates.size());
            for (const auto &[position, reason] : candidates) {
                ids.insert(shots[position].id);
                rows.append(ShotTableModel::Row::of(shots[position], reason));
            }
            return std::make_pair(std::move(rows), std::move(ids));
        },
        [this](std::pair<QList<ShotTableModel::Row>, QSet<qint64>> list) {
            // Every suggestion starts selected; a shot that left the list (it
            // became a favourite, say) leaves the selection with it.
            if (!hasList())
                m_selection = list.second;
            else
                m_selection.intersect(list.second);
            m_model->setRows(std::move(list.first));
            showSelection();
            present(list.second.isEmpty(), QString(), false);
            updateFooter();
        });
}

void CleanupSheet::resetChoices()
{
    // The first list selects every suggestion again.
    m_selection.clear();
    m_table->scrollToTop();
}

void CleanupSheet::showSelection()
{
    m_showingSelection = true;
    QItemSelection selected;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows;) {
        if (!m_selection.contains(m_model->idAt(row))) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < rows && m_selection.contains(m_model->idAt(last + 1)))
            ++last;
        selected.select(m_model->index(row, 0), m_model->index(last, m_model->columnCount() - 1));
        row = last + 1;
    }
    m_table->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_showingSelection = false;
}

void CleanupSheet::selectionEdited()
{
    if (m_showingSelection)
        return;
    m_selection.clear();
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        m_selection.insert(m_model->idAt(index.row()));
    updateFooter();
}

void CleanupSheet::updateFooter()
{
    setFooter(QStringLiteral("%1 selected").arg(m_selection.size()), !m_selection.isEmpty());
}

void CleanupSheet::act()
{
    // Only rows shown and selected, each still catalogued and still suggested
    // for the same reason now.
    const TimeStamp at = now();
    QList<Shot> shots;
    for (const ShotTableModel::Row &row : m_model->rows()) {
        if (!m_selection.contains(row.id))
            continue;
        const std::optional<Shot> current = store().shotWithID(row.id);
        if (!current || current->path != row.path)
            continue;
        const bool nearDuplicate = row.suggestion == maintenance_lists::nearDuplicateReason()
            && current->phash == row.phash;
        if (maintenance_lists::cleanupReason(*current, nearDuplicate, at))
            shots.append(*current);
    }
    if (!shots.isEmpty())
        store().trash(shots);
    accept();
}
