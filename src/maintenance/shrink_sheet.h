// The sheet that shrinks shots to HEIC: lists the shots not stored as HEIC
// (filed ones only unless the user says otherwise), edits the quality setting
// and hands the list to the store.
#pragma once

#include "maintenance/maintenance_sheet.h"

class QCheckBox;
class QLabel;
class QSlider;
class QTableView;
class ShotTableModel;

class ShrinkSheet : public MaintenanceSheet {
    Q_OBJECT
public:
    ShrinkSheet(Store &store, QWidget *parent);

    // The header's text, shown as it stands.
    static QString headerText();
    // The quality the slider's step stands for, and its label.
    static double qualityOfStep(int step);
    static QString qualityLabel(double quality);

    bool filedOnly() const { return m_filedOnly; }
    void setFiledOnly(bool filedOnly);

    QCheckBox *filedToggle() const { return m_filedToggle; }
    QSlider *slider() const { return m_slider; }
    QLabel *qualityValue() const { return m_value; }
    ShotTableModel *model() const { return m_model; }

protected:
    void workOutList() override;
    void act() override;
    void resetChoices() override;
    void prepareList() override;

private:
    void showQuality();

    bool m_filedOnly = true;
    QCheckBox *m_filedToggle;
    QSlider *m_slider;
    QLabel *m_value;
    ShotTableModel *m_model;
    QTableView *m_table;
};
