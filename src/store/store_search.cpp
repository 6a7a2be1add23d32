// Search, and the visible set, the gallery order, day sections and the counts
// of the published library for the current filter, search and order.
#include "store/store.h"

#include <algorithm>

#include "core/database.h"
#include "core/settings.h"

void Store::runSearch()
{
    std::optional<QSet<qint64>> matched = m_db->searchIDs(m_query);
    m_matchedIDs = matched ? std::make_shared<const QSet<qint64>>(std::move(*matched)) : nullptr;
    if (!m_matchedIDs) {
        setSnippets(SearchSnippets());
        return;
    }
    // Excerpts are fetched when a cell asks, with its neighbours in the
    // gallery, which are about to be asked for too.
    QPointer<Store> self(this);
    const QString query = m_query;
    setSnippets(SearchSnippets(*m_matchedIDs, [self, query](const QList<qint64> &ids) {
        SearchSnippets::Fetched fetched;
        if (!self)
            return fetched;
        fetched.covered = ids.size() == 1 ? self->galleryNeighbours(ids.first()) : ids;
        fetched.snippets = self->m_db->searchSnippets(query, fetched.covered);
        return fetched;
    }));
}

QList<qint64> Store::galleryNeighbours(qint64 id) const
{
    constexpr qsizetype before = 24, after = 72;
    const ShotList &order = ordered();
    qsizetype position = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i].id == id) {
            position = i;
            break;
        }
    }
    QList<qint64> ids{id};
    if (position < 0)
        return ids;
    const qsizetype first = std::max<qsizetype>(0, position - before);
    const qsizetype last = std::min(order.size(), position + after);
    for (qsizetype i = first; i < last; ++i) {
        if (i != position && (!m_matchedIDs || m_matchedIDs->contains(order[i].id)))
            ids.append(order[i].id);
    }
    return ids;
}

QList<Shot> Store::matching(const QString &text) const
{
    const std::optional<QSet<qint64>> ids = m_db->searchIDs(text);
    QList<Shot> result;
    if (!ids)
        return result;
    for (const Shot &shot : m_library->shots()) {
        if (ids->contains(shot.id))
            result.append(shot);
    }
    return result;
}

LibrarySnapshot::View Store::view() const
{
    return LibrarySnapshot::View{m_filter, m_matchedIDs, m_settings->gallerySort(), m_settings->groupByDay()};
}

const ShotList &Store::visible() const
{
    return m_library->visible(view(), now());
}

const QList<ShotSection> &Store::sections() const
{
    return m_library->sections(view(), now());
}

const ShotList &Store::ordered() const
{
    return m_library->ordered(view(), now());
}

int Store::inboxCount() const
{
    return m_library->inboxCount();
}

int Store::sensitiveCount() const
{
    return m_library->sensitiveCount();
}
