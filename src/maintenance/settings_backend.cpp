#include "maintenance/settings_backend.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "core/settings.h"
#include "store/coalesced_refresh.h"
#include "store/main_thread_task.h"
#include "store/store.h"

StoreSettingsBackend::StoreSettingsBackend(Store &store, QObject *parent)
    : SettingsBackend(parent), m_store(store)
{
    connect(&store, &Store::showMenuBarChanged, this, &SettingsBackend::showMenuBarChanged);
    // A text read by either process reaches this one's published shots: by
    // its own pipeline, or by the reload that follows the other's write.
    auto *recount = new CoalescedRefresh([this] { countWaiting(); }, this);
    recount->watch(&store, &Store::shotsChanged);
    recount->watch(&store, &Store::ocrRemainingChanged);
    recount->watch(&store.settings(), &Settings::runOCRChanged);
    recount->schedule();
}

void StoreSettingsBackend::countWaiting()
{
    const quint64 asked = ++m_counts;
    // Nobody reads them while recognition is off: nothing is "left" to read.
    if (!m_store.settings().runOCR()) {
        if (std::exchange(m_waiting, 0) != 0)
            emit ocrRemainingChanged();
        return;
    }
    runInBackground(
        this, QThreadPool::globalInstance(),
        [shots = m_store.shots()] {
            return int(std::count_if(shots.cbegin(), shots.cend(), [](const Shot &shot) { return !shot.ocrDone; }));
        },
        [this, asked](int waiting) {
            if (asked != m_counts || waiting == m_waiting)
                return;
            m_waiting = waiting;
            emit ocrRemainingChanged();
        });
}

Settings &StoreSettingsBackend::settings() const
{
    return m_store.settings();
}

bool StoreSettingsBackend::showMenuBar() const
{
    return m_store.showMenuBar();
}

void StoreSettingsBackend::setShowMenuBar(bool shown)
{
    m_store.setShowMenuBar(shown);
}

int StoreSettingsBackend::ocrRemaining() const
{
    return m_waiting;
}

void StoreSettingsBackend::restartWatching()
{
    m_store.restartWatching();
}

void StoreSettingsBackend::scan()
{
    // Listing the watched folders and comparing them with the catalogue grows
    // with the library: on the store's scanning worker, as the menu's rescan.
    m_store.rescan();
}

void StoreSettingsBackend::applyHotkeySetting()
{
    m_store.applyHotkeySetting();
}

void StoreSettingsBackend::applyAutomationRules()
{
    // Every shot of the library is matched: on a worker, not in the window's turn.
    m_store.applyAutomationRulesInBackground();
}

void StoreSettingsBackend::syncEncrypted(const QString &passphrase)
{
    m_store.syncEncrypted(passphrase);
}

void StoreSettingsBackend::lockSensitive()
{
    m_store.lockSensitive();
}

std::optional<QString> DesktopFolderDialogs::pickFolder(QWidget *parent, const QString &message, const QString &start)
{
    // The folder dialog has no line for a message of its own: the caption carries it.
    const QString folder = QFileDialog::getExistingDirectory(
        parent, message, start.isEmpty() ? QDir::homePath() : start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void DesktopFolderDialogs::refuse(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Folder not used"), message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}
