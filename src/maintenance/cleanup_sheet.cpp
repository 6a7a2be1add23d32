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

// The suggestions worked out on a worker.
struct Suggestions {
    QList<ShotTableModel::Row> rows;
    QSet<qint64> ids;
    qsizetype waitingForText = 0;
};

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
    // Its near duplicates take a while the first time in a library of one layout.
    cancelWhileBusy();
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CleanupSheet::selectionEdited);
    // A reset of the model drops the view's selection; ours stays.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CleanupSheet::showSelection);
}

void CleanupSheet::workOutList()
{
    inBackground(
        [shots = store().shots(), now = now(), groups = m_groups, stop = freshStop()] {
            Suggestions list;
            const auto candidates =
                maintenance_lists::cleanupPositions(shots, *groups->of(shots, &list.waitingForText, stop), now);
            list.rows.reserve(candidates.size());
            list.ids.reserve(candidates.size());
            for (const auto &[position, reason] : candidates) {
                list.ids.insert(shots[position].id);
                list.rows.append(ShotTableModel::Row::of(shots[position], reason));
            }
            return list;
        },
        [this](Suggestions list) {
            // Every suggestion starts selected; a shot that left the list (it
            // became a favourite, say) leaves the selection with it.
            if (!hasList())
                m_selection = list.ids;
            else
                m_selection.intersect(list.ids);
            m_model->setRows(std::move(list.rows));
            showSelection();
            tellWaitingForText(list.waitingForText);
            present(list.ids.isEmpty(), QString(), false);
            updateFooter();
        });
}

void CleanupSheet::prepareList()
{
    m_model->prepare();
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

void CleanupSheet::selectionEdited(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (m_showingSelection)
        return;
    // Only the rows the user's edit touched: reading the whole selection
    // back at every click takes longer than a frame at a library of
    // suggestions. Rows are selected whole, so a range's rows are enough.
    for (const QItemSelectionRange &range : deselected) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            m_selection.remove(m_model->idAt(row));
    }
    for (const QItemSelectionRange &range : selected) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            m_selection.insert(m_model->idAt(row));
    }
    updateFooter();
}

void CleanupSheet::updateFooter()
{
    setFooter(QStringLiteral("%1 selected").arg(m_selection.size()), !m_selection.isEmpty());
}

void CleanupSheet::act()
{
    // Only rows shown and selected, each still catalogued and still suggested
    // for the same reason now; matched on a worker, as a whole library of
    // suggestions takes far longer than a frame.
    trashInBackground([rows = m_model->rows(), selection = m_selection, shots = store().shots(), at = now()] {
        const maintenance_lists::CurrentShots current(shots);
        const QString nearDuplicateReason = maintenance_lists::nearDuplicateReason();
        QList<Shot> chosen;
        for (const ShotTableModel::Row &row : rows) {
            if (!selection.contains(row.id))
                continue;
            const Shot *shot = current.find(row.id, row.path);
            if (!shot)
                continue;
            const bool nearDuplicate = row.suggestion == nearDuplicateReason && shot->phash == row.phash;
            if (maintenance_lists::cleanupReason(*shot, nearDuplicate, at))
                chosen.append(*shot);
        }
        return chosen;
    });
    accept();
}
