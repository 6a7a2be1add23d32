/*
 * Builds the read-only, row-selecting table for a ShotTableModel, and a predicate that asks the
 * store whether a row's shot is protected.
 */
#include "maintenance/shot_table.h"

#include <QHeaderView>

#include "maintenance/shot_table_model.h"
#include "store/store.h"

namespace shot_table {

QTableView *make(ShotTableModel *model, QAbstractItemView::SelectionMode mode, QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setModel(model);
    table->setSelectionMode(mode);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is one text line plus 8 pixels high; a 16-pixel line gives 24-pixel rows.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A table that selects nothing takes no focus, so Tab passes over it.
    if (mode == QAbstractItemView::NoSelection)
        table->setFocusPolicy(Qt::NoFocus);
    return table;
}

std::function<bool(const ShotTableModel::Row &)> isProtectedIn(const Store &store)
{
    // The store is captured by pointer and must outlive the returned function. The Shot passed on
    // carries only the row's id and sensitive flag.
    return [s = &store](const ShotTableModel::Row &row) {
        Shot shot;
        shot.id = row.id;
        shot.sensitive = row.sensitive;
        return s->isProtected(shot);
    };
}

} // namespace shot_table
