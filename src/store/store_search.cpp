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

// The first `limit` (-1: all) of the first `count` of `shots` whose ids are in
// `ids`, in the order of `shots`. A short list of the first matches stops as
// soon as it is full: a search that matches most of the library would
// otherwise copy and free a record for every shot.
QList<Shot> firstAmong(const QList<Shot> &shots, qsizetype count, const IdSet &ids, qsizetype limit)
{
    QList<Shot> result;
    const qsizetype wanted = limit >= 0 ? std::min(limit, ids.size()) : ids.size();
    for (qsizetype i = 0; i < count && result.size() < wanted; ++i) {
        if (ids.contains(shots[i].id))
            result.append(shots[i]);
    }
    return result;
}

// The first `limit` (-1: all) of `shots` that match `text`; absent once
// `superseded` says nobody waits for them any more. The first shots are
// asked about first, by the range of their ids: when enough of them match, no
// later shot can come before those, and the index reads that stretch of each
// term's list instead of the whole of it (a key's search over 100,000 shots
// then takes a millisecond instead of tens).
std::optional<QList<Shot>> firstMatches(Database &reader, const QString &text, const QList<Shot> &shots,
                                        qsizetype limit, const std::function<bool()> &superseded)
{
    for (qsizetype first = limit * 16; limit > 0 && first < shots.size(); first *= 16) {
        qint64 low = shots[0].id, high = shots[0].id;
        for (qsizetype i = 1; i < first; ++i) {
            low = std::min(low, shots[i].id);
            high = std::max(high, shots[i].id);
        }
        // Ids far more spread out than the shots (an order unlike that of the
        // catalogue's rows) make the stretch nearly the whole list.
        if (high - low >= first * 4)
            break;
        const std::optional<IdSet> found = reader.searchBetween(text, low, high);
        if (superseded())
            return std::nullopt;
        if (!found)
            return QList<Shot>();
        QList<Shot> result = firstAmong(shots, first, *found, limit);
        if (result.size() == limit)
            return result;
    }
    const std::optional<Database::Found> found = reader.search(text, {});
    if (superseded())
        return std::nullopt;
    return found ? firstAmong(shots, shots.size(), found->ids, limit) : QList<Shot>();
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
    readyAllShownLater();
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
    const quint64 serial = ++*m_matchesAsked;
    // The worker holds its own reference to the published list: an edit of
    // the library meanwhile copies the list instead of changing what it reads.
    runInBackground(
        context, m_searchWorker,
        [reader = m_searchReader, text, shots = m_library->shots(), limit, serial,
         latest = m_matchesAsked]() -> std::optional<QList<Shot>> {
            // Typing queues a search a key: those typed over are skipped
            // before and after the catalogue is asked, so that the last one
            // never waits behind them.
            const auto superseded = [&] { return latest->load() != serial; };
            if (superseded())
                return std::nullopt;
            return firstMatches(*reader, text, shots, limit, superseded);
        },
        [done = std::move(done)](std::optional<QList<Shot>> found) {
            if (found)
                done(*found);
        });
}

LibrarySnapshot::View Store::view() const
{
    return LibrarySnapshot::View{m_filter, m_matchedIDs, m_settings->gallerySort(), m_settings->groupByDay()};
}

const ShotList &Store::visible() const
{
    return m_library->visible(view(), now());
}

qint64 Store::visibleBytes() const
{
    return m_library->visibleBytes(view(), now());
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
