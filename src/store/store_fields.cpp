// Assignments of the published fields: each notifies its observers, also when
// the value did not change, and drops the derived lists that read it.
#include "store/store.h"

#include "core/defaults_suite.h"
#include "core/settings.h"

// Builds the snapshot from the kept shots with the current library, protection and grouping, and
// publishes it in one step, so whatever is derived from the shots never lags behind them.
void Store::setShots(QList<Shot> shots)
{
    // Whatever is derived from the shots is worked out with them.
    publish(LibrarySnapshot::build(asKept(std::move(shots)), m_library.get(), protection(), grouping()));
}

void Store::setSelection(QSet<qint64> selection)
{
    assignSelection(std::move(selection));
}

void Store::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    // The filter decides which shots are shown, so readying them is asked for again before
    // observers hear of the change.
    readyAllShownLater();
    emit filterChanged();
}

void Store::setQuery(QString query)
{
    m_query = std::move(query);
    emit queryChanged();
}

void Store::setOcrRemaining(int remaining)
{
    m_ocrRemaining = remaining;
    emit ocrRemainingChanged();
}

void Store::setStatus(QString status)
{
    // Takes no topic, so withdrawStatus, whatever topic it is given, leaves this status standing.
    setStatus(std::move(status), QString());
}

void Store::setStatus(QString status, const QString &topic)
{
    m_status = std::move(status);
    m_statusTopic = topic;
    m_statusIsFailure = false;
    emit statusChanged();
}

void Store::setFailureStatus(QString status, const QString &topic)
{
    // Marked as a failure: it stays until another status replaces it or actionSucceeded clears it.
    m_status = std::move(status);
    m_statusTopic = topic;
    m_statusIsFailure = true;
    emit statusChanged();
}

void Store::actionSucceeded()
{
    // Clears only a failure: after "Rename failed: …", an edit that works empties the status, but
    // "Added to X" stays.
    if (m_statusIsFailure)
        setStatus(QString(QLatin1String("")));
}

void Store::withdrawStatus(const QString &topic)
{
    // An empty topic never matches, so a status set without a topic cannot be withdrawn, and
    // another topic's status is left alone.
    if (!topic.isEmpty() && m_statusTopic == topic)
        setStatus(QString());
}

void Store::setCaptureBusy(bool busy)
{
    m_captureBusy = busy;
    emit captureBusyChanged();
}

void Store::setRecording(bool recording)
{
    m_recording = recording;
    emit recordingChanged();
}

void Store::setLastCapturedID(std::optional<qint64> id)
{
    m_lastCapturedID = id;
    emit lastCapturedIDChanged();
}

void Store::setEditRequestNonce(QUuid nonce)
{
    m_editRequestNonce = nonce;
    emit editRequestNonceChanged();
}

void Store::setUnlockedSensitiveIDs(QSet<qint64> ids)
{
    m_unlockedSensitiveIDs = std::move(ids);
    emit unlockedSensitiveIDsChanged();
}

void Store::followLastRecordingURL(std::optional<QUrl> url)
{
    // Only assigns and notifies; setLastRecordingURL does this and also writes the suite.
    m_lastRecordingURL = std::move(url);
    emit lastRecordingURLChanged();
}

void Store::setLastRecordingURL(std::optional<QUrl> url)
{
    followLastRecordingURL(std::move(url));
    // Written on every assignment, so the other process follows; off this
    // thread, which does not wait for the disk.
    if (m_lastRecordingURL)
        m_suite->setValueInBackground(QStringLiteral("lastRecordingPath"), m_lastRecordingURL->toLocalFile());
    else
        m_suite->removeInBackground(QStringLiteral("lastRecordingPath"));
}

void Store::setShowPurge(bool shown)
{
    m_showPurge = shown;
    emit showPurgeChanged();
}

void Store::setShowDuplicates(bool shown)
{
    m_showDuplicates = shown;
    emit showDuplicatesChanged();
}

void Store::setShowShrink(bool shown)
{
    m_showShrink = shown;
    emit showShrinkChanged();
}

void Store::setShowCleanup(bool shown)
{
    m_showCleanup = shown;
    emit showCleanupChanged();
}

void Store::setShowRecordingTools(bool shown)
{
    m_showRecordingTools = shown;
    emit showRecordingToolsChanged();
}

void Store::setShowMenuBar(bool shown)
{
    m_showMenuBar = shown;
    emit showMenuBarChanged();
    // Writes the setting only when it differs, so assigning the value already stored causes no
    // write; without settings only the field changes.
    if (m_settings && m_settings->showMenuBar() != shown)
        m_settings->setShowMenuBar(shown);
}

void Store::setSnippets(SearchSnippets snippets)
{
    m_snippets = std::move(snippets);
    emit snippetsChanged();
}
