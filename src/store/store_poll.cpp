// The poll loop: how this process learns what the other one changed in the
// shared settings and in the catalogue. The loop itself (a pass two seconds
// after the previous one ended) is started with the store.
#include "store/store.h"

#include <QUrl>

#include "core/database.h"
#include "core/defaults_suite.h"
#include "core/settings.h"

void Store::pollOnce()
{
    m_followingOtherProcess = true;
    const Settings::RefreshResult flags = m_settings->refreshFromDisk();
    m_followingOtherProcess = false;
    if (m_isBackgroundWorker) {
        if (flags.watch) {
            restartWatching();
            scanNow();
        }
        // Also without a change: a key that another client held when it was
        // asked for is asked for again, until it is ours.
        if (flags.hotkeys || m_settings->captureHotkey() || m_settings->quickFindHotkey())
            applyHotkeySetting();
    }

    if (m_showMenuBar != m_settings->showMenuBar())
        setShowMenuBar(m_settings->showMenuBar());

    // The file already holds what the other process wrote: writing it back
    // from the background could bring back a value it has removed since.
    const std::optional<QString> stored = defaults_value::asText(m_suite->value(QStringLiteral("lastRecordingPath")));
    if (!m_lastRecordingURL && stored)
        followLastRecordingURL(QUrl::fromLocalFile(*stored));
    else if (m_lastRecordingURL && !stored)
        followLastRecordingURL(std::nullopt);
    else if (m_lastRecordingURL && stored && m_lastRecordingURL->toLocalFile() != *stored)
        followLastRecordingURL(QUrl::fromLocalFile(*stored));

    const qint32 version = m_db->dataVersion();
    if (version != m_catalogueVersion) {
        m_catalogueVersion = version;
        // The other process's commits are read on a worker: the window goes
        // on meanwhile.
        reloadInBackground();
    }
}
