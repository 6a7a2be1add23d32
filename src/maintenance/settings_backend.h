// What the settings window needs of the library store: the settings it edits,
// the two published values it shows, and the operations a user's change asks
// for. The window talks to this seam only, so that its tests can count calls.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;
class Settings;
class Store;

class SettingsBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual Settings &settings() const = 0;
    virtual bool showMenuBar() const = 0;
    virtual void setShowMenuBar(bool shown) = 0;
    // The shots still waiting for their text, whichever process reads them.
    virtual int ocrRemaining() const = 0;

    virtual void restartWatching() = 0;
    virtual void scan() = 0;
    virtual void applyHotkeySetting() = 0;
    virtual void applyAutomationRules() = 0;
    // Hands the passphrase to one run; the store overwrites its characters.
    virtual void syncEncrypted(const QString &passphrase) = 0;
    virtual void lockSensitive() = 0;

signals:
    void showMenuBarChanged();
    void ocrRemainingChanged();
};

// The process's store behind the seam.
class StoreSettingsBackend final : public SettingsBackend {
    Q_OBJECT

public:
    explicit StoreSettingsBackend(Store &store, QObject *parent = nullptr);

    Settings &settings() const override;
    bool showMenuBar() const override;
    void setShowMenuBar(bool shown) override;
    int ocrRemaining() const override;
    void restartWatching() override;
    void scan() override;
    void applyHotkeySetting() override;
    void applyAutomationRules() override;
    void syncEncrypted(const QString &passphrase) override;
    void lockSensitive() override;

private:
    // Counts the catalogue's shots without their text, on a worker: the
    // companion may be the one reading them, and its own count is not ours.
    void countWaiting();

    Store &m_store;
    int m_waiting = 0;
    quint64 m_counts = 0;
};

// The dialogs the window opens: the folder chooser and the message that
// refuses a folder.
class FolderDialogs {
public:
    virtual ~FolderDialogs() = default;
    // The chosen folder's path, or nothing when the user cancels. `message`
    // says what the folder is for; `start` is where the dialog opens.
    virtual std::optional<QString> pickFolder(QWidget *parent, const QString &message, const QString &start) = 0;
    virtual void refuse(QWidget *parent, const QString &message) = 0;
};

// The desktop's folder dialog (the native one where the platform has it) and
// a warning box.
class DesktopFolderDialogs final : public FolderDialogs {
public:
    std::optional<QString> pickFolder(QWidget *parent, const QString &message, const QString &start) override;
    void refuse(QWidget *parent, const QString &message) override;
};
