// Large writes of one action on a thread of their own: the window goes on
// while hundreds of rows are written or files are moved under the
// catalogue's write lock.
#include "store/store.h"

#include <QDebug>
#include <QThreadPool>

#include "core/database.h"

void Store::writeInBackground(std::function<void(Database &)> work, std::function<void()> done)
{
    if (!m_catalogueChecked) {
        // Nothing is written to a catalogue before it passed its check.
        ++m_writesInFlight;
        m_writesBeforeCheck.append([this, work = std::move(work), done = std::move(done)] {
            --m_writesInFlight;
            writeInBackground(work, done);
        });
        return;
    }
    if (!m_writeWorker) {
        m_writeWorker = new QThreadPool(this);
        // One thread: the writes keep the order in which they were asked for.
        m_writeWorker->setMaxThreadCount(1);
        m_writer = std::make_shared<std::unique_ptr<Database>>();
    }
    struct Outcome {
        bool written = false;
        QString failure;
    };
    // The connection is opened by the first write and used only on the
    // worker's thread; the pool (a child of the store) finishes its work
    // before the store goes.
    auto write = [writer = m_writer, path = m_cataloguePath, work]() {
        Outcome outcome;
        if (!*writer && !path.isEmpty())
            *writer = Database::openWriter(path, &outcome.failure);
        if (!*writer)
            return outcome;
        work(**writer);
        outcome.written = true;
        return outcome;
    };
    ++m_writesInFlight;
    runInBackground(this, m_writeWorker, std::move(write), [this, work, done](const Outcome &outcome) {
        --m_writesInFlight;
        if (!outcome.written) {
            qWarning().noquote() << QStringLiteral("Lumbrix: cannot open a second writing connection to the "
                                                   "catalogue (%1); the write runs on the main thread")
                                        .arg(outcome.failure);
            work(*m_db);
        }
        done();
    });
}
