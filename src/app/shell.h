// The windows and the tray item of one process, by role: the main window, or
// the companion's tray item (and its demonstration window), and in every role
// the settings window. Also the meeting points of the two processes: the
// companion's lock, the launch of the companion and the activation socket.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/menu_bar_companion.h"
#include "app/role.h"

class ActivationServer;
class CompanionLock;
class MainWindow;
class MenuBarItemBinding;
class SettingsWindow;
class Store;
class SystemTrayItem;

class Shell : public QObject {
    Q_OBJECT

public:
    // The companion's lock in the runtime folder, held for the life of the
    // returned object; nothing, after a log line, when another companion holds
    // it, or when the lock cannot be taken at all (`failed` then true).
    static std::unique_ptr<CompanionLock> takeCompanionLock(bool *failed);
    // A main process of this user that runs already is asked, over the
    // activation socket, to bring its window forward: true when it did, and
    // this start has nothing left to do.
    static bool handOverToRunningWindow();

    // `launcher` null: the real one.
    Shell(Role role, Store &store, ProcessLauncher *launcher = nullptr, QObject *parent = nullptr);
    ~Shell() override;

    // Builds and shows what the role shows at launch.
    void start();

    // The main window or the demonstration window; null in the tray-only
    // companion, and in a main process that handed over to one that runs.
    QWidget *window() const;
    SettingsWindow *settingsWindow() const;

    void showSettings();
    // "Open Lumbrix".
    void openMainApp();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void makeMainWindow();
    void startMainWindow();
    void startCompanion();
    void bringMainWindowForward();
    // In the main process: the companion's Edit on a shot.
    void openEditorOn(qint64 shotID, const QString &shotPath);
    menu_bar_companion::Context companionContext();

    Role m_role;
    Store &m_store;
    std::unique_ptr<ProcessLauncher> m_ownLauncher;
    ProcessLauncher *m_launcher;
    std::optional<QString> m_runtimeFolder;
    QPointer<QWidget> m_window;
    QPointer<SettingsWindow> m_settings;
    SystemTrayItem *m_tray = nullptr;
    MenuBarItemBinding *m_trayBinding = nullptr;
    ActivationServer *m_activation = nullptr;
};
