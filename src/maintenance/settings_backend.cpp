#include "maintenance/settings_backend.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "core/settings.h"
#include "store/store.h"

StoreSettingsBackend::StoreSettingsBackend(Store &store, QObject *parent)
    : SettingsBackend(parent), m_store(store)
{
    connect(&store, &Store::showMenuBarChanged, this, &SettingsBackend::showMenuBarChanged);
    connect(&store, &Store::ocrRemainingChanged, this, &SettingsBackend::ocrRemainingChanged);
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
    return m_store.ocrRemaining();
}

void StoreSettingsBackend::restartWatching()
{
    m_store.restartWatching();
}

void StoreSettingsBackend::scan()
{
    m_store.scan();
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
