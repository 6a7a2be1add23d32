// Selection, movement with the arrow keys, and saved searches.
#include "store/store.h"

#include <algorithm>

#include "core/defaults_suite.h"
#include "core/settings.h"

void Store::selectAll()
{
    QSet<qint64> ids;
    const ShotList &shown = visible();
    ids.reserve(shown.size());
    for (const Shot &shot : shown)
        ids.insert(shot.id);
    setSelection(std::move(ids));
}

QList<Shot> Store::selectedShots() const
{
    QList<Shot> result;
    if (m_selection.isEmpty())
        return result;
    for (const Shot &shot : visible()) {
        if (m_selection.contains(shot.id))
            result.append(shot);
    }
    return result;
}

std::optional<Shot> Store::focused() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    const qsizetype position = m_library->positionOf(*m_selection.cbegin());
    if (position < 0)
        return std::nullopt;
    return m_library->shots().at(position);
}

void Store::move(MoveDirection direction, bool extend)
{
    const ShotList &order = ordered();
    if (order.isEmpty())
        return;
    // Looked for by library position, not by the records' ids: reading
    // every record of a large library misses the cache on each.
    auto positionOf = [this, &order](qint64 id) -> qsizetype {
        const qsizetype inLibrary = m_library->positionOf(id);
        if (inLibrary < 0)
            return -1;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (order.libraryPosition(i) == inLibrary)
                return i;
        }
        return -1;
    };
    // The anchor is the shot the last move went to while it stays selected
    // (so Shift-arrows keep growing from the moving end), else any member.
    qint64 anchorID = 0;
    if (m_moveAnchor && m_selection.contains(*m_moveAnchor))
        anchorID = *m_moveAnchor;
    else if (!m_selection.isEmpty())
        anchorID = *m_selection.cbegin();
    const qsizetype anchor = m_selection.isEmpty() ? -1 : positionOf(anchorID);
    if (anchor < 0) {
        m_moveAnchor = order.first().id;
        setSelection({order.first().id});
        return;
    }
    const qsizetype columns = gridColumns >= 2 ? gridColumns : 1;
    qsizetype step = 0;
    switch (direction) {
    case MoveDirection::left: step = -1; break;
    case MoveDirection::right: step = 1; break;
    case MoveDirection::up: step = -columns; break;
    case MoveDirection::down: step = columns; break;
    case MoveDirection::none: step = 0; break;
    }
    const qsizetype target = std::clamp(anchor + step, qsizetype(0), order.size() - 1);
    m_moveAnchor = order[target].id;
    if (!extend) {
        setSelection({order[target].id});
        return;
    }
    // Everything selected already (Select All, then Shift+arrow): the set is
    // published as it is rather than copied whole.
    QSet<qint64> selection = m_selection;
    for (qsizetype i = std::min(anchor, target); i <= std::max(anchor, target); ++i) {
        if (!std::as_const(selection).contains(order[i].id))
            selection.insert(order[i].id);
    }
    setSelection(std::move(selection));
}

QStringList Store::readStoredList(const char *key) const
{
    // The other process may have added or removed an entry since this process
    // last read the key; changes start from what the suite holds now.
    m_suite->synchronize();
    return defaults_value::asTextList(m_suite->value(QString::fromLatin1(key))).value_or(QStringList());
}

void Store::saveCurrentSearch()
{
    const QString text = shot_text::trimSpaces(m_query);
    if (text.isEmpty())
        return;
    bool added = false;
    m_settings->changeSavedSearches([&](QStringList saved) {
        added = !saved.contains(text);
        if (added)
            saved.append(text);
        return saved;
    });
    if (!added)
        return;
    setStatus(QStringLiteral("Saved \u201C") + text + QStringLiteral("\u201D"));
}

void Store::removeSaved(const QString &query)
{
    m_settings->changeSavedSearches([&](QStringList saved) {
        saved.removeAll(query);
        return saved;
    });
    if (m_filter.kind == Filter::Kind::saved && m_filter.value == query)
        setFilter(Filter::all());
}
