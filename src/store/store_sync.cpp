// The encrypted sync trigger and the hot keys that follow the settings.
#include "store/store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstring>

#include "core/settings.h"

namespace {

// Overwrites the characters before letting the string go, so the passphrase
// does not linger in freed memory.
void wipe(QString &secret)
{
    if (!secret.isEmpty())
        explicit_bzero(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

struct SyncOutcome {
    std::optional<SyncCounts> counts;
    QString error;
};

} // namespace

void Store::syncEncrypted(const QString &passphrase)
{
    if (m_syncRunning) {
        setStatus(QStringLiteral("Encrypted sync is already running"));
        return;
    }
    const QString vault = m_settings->syncRoot();
    if (vault.isEmpty()) {
        setStatus(QStringLiteral("Choose a sync folder first"));
        return;
    }
    if (!m_deps.encryptedSync)
        return;
    const QString library = m_settings->libraryRoot();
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
                self->scan();
                self->setStatus(QStringLiteral("Encrypted sync complete · %1 sent · %2 received")
                                    .arg(outcome.counts->exported)
                                    .arg(outcome.counts->imported));
            },
            Qt::QueuedConnection);
    });
}
