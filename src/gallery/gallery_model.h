// The grid's rows: a header row for each titled day section, then that
// section's shots, in the gallery's order. A reload of the store is followed by
// the rows that came, went or changed, never by a reset: a reset would lose the
// scroll position and lay out every row again.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

#include "store/store.h"
#include "store/coalesced_refresh.h"

class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, ShotIDRole };

    explicit GalleryModel(Store &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    bool isHeader(int row) const { return !m_rows[row].record; }
    // The shot of a shot row; null for a header row or out of range.
    const Shot *shotAt(int row) const;
    const QString &titleAt(int row) const { return m_sections[m_rows[row].section].title; }
    // The row of a shot, -1 when it is not shown.
    int rowOf(qint64 id) const;
    // The sections the rows show: a header row for each titled one, then its shots.
    const QList<ShotSection> &sections() const { return m_sections; }

    // Reads the store's sections again and reports the difference. Called
    // once per turn of the event loop after the store changed.
    void refresh();

signals:
    // After a refresh that changed any row.
    void refreshed();

private:
    struct Row {
        int section = 0;
        // The shot's record, held by the section's list; null for its header.
        const Shot *record = nullptr;
    };
    // Both rows stand for the same thing: the same shot, or headers of the same title.
    bool sameRow(const Row &was, const QList<ShotSection> &sections, const Row &now) const;
    static void layOut(const QList<ShotSection> &sections, std::vector<Row> &rows);
    void scheduleRefresh();

    Store &m_store;
    QList<ShotSection> m_sections;
    std::vector<Row> m_rows;
    // The rows before the last refresh, kept for their memory: a search lays
    // out 100,000 rows on every keystroke.
    std::vector<Row> m_spareRows;
    // Filled on the first look-up after a refresh: a search that shows most
    // of 100,000 shots would pay for it on every keystroke.
    mutable QHash<qint64, int> m_rowByID;
    mutable bool m_rowByIDKnown = false;
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refresh(); }, this);
};
