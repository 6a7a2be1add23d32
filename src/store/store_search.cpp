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
    const QList<Shot> &order = ordered();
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

const QList<Shot> &Store::visible() const
{
    const TimeStamp current = now();
    if (m_visible && current < m_visibleValidUntil)
        return *m_visible;

    FilterContext context = filterContext();
    context.now = current;
    TimeStamp validUntil = never;
    if (m_filter.kind == Filter::Kind::today)
        validUntil = context.todayEnd;

    QList<Shot> result;
    result.reserve(m_matchedIDs ? std::min(m_shots.size(), qsizetype(m_matchedIDs->size())) : m_shots.size());
    for (const Shot &shot : m_shots) {
        if (m_matchedIDs && !m_matchedIDs->contains(shot.id))
            continue;
        if (!matchesFilter(shot, context))
            continue;
        // A shot leaves the last seven days once it is a week old.
        if (m_filter.kind == Filter::Kind::week)
            validUntil = std::min(validUntil, shot.date + weekSeconds);
        result.append(shot);
    }
    m_visible = std::move(result);
    m_visibleValidUntil = validUntil;
    ++m_visibleGeneration;
    return *m_visible;
}

QList<Shot> Store::sortedForGallery(QList<Shot> shots) const
{
    const GallerySort sort = m_settings->gallerySort();
    if (sort == GallerySort::newest || sort == GallerySort::oldest) {
        const bool newest = sort == GallerySort::newest;
        auto before = [newest](const Shot &a, const Shot &b) { return newest ? a.date > b.date : a.date < b.date; };
        if (!std::is_sorted(shots.cbegin(), shots.cend(), before))
            std::stable_sort(shots.begin(), shots.end(), before);
        return shots;
    }

    // By name as a file manager orders them, newer first among equal names.
    const QCollator collator = finderCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(shots.size());
    for (const Shot &shot : std::as_const(shots))
        keys.push_back(collator.sortKey(shot.name));
    std::vector<qsizetype> order(shots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byName = keys[a].compare(keys[b]);
        if (byName != 0)
            return byName < 0;
        return shots[a].date > shots[b].date;
    });
    QList<Shot> sorted;
    sorted.reserve(shots.size());
    for (qsizetype index : order)
        sorted.append(shots[index]);
    return sorted;
}

const QList<ShotSection> &Store::sections() const
{
    const QList<Shot> &shown = visible();
    const TimeStamp current = now();
    if (m_sections && m_sectionsGeneration == m_visibleGeneration && current < m_sectionsValidUntil)
        return *m_sections;

    QList<ShotSection> result;
    TimeStamp validUntil = never;
    if (!m_settings->groupByDay()) {
        result.append(ShotSection{QString(QLatin1String("")), sortedForGallery(shown)});
    } else {
        // Day titles say "Today" and "Yesterday": they hold until midnight.
        validUntil = nextLocalMidnight(current);
        struct Day {
            TimeStamp start = 0;
            QList<Shot> shots;
        };
        QList<Day> days;
        QHash<TimeStamp, qsizetype> dayOfStart;
        // Catalogue order is by date, so most shots fall into the day just seen.
        TimeStamp spanStart = 1, spanEnd = 0;
        qsizetype spanDay = -1;
        for (const Shot &shot : shown) {
            if (!(shot.date >= spanStart && shot.date < spanEnd)) {
                const QDate date = dateTimeOf(shot.date).toLocalTime().date();
                spanStart = timeStampOf(date.startOfDay());
                spanEnd = timeStampOf(date.addDays(1).startOfDay());
                auto found = dayOfStart.constFind(spanStart);
                if (found == dayOfStart.constEnd()) {
                    found = dayOfStart.insert(spanStart, days.size());
                    days.append(Day{spanStart, {}});
                }
                spanDay = *found;
            }
            days[spanDay].shots.append(shot);
        }
        const bool oldestFirst = m_settings->gallerySort() == GallerySort::oldest;
        std::sort(days.begin(), days.end(), [oldestFirst](const Day &a, const Day &b) {
            return oldestFirst ? a.start < b.start : a.start > b.start;
        });
        const QDateTime nowDateTime = dateTimeOf(current);
        for (Day &day : days)
            result.append(ShotSection{relativeDay(day.start, nowDateTime), sortedForGallery(std::move(day.shots))});
    }
    m_sections = std::move(result);
    m_sectionsValidUntil = validUntil;
    m_sectionsGeneration = m_visibleGeneration;
    m_ordered.reset();
    return *m_sections;
}

const QList<Shot> &Store::ordered() const
{
    const QList<ShotSection> &all = sections();
    if (m_ordered)
        return *m_ordered;
    QList<Shot> result;
    if (all.size() == 1) {
        result = all.first().shots;
    } else {
        result.reserve(visible().size());
        for (const ShotSection &section : all)
            result.append(section.shots);
    }
    m_ordered = std::move(result);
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
