// Reload: the catalogue into the published state. The library is read and
// worked out as one snapshot, at once or on a worker thread, and published in
// one step (a window's first read shows the shots before their content groups
// and collections, which follow in a second); this process's own edits of a
// few shots change the published snapshot in place of a reload.
#include "store/store.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>

#include "core/database.h"
#include "core/settings.h"

namespace {

// The catalogue's order: newest first, and of equal dates the later row first.
bool newerFirst(const Shot &a, const Shot &b)
{
    return a.date > b.date || (a.date == b.date && a.id > b.id);
}

// `shots` (newest first) without the `gone` ones, and `rows` in the places
// of their dates, in place of the records of the same ids.
QList<Shot> patched(const QList<Shot> &shots, const QSet<qint64> &gone, const QHash<qint64, Shot> &rows)
{
    QList<Shot> kept;
    kept.reserve(shots.size());
    for (const Shot &shot : shots) {
        if (!gone.contains(shot.id) && !rows.contains(shot.id))
            kept.append(shot);
    }
    if (rows.isEmpty())
        return kept;
    QList<Shot> added = rows.values();
    std::sort(added.begin(), added.end(), newerFirst);
    QList<Shot> merged;
    merged.reserve(kept.size() + added.size());
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), newerFirst);
    return merged;
}

// Freeing every record of a large library takes longer than a frame: a
// library nobody publishes any more is let go of on a worker.
void letGoLater(std::shared_ptr<LibrarySnapshot> library)
{
    if (library)
        (void)QtConcurrent::run([library = std::move(library)]() mutable { library.reset(); });
}

} // namespace

LibrarySnapshot::Grouping Store::grouping() const
{
    return m_headlinesOnly ? LibrarySnapshot::Grouping::later : LibrarySnapshot::Grouping::now;
}

Shot Store::wholeTextFrom(Database &db, Shot shot)
{
    // A row gone meanwhile: what is left of it is what the library kept.
    if (std::optional<Shot> row = db.shot(shot.id))
        shot.ocr = std::move(row->ocr);
    return shot;
}

Shot Store::withWholeText(const Shot &shot) const
{
    return m_headlinesOnly ? wholeTextFrom(*m_db, shot) : shot;
}

QList<Shot> Store::asKept(QList<Shot> rows) const
{
    if (m_headlinesOnly) {
        for (Shot &row : rows)
            row.ocr = Database::headlineOf(row.ocr);
    }
    return rows;
}

LibrarySnapshot::Protection Store::protection() const
{
    return LibrarySnapshot::Protection{m_settings->protectSensitive(), m_unlockedSensitiveIDs};
}

void Store::reload()
{
    m_reloadedAt = catalogueMark();
    m_readAfterWrites = m_patchedWrites;
    // The texts that did not change keep the storage of the list read last
    // time, so a library never sits in memory twice.
    const Database::Texts texts = m_headlinesOnly ? Database::Texts::headline : Database::Texts::whole;
    QList<Shot> rows = m_db->allShots(m_library->shots(), texts);
    const QList<Shot> rewritten = m_library->rewrittenIn(rows);
    publish(LibrarySnapshot::build(std::move(rows), m_library.get(), protection(), grouping()));
    picturesChanged(rewritten);
}

void Store::reloadInBackground()
{
    if (m_building) {
        m_buildAgain = true;
        return;
    }
    m_building = true;
    m_buildAgain = false;
    const quint64 base = m_publications;
    const CatalogueMark mark = catalogueMark();
    const quint64 writes = m_patchedWrites;
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    struct Built {
        std::shared_ptr<LibrarySnapshot> library;
        Ahead ahead;
        std::shared_ptr<Database> reader;
        QString readerFailure;
        // Files found written again in their places since `previous`.
        QList<Shot> rewritten;
    };
    // The worker reads through its own connection and only reads the
    // published snapshot, which is not changed while it holds it.
    auto work = [previous = m_library, reader = m_reader, path = m_cataloguePath, protection = protection(),
                 view = view(), now = now(), before = selectionBefore(), headlines = m_headlinesOnly]() mutable {
        Built built;
        if (!reader)
            reader = std::shared_ptr<Database>(Database::openReader(path, &built.readerFailure));
        built.reader = reader;
        if (!reader)
            return built;
        built.library = readLibrary(*reader, previous.get(), protection, view, now, headlines);
        built.ahead = workAhead(*built.library, view, now, before);
        built.rewritten = previous->rewrittenIn(built.library->shots());
        return built;
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(work), [this, base, mark, writes, lent](Built built) {
        lendToWorker(lent, -1);
        m_building = false;
        m_reader = built.reader;
        if (!built.library) {
            readerFailed(built.readerFailure);
            reload();
        } else if (m_publications != base) {
            m_buildAgain = true; // overtaken by a write of this process
            letGoLater(std::move(built.library));
        } else {
            m_reloadedAt = mark;
            m_readAfterWrites = writes;
            publish(built.library, std::move(built.ahead));
        }
        // Also when overtaken: the pictures shown are older than the files.
        picturesChanged(built.rewritten);
        refreshPending();
        if (m_buildAgain) {
            reloadInBackground();
        } else if (m_rulesAfterReload) {
            // Text just recognised is published: the rules read it, and a
            // search shown now may match shots it did not match before.
            m_rulesAfterReload = false;
            applyAutomationRulesInBackground();
            if (!m_query.trimmed().isEmpty())
                runSearchInBackground();
        }
    });
}

std::shared_ptr<LibrarySnapshot> Store::readLibrary(Database &db, const LibrarySnapshot *previous,
                                                    const LibrarySnapshot::Protection &protection,
                                                    const LibrarySnapshot::View &view, TimeStamp now, bool headlines)
{
    const Database::Texts texts = headlines ? Database::Texts::headline : Database::Texts::whole;
    const auto grouping = headlines ? LibrarySnapshot::Grouping::later : LibrarySnapshot::Grouping::now;
    std::shared_ptr<LibrarySnapshot> library = LibrarySnapshot::build(
        previous ? db.allShots(previous->shots(), texts) : db.allShots(texts), previous, protection, grouping);
    // The gallery's lists are worked out here too, for the view of the
    // moment; the main thread keeps them if the view is still the same.
    library->sections(view, now);
    return library;
}

void Store::groupInBackground()
{
    if (m_grouping || m_library->grouped() || m_headlinesOnly)
        return;
    m_grouping = true;
    const quint64 base = m_publications;
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    struct Grouped {
        std::shared_ptr<LibrarySnapshot> library;
        Ahead ahead;
    };
    auto work = [previous = m_library, protection = protection(), view = view(), now = now(),
                 before = selectionBefore()] {
        Grouped grouped;
        grouped.library = LibrarySnapshot::build(previous->shots(), previous.get(), protection);
        grouped.library->sections(view, now);
        grouped.ahead = workAhead(*grouped.library, view, now, before);
        return grouped;
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(work),
                    [this, base, lent](Grouped grouped) {
                        lendToWorker(lent, -1);
                        m_grouping = false;
                        if (m_publications != base) {
                            // Built on a library that is no longer published; the
                            // one that is, if it still lacks its groups, is grouped anew.
                            letGoLater(std::move(grouped.library));
                        } else {
                            publishGroups(std::move(grouped.library), std::move(grouped.ahead));
                        }
                        refreshPending();
                        groupInBackground();
                    });
}

void Store::publishGroups(std::shared_ptr<LibrarySnapshot> library, Ahead ahead)
{
    letGoLater(std::exchange(m_library, std::move(library)));
    ++m_publications;
    // The same shots: the selection stays as it is.
    takeAhead(ahead);
    // The shots are the ones published; the gallery shows other ones only
    // under a filter that reads the groups.
    const Filter::Kind kind = m_filter.kind;
    if (kind == Filter::Kind::content || kind == Filter::Kind::smart || kind == Filter::Kind::stack)
        emit shotsChanged();
    emit contentGroupsChanged();
    emit smartCountsChanged();
    emit shotStacksChanged();
}

void Store::refreshPending()
{
    if (!m_pendingRefresh.isEmpty() && !m_readByWorkers.contains(m_library.get()))
        refreshShots(std::exchange(m_pendingRefresh, {}));
}

std::shared_ptr<LibrarySnapshot> Store::ownLibrary()
{
    if (m_readByWorkers.contains(m_library.get()))
        return std::make_shared<LibrarySnapshot>(*m_library);
    return m_library;
}

void Store::lendToWorker(const LibrarySnapshot *library, int change)
{
    int &readers = m_readByWorkers[library];
    readers += change;
    if (readers <= 0)
        m_readByWorkers.remove(library);
}

Store::Ahead Store::sameShots() const
{
    // No shot left: the selection keeps every one.
    Ahead ahead;
    ahead.selectionSerial = m_selections;
    ahead.ofSelection = SelectionAfter{};
    return ahead;
}

void Store::publish(std::shared_ptr<LibrarySnapshot> library)
{
    publish(std::move(library), Ahead{});
}

void Store::publish(std::shared_ptr<LibrarySnapshot> library, Ahead ahead)
{
    // The library it replaces is let go of on a worker: freeing every record
    // of a large library takes longer than a frame.
    if (library != m_library)
        letGoLater(std::exchange(m_library, std::move(library)));
    ++m_publications;

    takeAhead(ahead);

    // Observers hear each field as a reload assigns it, in the fields' order.
    emit shotsChanged();
    emit tagsChanged();
    emit contentGroupsChanged();
    emit smartCountsChanged();
    emit shotStacksChanged();

    // Selected shots that are gone drop out. A selection that lost none stays
    // the set it is: a whole library's is not copied again.
    if (const SelectionAfter *after = selectionAfter(ahead); after && after->allShown) {
        selectAllOf(ahead.allShown, &ahead, after);
    } else if (after) {
        assignSelection(after->unchanged ? m_selection : after->kept, &ahead, after);
    } else {
        const auto gone = [this](qint64 id) { return m_library->positionOf(id) < 0; };
        if (std::any_of(m_selection.cbegin(), m_selection.cend(), gone)) {
            QSet<qint64> selection;
            for (qint64 id : std::as_const(m_selection)) {
                if (!gone(id))
                    selection.insert(id);
            }
            setSelection(std::move(selection));
        } else {
            setSelection(m_selection);
        }
    }

    // What waited for a shot to be published: taken out first, since it may
    // publish again.
    QList<std::function<void()>> due;
    for (auto it = m_whenPublished.begin(); it != m_whenPublished.end();) {
        if (m_library->positionOf(it->first) >= 0) {
            due.append(std::move(it->second));
            it = m_whenPublished.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::function<void()> &shown : due)
        shown();
    groupInBackground();
}

void Store::whenPublished(qint64 id, std::function<void()> shown)
{
    if (m_library->positionOf(id) >= 0)
        shown();
    else
        m_whenPublished.append({id, std::move(shown)});
}

void Store::publishChanges(const QList<qint64> &gone, const QList<qint64> &changed)
{
    QList<qint64> goneNow = gone;
    QList<Shot> rows;
    for (const qint64 id : changed) {
        if (std::optional<Shot> row = m_db->shot(id))
            rows.append(std::move(*row));
        else
            goneNow.append(id);
    }
    publishRows(goneNow, rows);
}

void Store::publishRows(const QList<qint64> &gone, const QList<Shot> &rows)
{
    for (const qint64 id : gone) {
        m_patchGone.insert(id);
        m_patchRows.remove(id);
    }
    if (!gone.isEmpty() && !m_whenPublished.isEmpty()) {
        const QSet<qint64> goneIDs(gone.begin(), gone.end());
        m_whenPublished.removeIf([&](const std::pair<qint64, std::function<void()>> &waiting) {
            return goneIDs.contains(waiting.first);
        });
    }
    addPatchRows(rows);
}

void Store::publishGone(QSet<qint64> gone)
{
    if (!m_patchRows.isEmpty()) {
        for (const qint64 id : std::as_const(gone))
            m_patchRows.remove(id);
    }
    if (!m_whenPublished.isEmpty()) {
        m_whenPublished.removeIf([&](const std::pair<qint64, std::function<void()>> &waiting) {
            return gone.contains(waiting.first);
        });
    }
    if (m_patchGone.isEmpty())
        m_patchGone = std::move(gone);
    else
        m_patchGone.unite(gone);
    addPatchRows({});
}

void Store::addPatchRows(const QList<Shot> &rows)
{
    for (const Shot &row : asKept(rows)) {
        m_patchRows.insert(row.id, row);
        m_patchGone.remove(row.id);
    }
    // This connection's writes so far are all in the rows given.
    m_patchChanges = m_db->changeCount();
    ++m_patchedWrites;
    if (!m_patching)
        startPatch();
}

void Store::startPatch()
{
    if (m_patchGone.isEmpty() && m_patchRows.isEmpty())
        return;
    m_patching = true;
    const quint64 base = m_publications;
    const qint64 changes = m_patchChanges;
    const quint64 writes = m_patchedWrites;
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    struct Patched {
        std::shared_ptr<LibrarySnapshot> library;
        Ahead ahead;
        QSet<qint64> gone;
        QHash<qint64, Shot> rows;
        QList<Shot> rewritten;
    };
    auto work = [previous = m_library, gone = std::exchange(m_patchGone, {}), rows = std::exchange(m_patchRows, {}),
                 protection = protection(), view = view(), now = now(), before = selectionBefore(),
                 grouping = grouping()]() mutable {
        Patched built;
        built.library =
            LibrarySnapshot::build(patched(previous->shots(), gone, rows), previous.get(), protection, grouping);
        built.library->sections(view, now);
        built.ahead = workAhead(*built.library, view, now, before);
        built.rewritten = previous->rewrittenIn(rows.values());
        built.gone = std::move(gone);
        built.rows = std::move(rows);
        return built;
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(work),
                    [this, base, changes, writes, lent](Patched built) {
                        lendToWorker(lent, -1);
                        m_patching = false;
                        if (m_publications != base) {
                            // Another library was published meanwhile: built on the older
                            // one, this one would undo it. A library read after these
                            // writes holds them already; else (read before them, or the
                            // same shots under another protection) they are put into the
                            // one published now, unless a later change of a shot waits
                            // already: no read of the whole catalogue for them.
                            letGoLater(std::move(built.library));
                            if (m_readAfterWrites < writes) {
                                for (const qint64 id : std::as_const(built.gone)) {
                                    if (!m_patchRows.contains(id))
                                        m_patchGone.insert(id);
                                }
                                for (auto it = built.rows.cbegin(); it != built.rows.cend(); ++it) {
                                    if (!m_patchRows.contains(it.key()) && !m_patchGone.contains(it.key()))
                                        m_patchRows.insert(it.key(), it.value());
                                }
                                m_patchChanges = std::max(m_patchChanges, changes);
                            }
                        } else {
                            // What the other process committed meanwhile still needs a reload.
                            m_reloadedAt.changes = changes;
                            publish(std::move(built.library), std::move(built.ahead));
                        }
                        picturesChanged(built.rewritten);
                        // A whole library's rows or ids are freed on a worker.
                        if (built.rows.size() + built.gone.size() > 64)
                            (void)QtConcurrent::run([gone = std::move(built.gone), rows = std::move(built.rows)] {});
                        refreshPending();
                        startPatch();
                    });
}

void Store::refreshShots(const QList<qint64> &ids)
{
    // Many rows are put into the library on a worker.
    constexpr qsizetype fewShots = 64;
    if (ids.size() > fewShots) {
        publishChanges({}, ids);
        return;
    }
    if (m_readByWorkers.contains(m_library.get())) {
        // Copying the whole library to change a few shots now would take
        // longer than waiting for the worker.
        for (qint64 id : ids) {
            if (!m_pendingRefresh.contains(id))
                m_pendingRefresh.append(id);
        }
        return;
    }
    QList<Shot> rows;
    for (qint64 id : ids) {
        std::optional<Shot> row = m_db->shot(id);
        if (!row) {
            publishChanges({}, ids);
            return;
        }
        rows.append(std::move(*row));
    }
    rows = asKept(std::move(rows));
    const QList<Shot> rewritten = m_library->rewrittenIn(rows);
    // A snapshot that a worker still reads is copied, not changed.
    std::shared_ptr<LibrarySnapshot> library = ownLibrary();
    if (!(library->protection() == protection()) || !library->replace(rows)) {
        // A date changed (a place in the list), the protection, or the list is
        // shared: built again on a worker.
        publishRows({}, rows);
        return;
    }
    // What the other process committed meanwhile still needs a reload.
    m_reloadedAt.changes = m_db->changeCount();
    publish(std::move(library), sameShots());
    picturesChanged(rewritten);
}

void Store::reprotect()
{
    // Only the protected shots' groups change; the catalogue is read again,
    // on a worker, only when something wrote to it since the last reload.
    std::shared_ptr<LibrarySnapshot> library = ownLibrary();
    library->protect(protection());
    publish(std::move(library), sameShots());
    if (catalogueMark() != m_reloadedAt)
        reloadInBackground();
}
