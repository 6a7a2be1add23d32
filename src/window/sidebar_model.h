// The sidebar's rows: the library's views in sections with their counts,
// worked out from the store and the settings in one pass, and a list model
// that follows a new set of rows by moving, inserting and removing rows, so
// that the selection and the scroll position survive a reload.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/content_group.h"
#include "core/shot_stack.h"
#include "core/smart_collection.h"
#include "store/filter.h"

class Store;

struct SidebarRow {
    enum class Kind { heading, filter };

    Kind kind = Kind::filter;
    QString title;
    // The symbol drawn when the row has no application icon.
    QString symbol;
    // Looked up as an application icon first when set.
    std::optional<std::pair<QString, QString>> appIcon; // name, bundle id ("" for none)
    // 0 shows no badge.
    int badge = 0;
    QString toolTip;
    // The filter a filter row chooses.
    Filter filter;
    // A saved search, which its context menu removes.
    bool removable = false;

    bool operator==(const SidebarRow &) const = default;
};

// What the sidebar shows, read from the store and the settings.
struct SidebarSource {
    int shotCount = 0;
    int inboxCount = 0;
    int sensitiveCount = 0;
    QStringList savedSearches;
    QMap<SmartCollection, int> smartCounts;
    QList<ShotStack> stacks;
    QStringList projects;
    QHash<QString, int> projectCounts;
    QList<std::pair<ContentGroup, int>> contentGroups;
    QStringList tags;

    static SidebarSource from(const Store &store, QHash<QString, int> projectCounts);
};

namespace sidebar {

inline constexpr int maxStacks = 8;

// The rows in order, headings included.
QList<SidebarRow> build(const SidebarSource &source);

// The number of shots carrying "project:<name>" for each project, in one pass.
QHash<QString, int> projectCounts(const QList<Shot> &shots, const QStringList &projects);

} // namespace sidebar

class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        BadgeRole = Qt::UserRole + 1,
        HeadingRole,
        // Names the row's icon: rows with the same key draw the same icon.
        // Empty for a row without one.
        IconKeyRole,
    };

    explicit SidebarModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const SidebarRow &row(int index) const { return m_rows.at(index); }
    const QList<SidebarRow> &rows() const { return m_rows; }
    // The row of a filter; -1 when no row has it.
    int rowOf(const Filter &filter) const;

    // Moves to the new rows by removals, moves, insertions and changes.
    void setRows(const QList<SidebarRow> &rows);

private:
    QList<SidebarRow> m_rows;
};
