// The encrypted sync trigger and the hot keys that follow the settings.
#include "store/store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstring>

#include "core/database.h"
#include "core/settings.h"
#include "store/library_scan.h"
#include "core/sync_folder.h"

namespace {

// Overwrites the characters in place, in the buffer that every copy of the string
// shares, the caller's included: writing through data() would first detach a copy and
// wipe only that. A literal's characters live in the program image and are left alone.
void wipe(const QString &secret)
{
    if (secret.isEmpty() || !secret.data_ptr().isMutable())
        return;
    explicit_bzero(const_cast<QChar *>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
}

struct SyncOutcome {
    std::optional<SyncCounts> counts;
    QString error;
    QStringList received;
};

QString completionText(const SyncCounts &counts)
{
    QString text = QStringLiteral("Encrypted sync complete · %1 sent · %2 received")
                       .arg(counts.exported)
                       .arg(counts.imported);
    if (counts.unreadable > 0)
        text += QStringLiteral(" · %1 could not be read").arg(counts.unreadable);
    return text;
}

} // namespace

void Store::readReplacedFilesAgain(const QStringList &paths, std::function<void()> done)
{
    if (paths.isEmpty()) {
        done();
        return;
    }
    auto ids = std::make_shared<QList<qint64>>();
    writeResults(
        [paths, ids](Database &db) {
            for (const QString &path : paths) {
                const std::optional<qint64> id = db.idOfPath(path);
                if (!id)
                    continue;
                const library_scan::FileRecord file = library_scan::readFile(path).value_or(library_scan::FileRecord{});
                if (library_scan::recordRewritten(db, *id, path, file))
                    ids->append(*id);
            }
        },
        [this, paths, ids, done = std::move(done)] {
            filesRewritten(*ids, paths);
            done();
        });
}

void Store::filesRewritten(const QList<qint64> &ids, const QStringList &paths)
{
    for (const qint64 id : ids) {
        // The new pictures may hash where the old ones could not.
        m_hashFailures.remove(id);
        // The next library read shows the same change: told once.
        if (const std::optional<Shot> row = m_db->shot(id))
            m_rewritesTold.insert(id, FileStamp::of(*row));
    }
    // The path stays, so nothing else tells the views that the picture they
    // hold is of the older copy.
    for (const QString &path : paths)
        emit thumbnailStale(path);
}

void Store::picturesChanged(const QList<Shot> &rows)
{
    for (const Shot &row : rows) {
        const auto told = m_rewritesTold.constFind(row.id);
        const bool toldAlready = told != m_rewritesTold.cend() && *told == FileStamp::of(row);
        m_rewritesTold.remove(row.id);
        if (toldAlready)
            continue;
        m_hashFailures.remove(row.id);
        emit thumbnailStale(row.path);
    }
}

void Store::scanThenSay(const QString &text)
{
    // Said once a scan that starts from now on has ended, so that it replaces
    // what that scan said of the files the sync brought.
    m_sayAfterScan = SayAfterScan{m_scansStarted + 1, text};
    scanNow();
}

void Store::scanEnded(quint64 started)
{
    if (m_sayAfterScan && started >= m_sayAfterScan->fromScan)
        setStatus(std::exchange(m_sayAfterScan, std::nullopt)->text);
}

void Store::syncEncrypted(const QString &passphrase)
{
    if (m_syncRunning) {
        wipe(passphrase);
        setStatus(QStringLiteral("Encrypted sync is already running"));
        return;
    }
    const QString vault = m_settings->syncRoot();
    if (vault.isEmpty()) {
        wipe(passphrase);
        setStatus(QStringLiteral("Choose a sync folder first"));
        return;
    }
    if (!m_deps.encryptedSync) {
        wipe(passphrase);
        return;
    }
    const QString library = m_settings->libraryRoot();
    // The folders may have changed since the sync folder was chosen, in this
    // process or the other one.
    if (const std::optional<QString> overlap = sync_folder::overlap(vault, library, m_settings->sources())) {
        wipe(passphrase);
        setFailureStatus(QStringLiteral("Sync failed: ") + *overlap);
        return;
    }
    setStatus(QStringLiteral("Syncing encrypted library…"));
    m_syncRunning = true;

    QPointer<Store> self(this);
    auto run = m_deps.encryptedSync;
    auto secret = std::make_shared<QString>(passphrase);
    QThreadPool::globalInstance()->start([self, run, library, vault, secret] {
        SyncOutcome outcome;
        LumbrixError error;
        outcome.counts = run(library, vault, *secret, &error, &outcome.received);
        wipe(*secret);
        secret->clear();
        if (!outcome.counts)
            outcome.error = error.message;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                if (!self)
                    return;
                // What the catalogue knew of a file the run replaced (its text,
                // codes, hash, size) is of the older copy, also when the run
                // failed after writing it; a scan sees only new paths.
                self->readReplacedFilesAgain(outcome.received, [self, outcome] {
                    if (!self)
                        return;
                    self->m_syncRunning = false;
                    if (!outcome.counts) {
                        self->setFailureStatus(QStringLiteral("Sync failed: ") + outcome.error);
                        return;
                    }
                    self->scanThenSay(completionText(*outcome.counts));
                });
            },
            Qt::QueuedConnection);
    });
}
