// The encrypted sync trigger and the hot keys that follow the settings.
#include "store/store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstring>

#include "core/settings.h"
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
};

} // namespace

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
        setStatus(QStringLiteral("Sync failed: ") + *overlap);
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
        outcome.counts = run(library, vault, *secret, &error);
        wipe(*secret);
        secret->clear();
        if (!outcome.counts)
            outcome.error = error.message;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                if (!self)
                    return;
                self->m_syncRunning = false;
                if (!outcome.counts) {
                    self->setStatus(QStringLiteral("Sync failed: ") + outcome.error);
                    return;
                }
                self->scanNow();
                self->setStatus(QStringLiteral("Encrypted sync complete · %1 sent · %2 received")
                                    .arg(outcome.counts->exported)
                                    .arg(outcome.counts->imported));
            },
            Qt::QueuedConnection);
    });
}
