// Selection, movement with the arrow keys, and saved searches.
#include "store/store.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/defaults_suite.h"
#include "core/settings.h"

namespace {

// How long the gallery's list rests before its set is made: the pipelines'
// publications in a row make it once.
constexpr int restMs = 300;

// The shots of `shown` that are in `selection` (all of them when null), counted.
Store::SelectionSummary summaryOf(const ShotList &shown, const QSet<qint64> *selection)
{
    Store::SelectionSummary summary;
    for (const Shot &shot : shown) {
        if (selection && !selection->contains(shot.id))
            continue;
        ++summary.shown;
        summary.bytes += shot.bytes;
        summary.someUnfiled = summary.someUnfiled || !shot.filed;
    }
    return summary;
}

// Whether the shot at `position` of the library is one of `shown`, whose
// library positions rise, as the visible list's do.
bool holdsPosition(const ShotList &shown, qsizetype position)
{
    qsizetype low = 0;
    qsizetype high = shown.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (shown.libraryPosition(middle) < position)
            low = middle + 1;
        else
            high = middle;
    }
    return low < shown.size() && shown.libraryPosition(low) == position;
}

// What the status says of a search saved holds until it is removed.
QString savedSearchTopic(const QString &query)
{
    return QStringLiteral("saved search\n") + query;
}

} // namespace

std::shared_ptr<Store::AllShown> Store::allShownOf(const ShotList &shown, quint64 publication)
{
    auto made = std::make_shared<AllShown>();
    made->shown = shown.identity();
    made->publication = publication;
    made->ids.reserve(shown.size());
    for (const Shot &shot : shown)
        made->ids.insert(shot.id);
    made->summary = summaryOf(shown, nullptr);
    return made;
}

void Store::selectAll()
{
    const ShotList &shown = visible();
    if (allShownHolds(shown)) {
        selectAllOf(m_allShown);
        return;
    }
    QSet<qint64> ids;
    ids.reserve(shown.size());
    for (const Shot &shot : shown)
        ids.insert(shot.id);
    setSelection(std::move(ids));
}

bool Store::allShownHolds(const ShotList &shown) const
{
    // The same positions of the same library list are the same ids, also
    // after a publication that changed records in place.
    return m_allShown && m_allShown->shown == shown.identity();
}

const Store::SelectionSummary &Store::selectionSummary() const
{
    const ShotList &shown = visible();
    const ShotList::Identity identity = shown.identity();
    if (m_summary && m_summary->selection == m_selections && m_summary->publication == m_publications
        && m_summary->shown == identity)
        return m_summary->summary;
    SummaryMemo memo{m_selections, m_publications, identity, {}};
    if (m_selection.isEmpty()) {
        // Nothing selected, nothing counted.
    } else if (allShownHolds(shown) && m_allShown->publication == m_publications && m_selection == m_allShown->ids) {
        // Select All's set, compared by its storage: counted on the worker that made it.
        memo.summary = m_allShown->summary;
    } else if (m_selection.size() < shown.size() / 32) {
        // A few shots (a click, a capture): looked up by id rather than a
        // walk of the whole list.
        const QList<Shot> &library = m_library->shots();
        for (const qint64 id : m_selection) {
            const qsizetype position = m_library->positionOf(id);
            if (position < 0 || !holdsPosition(shown, position))
                continue;
            const Shot &shot = library.at(position);
            ++memo.summary.shown;
            memo.summary.bytes += shot.bytes;
            memo.summary.someUnfiled = memo.summary.someUnfiled || !shot.filed;
        }
    } else {
        memo.summary = summaryOf(shown, &m_selection);
    }
    m_summary = std::move(memo);
    return m_summary->summary;
}

void Store::readyAllShownLater()
{
    if (m_allShownTask && m_allShownTask->isPending())
        m_allShownTask->restart(restMs);
    else
        m_allShownTask = MainThreadTask::start(this, restMs, [this] { readyAllShown(); });
}

void Store::readyAllShown()
{
    // Only a list a view has read already: working one out here would be
    // the walk this saves.
    const ShotList *kept = m_library->keptVisible(view(), now());
    if (!kept || kept->size() < selectAllAheadFrom) {
        m_allShown.reset();
        return;
    }
    if (allShownHolds(*kept) && m_allShown->publication == m_publications)
        return;
    if (m_allShownBuilding) {
        readyAllShownLater();
        return;
    }
    m_allShownBuilding = true;
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    auto work = [shown = *kept, publication = m_publications] {
        return std::shared_ptr<const AllShown>(allShownOf(shown, publication));
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(work),
                    [this, lent](std::shared_ptr<const AllShown> made) {
                        lendToWorker(lent, -1);
                        m_allShownBuilding = false;
                        // A publication meanwhile may have brought the set of what is
                        // shown now: an older one does not take its place.
                        const auto fits = [this] {
                            const ShotList *now = m_library->keptVisible(view(), this->now());
                            return now && allShownHolds(*now) && m_allShown->publication == m_publications;
                        };
                        if (!fits())
                            m_allShown = std::move(made);
                        refreshPending();
                        // Published or shown anew meanwhile: made again for what is shown now.
                        if (!fits())
                            readyAllShownLater();
                    });
}

Store::SelectionBefore Store::selectionBefore() const
{
    SelectionBefore before{m_selection, m_selections, nullptr, selectAllAheadFrom};
    if (m_allShown && !(m_selectedAll == m_allShown && m_selectedAllAt == m_selections))
        before.allShown = m_allShown;
    return before;
}

Store::Ahead Store::workAhead(const LibrarySnapshot &library, const LibrarySnapshot::View &view, TimeStamp now,
                              const SelectionBefore &before)
{
    Ahead ahead;
    const ShotList *shown = library.keptVisible(view, now);
    if (shown && shown->size() >= before.aheadFrom) {
        // Its publication is set when it is taken.
        ahead.allShown = allShownOf(*shown, 0);
    }
    if (shown)
        ahead.shown = shown->identity();
    const auto after = [&](const QSet<qint64> &selection) {
        SelectionAfter made;
        for (const qint64 id : selection) {
            if (library.positionOf(id) < 0) {
                made.unchanged = false;
                break;
            }
        }
        if (!made.unchanged) {
            for (const qint64 id : selection) {
                if (library.positionOf(id) >= 0)
                    made.kept.insert(id);
            }
        }
        const QSet<qint64> &kept = made.unchanged ? selection : made.kept;
        if (shown && kept.isEmpty()) {
            made.summary = SelectionSummary{};
        } else if (shown && (ahead.allShown || kept.size() >= shown->size() / 32)) {
            made.summary = summaryOf(*shown, &kept);
            // Equal to the new set, the selection takes its storage, which
            // later comparisons with it find equal at once.
            made.allShown = ahead.allShown && made.summary->shown == shown->size() && kept.size() == shown->size();
        }
        return made;
    };
    ahead.selectionSerial = before.serial;
    ahead.ofSelection = after(before.selection);
    if (before.allShown) {
        ahead.allShownBefore = before.allShown;
        ahead.ofAllShown = after(before.allShown->ids);
    }
    return ahead;
}

bool Store::takeAhead(Ahead &ahead)
{
    // It holds while the gallery shows the list it was worked out for; else
    // the set is made again once the list rests, and the selection looked at here.
    const ShotList *shown = m_library->keptVisible(view(), now());
    const bool fits = shown && ahead.shown && shown->identity() == *ahead.shown;
    // A whole library's set is freed on a worker.
    if (m_selectedAll && m_selectedAllAt != m_selections)
        (void)QtConcurrent::run([all = std::exchange(m_selectedAll, nullptr)] {});
    if (fits && ahead.allShown) {
        ahead.allShown->publication = m_publications;
        m_allShown = ahead.allShown;
    } else if (fits && m_allShown) {
        // Too short a list for a set made ahead.
        (void)QtConcurrent::run([all = std::exchange(m_allShown, nullptr)] {});
    }
    if (!shown || !allShownHolds(*shown) || m_allShown->publication != m_publications)
        readyAllShownLater();
    // The count holds for the selection before its gone shots drop out too,
    // since they are not shown: the library's observers read it already.
    rememberSummary(ahead, selectionAfter(ahead));
    return fits;
}

const Store::SelectionAfter *Store::selectionAfter(const Ahead &ahead) const
{
    if (ahead.ofSelection && ahead.selectionSerial == m_selections)
        return &*ahead.ofSelection;
    if (ahead.ofAllShown && m_selectedAll == ahead.allShownBefore && m_selectedAllAt == m_selections)
        return &*ahead.ofAllShown;
    return nullptr;
}

void Store::selectAllOf(std::shared_ptr<const AllShown> all, const Ahead *ahead, const SelectionAfter *after)
{
    // Marked before the observers hear of it: one of them may select again.
    m_selectedAll = all;
    m_selectedAllAt = m_selections + 1;
    assignSelection(all->ids, ahead, after);
}

void Store::assignSelection(QSet<qint64> selection, const Ahead *ahead, const SelectionAfter *after)
{
    m_selection = std::move(selection);
    ++m_selections;
    if (ahead)
        rememberSummary(*ahead, after);
    emit selectionChanged();
}

void Store::rememberSummary(const Ahead &ahead, const SelectionAfter *after)
{
    if (!after || !after->summary || !ahead.shown)
        return;
    const ShotList *shown = m_library->keptVisible(view(), now());
    if (shown && shown->identity() == *ahead.shown)
        m_summary = SummaryMemo{m_selections, m_publications, *ahead.shown, *after->summary};
}

QList<Shot> Store::selectedShots() const
{
    QList<Shot> result;
    if (m_selection.isEmpty())
        return result;
    const ShotList &shown = visible();
    if (m_selection.size() < shown.size() / 32) {
        // A few shots: looked up by id, in the list's order, which is the library's.
        std::vector<qsizetype> positions;
        positions.reserve(size_t(m_selection.size()));
        for (const qint64 id : m_selection) {
            const qsizetype position = m_library->positionOf(id);
            if (position >= 0 && holdsPosition(shown, position))
                positions.push_back(position);
        }
        std::sort(positions.begin(), positions.end());
        result.reserve(qsizetype(positions.size()));
        for (const qsizetype position : positions)
            result.append(m_library->shots().at(position));
        return result;
    }
    for (const Shot &shot : shown) {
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
    // The change may be applied again later, on the writer's thread, after this returns.
    const auto added = std::make_shared<std::atomic_bool>(false);
    m_settings->changeSavedSearches([text, added](QStringList saved) {
        const bool adding = !saved.contains(text);
        if (adding)
            saved.append(text);
        added->store(adding);
        return saved;
    });
    if (!added->load())
        return;
    setStatus(QStringLiteral("Saved \u201C") + text + QStringLiteral("\u201D"), savedSearchTopic(text));
}

void Store::removeSaved(const QString &query)
{
    m_settings->changeSavedSearches([query](QStringList saved) {
        saved.removeAll(query);
        return saved;
    });
    if (m_filter.kind == Filter::Kind::saved && m_filter.value == query)
        setFilter(Filter::all());
    withdrawStatus(savedSearchTopic(query));
}
