// The main window: the content view under the application menus. Every
// command acts on the process's store; the enabled states follow the store,
// recomputed once per change of what they read.
//
// Sheets attach from outside: a window-modal dialog parented to this window,
// opened when one of the store's sheet flags (showPurge, showDuplicates,
// showShrink, showCleanup, showRecordingTools) rises or when
// contentView()->editingChanged() names a shot for the editor.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <optional>

#include "window/menu_commands.h"

class CoalescedRefresh;
class ContentView;
class QAction;
class Store;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultWindowSize{1120, 720};
    static constexpr QSize minimumWindowSize{1000, 600};

    // Asks the user for image files; nothing when the user cancels.
    using ImportChooser = std::function<std::optional<QList<QUrl>>(QWidget *parent)>;

    explicit MainWindow(Store &store, QWidget *parent = nullptr);

    ContentView *contentView() const { return m_content; }

    void setImportChooser(ImportChooser chooser) { m_chooseImport = std::move(chooser); }
    // "Import Files…": the chosen files go to the store, in the chooser's order.
    void importFiles();

    // Update checks: whether they are configured, and the check itself; the
    // process's update controller unless replaced (tests).
    void setUpdateChecks(std::function<bool()> isConfigured, std::function<void()> checkNow);

    // The item of the menus with this title (tests, and the shell's wiring).
    QAction *action(const QString &title) const;
    MenuState menuState() const { return m_state; }
    // Runs pending refreshes now (tests).
    void flush();

signals:
    // "Settings…": the settings window belongs to the shell.
    void settingsRequested();

private:
    void buildMenus();
    void refreshMenuState();
    QAction *add(QMenu *menu, const QString &title, const QKeySequence &shortcut, std::function<void()> run);

    Store &m_store;
    ContentView *m_content = nullptr;
    CoalescedRefresh *m_refresh = nullptr;
    ImportChooser m_chooseImport;
    std::function<bool()> m_updatesConfigured;
    std::function<void()> m_checkForUpdates;
    MenuState m_state;
    QList<QAction *> m_actions;
};
