// The sheet of near duplicates: one row per group with a thumbnail per shot;
// a click chooses the shot a group keeps (its newest until then), and the
// others go to the Trash. The rows are painted by one delegate in a list view,
// so a library of thousands of groups makes no widget per shot.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>

#include <memory>

#include "maintenance/maintenance_lists.h"
#include "maintenance/maintenance_sheet.h"

class NearDuplicateGroups;
class QKeyEvent;
class QListView;
class ThumbLoader;

// The groups as rows; the delegate reads a row's shots through group().
class DuplicateGroupsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Groups = QList<QList<Shot>>;

    explicit DuplicateGroupsModel(QObject *parent = nullptr);

    void setGroups(std::shared_ptr<const Groups> groups);
    const Groups &groups() const { return *m_groups; }
    // The same, for a worker to read while the model moves on.
    std::shared_ptr<const Groups> sharedGroups() const { return m_groups; }
    const QList<Shot> &group(int row) const { return m_groups->at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::shared_ptr<const Groups> m_groups = std::make_shared<const Groups>();
};

class DuplicatesSheet : public MaintenanceSheet {
    Q_OBJECT
public:
    DuplicatesSheet(Store &store, QWidget *parent, ThumbLoader *loader = nullptr);
    ~DuplicatesSheet() override;

    QListView *view() const { return m_view; }
    DuplicateGroupsModel *model() const { return m_model; }
    const maintenance_lists::Keepers &keepers() const { return m_keepers; }
    // What a click on the shot at `member` of the group at `row` does.
    void chooseKeeper(int row, int member);
    // The cell the keyboard is on (group row, member): the arrows move it,
    // Space chooses it. Nothing while there is no group.
    std::optional<std::pair<int, int>> currentCell() const;
    // The member of the group under a point of the view's viewport, if any.
    std::optional<std::pair<int, int>> cellAt(const QPoint &point) const;
    // The thumbnail of a shot as the rows show it, when there is one.
    QImage thumbnail(const Shot &shot);

protected:
    void workOutList() override;
    void act() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resetChoices() override;
    void done(int result) override;

private:
    void updateFooter();
    bool keyPressed(QKeyEvent *key);
    void setCurrentCell(int row, int member);
    void thumbnailLoaded(const QString &path, const QImage &fitted);

    ThumbLoader &m_loader;
    DuplicateGroupsModel *m_model;
    QListView *m_view;
    std::shared_ptr<NearDuplicateGroups> m_memo;
    maintenance_lists::Keepers m_keepers;
    // The keyboard's cell; kept within the groups shown.
    int m_currentRow = 0;
    int m_currentMember = 0;
    // Thumbnails made to the cells' size by the loader, so that painting
    // never scales a full thumbnail.
    QHash<QString, QImage> m_fitted;
};
