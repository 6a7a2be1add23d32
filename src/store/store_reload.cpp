// Reload: the catalogue into the published state. The library is read and
// worked out as one snapshot, at once or on a worker thread, and published in
// one step; this process's own edits of a few shots change the published
// snapshot in place of a reload.
#include "store/store.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/database.h"
#include "core/settings.h"

LibrarySnapshot::Protection Store::protection() const
{
    return LibrarySnapshot::Protection{m_settings->protectSensitive(), m_unlockedSensitiveIDs};
}

void Store::reload()
{
    m_reloadedAt = catalogueMark();
    // The texts that did not change keep the storage of the list read last
    // time, so a library never sits in memory twice.
    publish(LibrarySnapshot::build(m_db->allShots(m_library->shots()), m_library.get(), protection()));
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
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    struct Built {
        std::shared_ptr<LibrarySnapshot> library;
        std::shared_ptr<Database> reader;
        QString readerFailure;
    };
    // The worker reads through its own connection and only reads the
    // published snapshot, which is not changed while it holds it.
    auto work = [previous = m_library, reader = m_reader, path = m_cataloguePath, protection = protection(),
                 view = view(), now = now()]() mutable {
        Built built;
        if (!reader)
            reader = std::shared_ptr<Database>(Database::openReader(path, &built.readerFailure));
        built.reader = reader;
        if (!reader)
            return built;
        built.library = readLibrary(*reader, previous.get(), protection, view, now);
        return built;
    };
    runInBackground(this, QThreadPool::globalInstance(), std::move(work), [this, base, mark, lent](const Built &built) {
        lendToWorker(lent, -1);
        m_building = false;
        m_reader = built.reader;
        if (!built.library) {
            readerFailed(built.readerFailure);
            reload();
        } else if (m_publications != base)
            m_buildAgain = true; // overtaken by a write of this process
        else {
            m_reloadedAt = mark;
            publish(built.library);
        }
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
                                                    const LibrarySnapshot::View &view, TimeStamp now)
{
    std::shared_ptr<LibrarySnapshot> library =
        LibrarySnapshot::build(previous ? db.allShots(previous->shots()) : db.allShots(), previous, protection);
    // The gallery's lists are worked out here too, for the view of the
    // moment; the main thread keeps them if the view is still the same.
    library->sections(view, now);
    return library;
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

void Store::publish(std::shared_ptr<LibrarySnapshot> library)
{
    // The library it replaces is let go of on a worker: freeing every record
    // of a large library takes longer than a frame.
    if (library != m_library) {
        (void)QtConcurrent::run([old = std::exchange(m_library, std::move(library))]() mutable { old.reset(); });
    }
    ++m_publications;
    // Observers hear each field as a reload assigns it, in the fields' order.
    emit shotsChanged();
    emit tagsChanged();
    emit contentGroupsChanged();
    emit smartCountsChanged();
    emit shotStacksChanged();

    // Selected shots that are gone drop out.
    QSet<qint64> selection;
    for (qint64 id : std::as_const(m_selection)) {
        if (m_library->positionOf(id) >= 0)
            selection.insert(id);
    }
    setSelection(std::move(selection));
}

void Store::refreshShots(const QList<qint64> &ids)
{
    // Many rows are read faster all at once.
    constexpr qsizetype fewShots = 64;
    if (ids.size() > fewShots) {
        reload();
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
            reload();
            return;
        }
        rows.append(std::move(*row));
    }
    // A snapshot that a worker still reads is copied, not changed.
    std::shared_ptr<LibrarySnapshot> library = ownLibrary();
    if (!(library->protection() == protection()) || !library->replace(rows)) {
        reload();
        return;
    }
    // What the other process committed meanwhile still needs a reload.
    m_reloadedAt.changes = m_db->changeCount();
    publish(std::move(library));
}

void Store::reprotect()
{
    // Only the protected shots' groups change; the catalogue is read again,
    // on a worker, only when something wrote to it since the last reload.
    std::shared_ptr<LibrarySnapshot> library = ownLibrary();
    library->protect(protection());
    publish(std::move(library));
    if (catalogueMark() != m_reloadedAt)
        reloadInBackground();
}
