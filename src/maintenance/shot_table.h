// The table the list sheets show their shots in: one line per shot, names
// cut in the middle, the columns sharing the width.
#pragma once

#include <QTableView>

#include <functional>

#include "maintenance/shot_table_model.h"

class Store;

namespace shot_table {

QTableView *make(ShotTableModel *model, QAbstractItemView::SelectionMode mode, QWidget *parent);
// Whether the store hides a row's shot as sensitive now.
std::function<bool(const ShotTableModel::Row &)> isProtectedIn(const Store &store);

} // namespace shot_table
