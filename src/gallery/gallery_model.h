// The grid's rows: a header row for each titled day section, then that
// section's shots, in the gallery's order. A reload of the store is followed by
// the rows that came, went or changed, never by a reset: a reset would lose the
// scroll position and lay out every row again.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QThreadPool>

#include <optional>
#include <vector>

#include "store/store.h"
#include "store/coalesced_refresh.h"

class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, ShotIDRole };

    explicit GalleryModel(Store &store, QObject *parent = nullptr);
    ~GalleryModel() override;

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

    // Reads the store's sections again and reports the difference, at once.
    void refresh();
    // The same once per turn of the event loop after the store changed; over
    // a large gallery the difference is worked out on a worker and reported
    // at a later turn, the rows staying as they were until then.
    void refreshSoon();
    // A difference is being worked out on the worker.
    bool refreshing() const { return m_diffing; }

signals:
    // After a refresh that changed any row.
    void refreshed();

private:
    struct Row {
        int section = 0;
        // The shot's record, held by the section's list; null for its header.
        const Shot *record = nullptr;
    };
    // The rows of new sections beside the rows shown: the stretch that
    // differs between the rows that stay at both ends, and the kept rows
    // whose shot changed. Reads only what it is given, so runs on any thread.
    struct Difference {
        std::vector<Row> rows;
        int head = 0;
        int tail = 0;
        std::vector<int> changed;
        // The row of each shot, when worked out with the rest.
        std::optional<QHash<qint64, int>> rowByID;
    };
    static Difference difference(const QList<ShotSection> &oldSections, const std::vector<Row> &oldRows,
                                 const QList<ShotSection> &sections, std::vector<Row> rows);
    // Reports the difference and takes the new sections and rows.
    void apply(QList<ShotSection> sections, Difference difference);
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
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refreshSoon(); }, this);
    // The worker of the differences, one at a time; the rows' generation
    // tells a difference worked out against rows that have changed since.
    QThreadPool *m_differ = nullptr;
    bool m_diffing = false;
    bool m_diffAgain = false;
    quint64 m_generation = 0;
};
