// The privacy gate: shots with sensitive text stay hidden in this process until
// the owner authenticates, and are hidden again when the application loses focus.
#include "store/store.h"

#include "core/settings.h"
#include "core/texts.h"

#include <QTimer>

namespace {

const QString authenticationReason = QStringLiteral("Reveal sensitive screenshot content");

} // namespace

bool Store::isProtected(const Shot &shot) const
{
    return m_settings->protectSensitive() && !shot.sensitive.isEmpty() && !m_unlockedSensitiveIDs.contains(shot.id);
}

void Store::withAccess(const QList<Shot> &shots, std::function<void()> then)
{
    QList<qint64> ids;
    for (const Shot &shot : shots) {
        if (isProtected(shot))
            ids.append(shot.id);
    }
    if (ids.isEmpty()) {
        if (then)
            then();
        return;
    }

    const std::shared_ptr<OwnerAuthenticator> authenticator = m_deps.authenticator;
    if (!authenticator || !authenticator->canEvaluate()) {
        setFailureStatus(texts::cannotUnlockSensitive());
        return;
    }

    // Asking takes the focus away from the application; until the answer is
    // handled, losing the focus must not lock what is being unlocked.
    ++m_pendingAuthentications;
    QPointer<Store> self(this);
    authenticator->authenticate(authenticationReason, [self, ids, then](OwnerAuthenticator::Outcome outcome) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, ids, then, outcome] { self->finishAccess(ids, outcome, then); },
            Qt::QueuedConnection);
    });
}

void Store::finishAccess(const QList<qint64> &ids, OwnerAuthenticator::Outcome outcome,
                         const std::function<void()> &then)
{
    switch (outcome) {
    case OwnerAuthenticator::Outcome::granted: {
        // A refusal told earlier is no longer so once the owner got in.
        actionSucceeded();
        QSet<qint64> unlocked = m_unlockedSensitiveIDs;
        for (qint64 id : ids)
            unlocked.insert(id);
        setUnlockedSensitiveIDs(std::move(unlocked));
        reprotect();
        if (then)
            then();
        break;
    }
    case OwnerAuthenticator::Outcome::denied:
        setFailureStatus(texts::sensitiveRemainsLocked());
        break;
    case OwnerAuthenticator::Outcome::unavailable:
        setFailureStatus(texts::cannotUnlockSensitive());
        break;
    }
    --m_pendingAuthentications;
    const bool focusLostMeanwhile = m_focusLostWhileAsking && m_pendingAuthentications == 0;
    if (m_pendingAuthentications == 0)
        m_focusLostWhileAsking = false;
    // What was unlocked stays so only while the user is in front of the application:
    // the dialog gives the focus back when it closes.
    // A polkit agent often hands the focus back only a moment after its
    // answer arrived: the application waits for it before locking again, or
    // every unlock would be undone at once.
    if ((outcome == OwnerAuthenticator::Outcome::granted || focusLostMeanwhile) && !applicationIsActive()) {
        QTimer::singleShot(reactivationWaitMs, this, [this] {
            if (!applicationIsActive())
                lockSensitive();
        });
    }
}

void Store::resignedActive()
{
    // The authentication dialog takes the focus; the answer's handling looks again.
    if (m_pendingAuthentications > 0) {
        m_focusLostWhileAsking = true;
        return;
    }
    lockSensitive();
}

void Store::lockSensitive()
{
    if (m_deps.pins) {
        for (const Shot &shot : m_library->shots()) {
            if (!shot.sensitive.isEmpty())
                m_deps.pins->unpin(shot.id);
        }
        m_deps.pins->unpinSensitive();
    }
    setUnlockedSensitiveIDs({});
    if (m_deps.preview)
        m_deps.preview->closeAndForget();
    setStatus(QString(QLatin1String("")));
    reprotect();
    if (m_filter.kind == Filter::Kind::content) {
        const bool stillThere = std::any_of(contentGroups().cbegin(), contentGroups().cend(),
                                            [this](const ContentGroupCount &g) { return g.group.key == m_filter.value; });
        if (!stillThere)
            setFilter(Filter::all());
    }
}
