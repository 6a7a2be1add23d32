/*
 * Builds the sidebar's rows from a snapshot of the store and hands them to a list model.
 * SidebarSource::from copies counts, saved searches, stacks, projects, content groups and tags,
 * and takes the project counts from projectCounts. sidebar::build lays these out in a fixed
 * section order and leaves out empty sections. SidebarModel::setRows then changes its rows into
 * the new list with row-level model signals. It matches rows by identity, not by full equality, so
 * a changed count arrives as dataChanged rather than as a removal and an insertion.
 */
#include "window/sidebar_model.h"

#include <QSet>

#include "core/app_icons.h"
#include "core/settings.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace {

SidebarRow heading(const QString &title)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::heading;
    row.title = title;
    return row;
}

SidebarRow filterRow(const Filter &filter, int badge = 0)
{
    SidebarRow row;
    row.title = filter.title();
    row.symbol = filter.symbol();
    row.filter = filter;
    row.badge = badge;
    return row;
}

// Identity only: a heading by its title, a filter row by its filter; badge, symbol, icon and
// tooltip are ignored, so a row whose count changes is still the same row.
bool sameRow(const SidebarRow &a, const SidebarRow &b)
{
    if (a.kind != b.kind)
        return false;
    return a.kind == SidebarRow::Kind::heading ? a.title == b.title : a.filter == b.filter;
}

} // namespace

SidebarSource SidebarSource::from(const Store &store, QHash<QString, int> projectCounts)
{
    SidebarSource source;
    source.shotCount = int(store.shots().size());
    source.inboxCount = store.inboxCount();
    source.sensitiveCount = store.sensitiveCount();
    source.savedSearches = store.settings().savedSearches();
    source.smartCounts = store.smartCounts();
    source.stacks = store.shotStacks();
    source.projects = store.settings().projects();
    source.projectCounts = std::move(projectCounts);
    for (const ContentGroupCount &group : store.contentGroups())
        source.contentGroups.append({group.group, group.count});
    source.tags = store.tags();
    return source;
}

namespace sidebar {

QList<SidebarRow> build(const SidebarSource &source)
{
    QList<SidebarRow> rows;
    // Inbox and All carry counts; Today, This Week and Favorites get badge 0, which shows none.
    rows << filterRow(Filter::inbox(), source.inboxCount) << filterRow(Filter::all(), source.shotCount)
         << filterRow(Filter::today()) << filterRow(Filter::week()) << filterRow(Filter::favorites());
    if (source.sensitiveCount >= 1)
        rows << filterRow(Filter::sensitive(), source.sensitiveCount);

    if (!source.savedSearches.isEmpty()) {
        rows << heading(QStringLiteral("Saved"));
        for (const QString &query : source.savedSearches) {
            SidebarRow row = filterRow(Filter::saved(query));
            row.removable = true;
            rows << row;
        }
    }
    // The heading depends on the map being non-empty, each row on its own count being at least 1;
    // a collection missing from the map reads as 0 through value().
    if (!source.smartCounts.isEmpty()) {
        rows << heading(QStringLiteral("Smart Collections"));
        for (SmartCollection collection : {SmartCollection::receipts, SmartCollection::code,
                                           SmartCollection::conversations, SmartCollection::errors,
                                           SmartCollection::tickets, SmartCollection::documents}) {
            const int count = source.smartCounts.value(collection);
            if (count >= 1)
                rows << filterRow(Filter::smart(collection), count);
        }
    }
    if (!source.stacks.isEmpty()) {
        rows << heading(QStringLiteral("Recent Stacks"));
        // mid caps the section at maxStacks (8) and returns the whole list when there are fewer.
        for (const ShotStack &stack : source.stacks.mid(0, maxStacks)) {
            SidebarRow row = filterRow(Filter::stack(stack.id, stack.title), int(stack.shotIDs.size()));
            row.symbol = stack.symbol;
            // Looked up as an application icon by title and bundle id; the stack's symbol is drawn
            // when that lookup finds nothing.
            row.appIcon = std::pair(stack.title, stack.bundleID);
            rows << row;
        }
    }
    if (!source.projects.isEmpty()) {
        rows << heading(QStringLiteral("Projects"));
        for (const QString &project : source.projects)
            rows << filterRow(Filter::project(project), source.projectCounts.value(project));
    }
    if (!source.contentGroups.isEmpty()) {
        rows << heading(QStringLiteral("Recognized Apps"));
        for (const auto &[group, count] : source.contentGroups) {
            SidebarRow row = filterRow(Filter::content(group.key, group.title), count);
            // The fallback drawn when the group is not an app or its application icon cannot be
            // found.
            row.symbol = QStringLiteral("questionmark.square");
            if (group.kind == ContentGroup::Kind::app)
                row.appIcon = std::pair(group.title, group.bundleID);
            row.toolTip = group.title;
            rows << row;
        }
    }
    if (!source.tags.isEmpty()) {
        rows << heading(QStringLiteral("Tags"));
        for (const QString &tag : source.tags)
            rows << filterRow(Filter::tag(tag));
    }
    return rows;
}

QHash<QString, int> projectCounts(const QList<Shot> &shots, const QStringList &projects)
{
    // Maps the whole tag text to the project, e.g. projects ["Web"] give the key "project:Web", so
    // each tag costs one lookup.
    QHash<QString, QString> projectOfTag;
    for (const QString &project : projects)
        projectOfTag.insert(QStringLiteral("project:") + project, project);
    QHash<QString, int> counts;
    // Without projects no tag can match, so the shots are not scanned.
    if (projectOfTag.isEmpty())
        return counts;
    for (const Shot &shot : shots) {
        // A tag listed twice on one shot counts the shot once.
        QSet<QString> seen;
        for (const QString &tag : shot.tags) {
            const auto it = projectOfTag.constFind(tag);
            if (it != projectOfTag.constEnd() && !seen.contains(tag)) {
                seen.insert(tag);
                // Example: a shot tagged ["project:Web", "project:Web", "draft"] adds 1 to Web.
                ++counts[*it];
            }
        }
    }
    return counts;
}

} // namespace sidebar

SidebarModel::SidebarModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::ToolTipRole:
        // A null variant, not an empty string, so the view shows no tooltip at all.
        return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case Qt::DecorationRole: {
        if (row.kind == SidebarRow::Kind::heading)
            return {};
        // The application icon wins when it resolves; a null icon falls through to the symbol.
        if (row.appIcon) {
            const QIcon icon = app_icons::icon(row.appIcon->first, row.appIcon->second);
            if (!icon.isNull())
                return icon;
        }
        return symbols::icon(row.symbol);
    }
    case BadgeRole:
        return row.badge;
    case HeadingRole:
        return row.kind == SidebarRow::Kind::heading;
    case IconKeyRole:
        if (row.kind == SidebarRow::Kind::heading)
            return QString();
        if (row.appIcon)
            return QStringLiteral("app:%1\n%2").arg(row.appIcon->first, row.appIcon->second);
        return QStringLiteral("symbol:") + row.symbol;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings are enabled but not selectable, so a click on one never changes the selection.
    if (m_rows.at(index.row()).kind == SidebarRow::Kind::heading)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int SidebarModel::rowOf(const Filter &filter) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Headings carry a default Filter, so the kind test keeps them from matching one.
        if (m_rows[i].kind == SidebarRow::Kind::filter && m_rows[i].filter == filter)
            return i;
    }
    return -1;
}

void SidebarModel::setRows(const QList<SidebarRow> &rows)
{
    // Rows that go.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const SidebarRow &row) { return sameRow(row, m_rows[i]); });
        if (!kept) {
            beginRemoveRows(QModelIndex(), i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Then, place by place: the row is there, comes from further down, or is new.
    for (int i = 0; i < rows.size(); ++i) {
        const SidebarRow &wanted = rows[i];
        // Already in place; full equality decides whether its contents changed and need a
        // dataChanged.
        if (i < m_rows.size() && sameRow(m_rows[i], wanted)) {
            if (!(m_rows[i] == wanted)) {
                m_rows[i] = wanted;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        // Only rows below i are searched: rows above it are already placed.
        for (int j = i + 1; j < m_rows.size(); ++j) {
            if (sameRow(m_rows[j], wanted)) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            // Moving up from j to i, the destination is i itself. Example: old [A, B, C], new [C,
            // A, B]: at i = 0, C is found at 2 and moved to 0, after which A and B match in place.
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
            m_rows.move(from, i);
            endMoveRows();
            if (!(m_rows[i] == wanted)) {
                m_rows[i] = wanted;
                emit dataChanged(index(i), index(i));
            }
        } else {
            // No row with this identity remains, so it is inserted where it belongs.
            beginInsertRows(QModelIndex(), i, i);
            m_rows.insert(i, wanted);
            endInsertRows();
        }
    }
    // Left over where the old rows repeated one.
    if (m_rows.size() > rows.size()) {
        // Example: old [Saved, Saved], new [Saved]: both survive the first loop since each
        // matches, one is placed at 0, and row 1 is removed here.
        beginRemoveRows(QModelIndex(), int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
}
