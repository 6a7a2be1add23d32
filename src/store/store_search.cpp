// Search, the visible set, the gallery order, day sections and the counts.
// The derived lists are read per frame by a gallery of any size, so each is
// kept until something it reads changes (or, for today, the last seven days
// and the day titles, until the moment the answer would change).
#include "store/store.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/database.h"
#include "core/settings.h"
#include "store/finder_order.h"

namespace {

constexpr TimeStamp weekSeconds = 7 * 86400;
constexpr TimeStamp never = std::numeric_limits<TimeStamp>::infinity();

TimeStamp nextLocalMidnight(TimeStamp now)
{
    const QDate today = dateTimeOf(now).toLocalTime().date();
    return timeStampOf(today.addDays(1).startOfDay());
}

} // namespace

void Store::invalidateVisible()
{
    m_visible.reset();
    m_sections.reset();
    m_ordered.reset();
}

void Store::invalidateSections()
{
    m_sections.reset();
    m_ordered.reset();
}

void Store::invalidateCounts()
{
    m_inboxCount.reset();
    m_sensitiveCount.reset();
    m_positionByID.reset();
}

void Store::runSearch()
{
    m_matchedIDs = m_db->searchIDs(m_query);
    invalidateVisible();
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
    for (const Shot &shot : m_shots) {
        if (ids->contains(shot.id))
            result.append(shot);
    }
    return result;
}

const ShotList &Store::visible() const
{
    const TimeStamp current = now();
    if (m_visible && current < m_visibleValidUntil)
        return *m_visible;

    FilterContext context = filterContext();
    context.now = current;
    TimeStamp validUntil = never;
    if (m_filter.kind == Filter::Kind::today)
        validUntil = context.todayEnd;

    auto positions = std::make_shared<ShotList::Positions>();
    positions->reserve(m_matchedIDs ? std::min(m_shots.size(), qsizetype(m_matchedIDs->size())) : m_shots.size());
    for (qsizetype i = 0; i < m_shots.size(); ++i) {
        const Shot &shot = m_shots[i];
        if (m_matchedIDs && !m_matchedIDs->contains(shot.id))
            continue;
        if (!matchesFilter(shot, context, i))
            continue;
        // A shot leaves the last seven days once it is a week old.
        if (m_filter.kind == Filter::Kind::week)
            validUntil = std::min(validUntil, shot.date + weekSeconds);
        positions->push_back(i);
    }
    if (qsizetype(positions->size()) == m_shots.size())
        m_visible = ShotList(m_shots);
    else
        m_visible = ShotList(m_shots, std::move(positions));
    m_visibleValidUntil = validUntil;
    ++m_visibleGeneration;
    return *m_visible;
}

void Store::sortForGallery(ShotList::Positions::iterator first, ShotList::Positions::iterator last) const
{
    const Shot *shots = m_shots.constData();
    const GallerySort sort = m_settings->gallerySort();
    if (sort == GallerySort::newest || sort == GallerySort::oldest) {
        const bool newest = sort == GallerySort::newest;
        auto before = [newest, shots](qsizetype a, qsizetype b) {
            return newest ? shots[a].date > shots[b].date : shots[a].date < shots[b].date;
        };
        if (!std::is_sorted(first, last, before))
            std::stable_sort(first, last, before);
        return;
    }

    // By name as a file manager orders them, newer first among equal names.
    const QCollator collator = finderCollator();
    QHash<qsizetype, QCollatorSortKey> keys;
    keys.reserve(last - first);
    for (auto it = first; it != last; ++it)
        keys.insert(*it, collator.sortKey(shots[*it].name));
    std::stable_sort(first, last, [&](qsizetype a, qsizetype b) {
        const int byName = keys.find(a)->compare(*keys.find(b));
        if (byName != 0)
            return byName < 0;
        return shots[a].date > shots[b].date;
    });
}

const QList<ShotSection> &Store::sections() const
{
    const ShotList &shown = visible();
    const TimeStamp current = now();
    if (m_sections && m_sectionsGeneration == m_visibleGeneration && current < m_sectionsValidUntil)
        return *m_sections;

    // The sections are stretches of one list in reading order, which is
    // therefore kept too.
    auto order = std::make_shared<ShotList::Positions>();
    order->reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        order->push_back(shown.libraryPosition(i));

    QList<ShotSection> result;
    TimeStamp validUntil = never;
    if (!m_settings->groupByDay()) {
        sortForGallery(order->begin(), order->end());
        const ShotList all(m_shots, order);
        result.append(ShotSection{QString(QLatin1String("")), all});
        m_ordered = all;
    } else {
        // Day titles say "Today" and "Yesterday": they hold until midnight.
        validUntil = nextLocalMidnight(current);
        struct Day {
            TimeStamp start = 0;
            ShotList::Positions positions;
        };
        std::vector<Day> days;
        QHash<TimeStamp, qsizetype> dayOfStart;
        // Catalogue order is by date, so most shots fall into the day just seen.
        TimeStamp spanStart = 1, spanEnd = 0;
        qsizetype spanDay = -1;
        for (const qsizetype position : std::as_const(*order)) {
            const TimeStamp date = m_shots[position].date;
            if (!(date >= spanStart && date < spanEnd)) {
                const QDate day = dateTimeOf(date).toLocalTime().date();
                spanStart = timeStampOf(day.startOfDay());
                spanEnd = timeStampOf(day.addDays(1).startOfDay());
                auto found = dayOfStart.constFind(spanStart);
                if (found == dayOfStart.constEnd()) {
                    found = dayOfStart.insert(spanStart, qsizetype(days.size()));
                    days.push_back(Day{spanStart, {}});
                }
                spanDay = *found;
            }
            days[spanDay].positions.push_back(position);
        }
        const bool oldestFirst = m_settings->gallerySort() == GallerySort::oldest;
        std::sort(days.begin(), days.end(), [oldestFirst](const Day &a, const Day &b) {
            return oldestFirst ? a.start < b.start : a.start > b.start;
        });
        order->clear();
        std::vector<qsizetype> firsts;
        firsts.reserve(days.size());
        for (Day &day : days) {
            firsts.push_back(qsizetype(order->size()));
            order->insert(order->end(), day.positions.begin(), day.positions.end());
            sortForGallery(order->begin() + firsts.back(), order->end());
        }
        const ShotList all(m_shots, order);
        const QDateTime nowDateTime = dateTimeOf(current);
        result.reserve(qsizetype(days.size()));
        for (size_t d = 0; d < days.size(); ++d)
            result.append(ShotSection{relativeDay(days[d].start, nowDateTime), all.mid(firsts[d], qsizetype(days[d].positions.size()))});
        m_ordered = all;
    }
    m_sections = std::move(result);
    m_sectionsValidUntil = validUntil;
    m_sectionsGeneration = m_visibleGeneration;
    return *m_sections;
}

const ShotList &Store::ordered() const
{
    sections();
    return *m_ordered;
}

int Store::inboxCount() const
{
    if (!m_inboxCount)
        m_inboxCount = int(std::count_if(m_shots.cbegin(), m_shots.cend(), [](const Shot &s) { return !s.filed; }));
    return *m_inboxCount;
}

int Store::sensitiveCount() const
{
    if (!m_sensitiveCount) {
        m_sensitiveCount =
            int(std::count_if(m_shots.cbegin(), m_shots.cend(), [](const Shot &s) { return !s.sensitive.isEmpty(); }));
    }
    return *m_sensitiveCount;
}
