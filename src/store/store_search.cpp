// Search, and the visible set, the gallery order, day sections and the counts
// of the published library for the current filter, search and order.
#include "store/store.h"

#include <QDebug>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "core/database.h"
#include "core/settings.h"

namespace {

// A search's result as the store shows it: the shots matched (none for no
// search) and the excerpts found with them.
using Split = std::pair<std::optional<IdSet>, SearchSnippets::Fetched>;

Split split(std::optional<Database::Found> found)
{
    if (!found)
        return {};
    return {std::move(found->ids), {std::move(found->covered), std::move(found->snippets)}};
}

QList<Shot> shotsAmong(const QList<Shot> &shots, const std::optional<QSet<qint64>> &ids)
{
    QList<Shot> result;
    if (!ids)
        return result;
    for (const Shot &shot : shots) {
        if (ids->contains(shot.id))
            result.append(shot);
    }
    return result;
}

} // namespace

void Store::runSearch()
{
    const quint64 serial = ++m_searchesAsked;
    auto [matched, known] = split(m_db->search(m_query, galleryTop()));
    showSearch(serial, m_query, std::move(matched), std::move(known));
}

bool Store::startSearchWorker()
{
    if (!m_searchReader) {
        QString reason;
        m_searchReader = Database::openReader(m_cataloguePath, &reason);
        if (!m_searchReader) {
            readerFailed(reason);
            return false;
        }
    }
    if (!m_searchWorker) {
        // One thread: the searches run one at a time over one connection and
        // end in the order they were asked for.
        m_searchWorker = new QThreadPool(this);
        m_searchWorker->setMaxThreadCount(1);
    }
    return true;
}

void Store::prepareSearch()
{
    if (std::exchange(m_searchPrepared, true) || !startSearchWorker())
        return;
    m_searchWorker->start([reader = m_searchReader] { reader->prepareSearch(); });
}

void Store::runSearchInBackground()
{
    if (!startSearchWorker()) {
        runSearch();
        return;
    }
    const quint64 serial = ++m_searchesAsked;
    runInBackground(
        this, m_searchWorker,
        [reader = m_searchReader, query = m_query, top = galleryTop()] { return split(reader->search(query, top)); },
        [this, serial, query = m_query](Split found) {
            if (serial > m_searchShown)
                showSearch(serial, query, std::move(found.first), std::move(found.second));
        });
}

void Store::readerFailed(const QString &reason)
{
    if (std::exchange(m_readerFailureTold, true))
        return;
    qWarning().noquote() << QStringLiteral("Lumbrix: cannot open a reading connection to the catalogue at %1 (%2);"
                                           " searches and reloads run on the main thread")
                                .arg(m_cataloguePath, reason);
}

QList<qint64> Store::galleryTop() const
{
    // The shots at the top of the gallery now: those of the new result are
    // mostly among them (a keystroke narrows the search more often than
    // not), and they are painted first.
    constexpr qsizetype count = 96;
    const ShotList &order = ordered();
    QList<qint64> ids;
    ids.reserve(std::min(count, order.size()));
    for (qsizetype i = 0; i < order.size() && i < count; ++i)
        ids.append(order[i].id);
    return ids;
}

void Store::showSearch(quint64 serial, const QString &query, std::optional<IdSet> matched,
                       SearchSnippets::Fetched known)
{
    m_searchShown = serial;
    m_matchedIDs = matched ? std::make_shared<const IdSet>(std::move(*matched)) : nullptr;
    if (!m_matchedIDs) {
        setSnippets(SearchSnippets());
        return;
    }
    // The excerpts found with the search are there for the first paint; the
    // others are fetched when a cell asks, with its neighbours in the
    // gallery, which are about to be asked for too.
    QPointer<Store> self(this);
    setSnippets(SearchSnippets(
        m_matchedIDs,
        [self, query](const QList<qint64> &ids) {
            SearchSnippets::Fetched fetched;
            if (!self)
                return fetched;
            fetched.covered = ids.size() == 1 ? self->galleryNeighbours(ids.first()) : ids;
            fetched.snippets = self->m_db->searchSnippets(query, fetched.covered);
            return fetched;
        },
        std::move(known)));
}

QList<qint64> Store::galleryNeighbours(qint64 id) const
{
    constexpr qsizetype before = 24, after = 72;
    const ShotList &order = ordered();
    // Found by its place in the library, which the order lists in one array:
    // reading each shot's id would touch a record per shot of the gallery.
    const qsizetype target = m_library->positionOf(id);
    qsizetype position = -1;
    for (qsizetype i = 0; target >= 0 && i < order.size(); ++i) {
        if (order.libraryPosition(i) == target) {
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
    return shotsAmong(m_library->shots(), m_db->searchIDs(text));
}

void Store::matchInBackground(const QString &text, QObject *context, std::function<void(const QList<Shot> &)> done,
                              qsizetype limit)
{
    if (!startSearchWorker()) {
        QList<Shot> found = matching(text);
        done(limit >= 0 ? found.mid(0, limit) : found);
        return;
    }
    // The worker holds its own reference to the published list: an edit of
    // the library meanwhile copies the list instead of changing what it reads.
    runInBackground(
        context, m_searchWorker,
        [reader = m_searchReader, text, shots = m_library->shots(), limit] {
            QList<Shot> found = shotsAmong(shots, reader->searchIDs(text));
            // Copies of a hundred thousand records freed on the main thread
            // would stall it longer than the search took here.
            if (limit >= 0 && found.size() > limit)
                found = found.mid(0, limit);
            return found;
        },
        std::move(done));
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
