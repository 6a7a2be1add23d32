// The sidebar: the library's views with their counts. Choosing a row sets
// the store's filter (a saved search first puts its text into the search and
// runs it); the row of the store's filter is shown selected.
#pragma once

#include <QHash>
#include <QListView>

class CoalescedRefresh;
class SidebarDelegate;
class SidebarModel;
class Store;

class SidebarView : public QListView {
    Q_OBJECT

public:
    explicit SidebarView(Store &store, QWidget *parent = nullptr);

    SidebarModel *sidebarModel() const { return m_model; }
    // Chooses a row as a click would.
    void choose(int row);
    // The context menu of a row; none for rows without one.
    QMenu *contextMenuFor(int row, QWidget *parent);
    // Runs a pending refresh now (tests).
    void flush();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void selectStoreFilter();
    void selectionChangedHere();
    void drawIcons();

    Store &m_store;
    SidebarModel *m_model = nullptr;
    SidebarDelegate *m_delegate = nullptr;
    CoalescedRefresh *m_refresh = nullptr;
    bool m_projectCountsStale = true;
    QHash<QString, int> m_projectCounts;
    // Set while the view selects the store's filter, which must not write back.
    bool m_followingStore = false;
};
