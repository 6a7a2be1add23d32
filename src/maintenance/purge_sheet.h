// The sheet that purges old shots: every shot older than the chosen age,
// favourites kept, optionally only unfiled ones, goes to the Trash in one step.
#pragma once

#include "maintenance/maintenance_sheet.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QTableView;
class ShotTableModel;

class PurgeSheet : public MaintenanceSheet {
    Q_OBJECT
public:
    // The age a sheet starts with.
    static constexpr int startingDays = 90;

    PurgeSheet(Store &store, QWidget *parent);

    int days() const { return m_days; }
    void setDays(int days);
    bool inboxOnly() const { return m_inboxOnly; }
    void setInboxOnly(bool inboxOnly);

    QButtonGroup *ages() const { return m_ages; }
    QCheckBox *inboxToggle() const { return m_inboxToggle; }
    ShotTableModel *model() const { return m_model; }

protected:
    void workOutList() override;
    void act() override;
    void resetChoices() override;
    void prepareList() override;

private:
    void showSegment(QAbstractButton *button, bool chosen);

    int m_days = startingDays;
    bool m_inboxOnly = false;
    QButtonGroup *m_ages;
    QCheckBox *m_inboxToggle;
    ShotTableModel *m_model;
    QTableView *m_table;
};
