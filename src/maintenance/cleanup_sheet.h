// The sheet of cleanup suggestions: near duplicates, old Inbox items and small
// captures without text, every one selected when the list first arrives; the
// selected ones still suggested go to the Trash.
#pragma once

#include <QSet>

#include <memory>

#include "maintenance/maintenance_sheet.h"

class NearDuplicateGroups;
class QItemSelection;
class QTableView;
class ShotTableModel;

class CleanupSheet : public MaintenanceSheet {
    Q_OBJECT
public:
    CleanupSheet(Store &store, QWidget *parent);

    QTableView *table() const { return m_table; }
    ShotTableModel *model() const { return m_model; }
    // The selected suggestions: always a part of the list shown.
    const QSet<qint64> &selection() const { return m_selection; }

protected:
    void workOutList() override;
    void act() override;
    void resetChoices() override;
    void prepareList() override;

private:
    void selectionEdited(const QItemSelection &selected, const QItemSelection &deselected);
    void showSelection();
    void updateFooter();

    ShotTableModel *m_model;
    QTableView *m_table;
    std::shared_ptr<NearDuplicateGroups> m_groups;
    QSet<qint64> m_selection;
    bool m_showingSelection = false;
};
