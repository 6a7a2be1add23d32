// The table the list sheets show their shots in: one line per shot, names
// cut in the middle, the columns sharing the width.
#pragma once

#include <QTableView>

class ShotTableModel;

namespace shot_table {

QTableView *make(ShotTableModel *model, QAbstractItemView::SelectionMode mode, QWidget *parent);

} // namespace shot_table
