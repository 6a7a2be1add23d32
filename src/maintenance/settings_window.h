// The settings window of a process: one reused top-level window of fixed size
// holding the settings form. It opens centred over the window it was asked
// from the first time, and where the user left it afterwards; Escape closes it.
#pragma once

#include <QWidget>

#include <memory>

class FolderDialogs;
class SettingsBackend;
class SettingsView;
class Store;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize windowSize{600, 650};

    // Over the process's store, with the desktop's dialogs.
    explicit SettingsWindow(Store &store, QWidget *parent = nullptr);
    // Over any backend and dialogs, which outlive the window.
    SettingsWindow(SettingsBackend &backend, FolderDialogs &dialogs, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // Shows the window and brings it forward; `origin` is the window the user
    // asked from (null: the screen's centre).
    void present(QWidget *origin);

    SettingsView *view() const { return m_view; }

private:
    void build(SettingsBackend &backend, FolderDialogs &dialogs);
    void placeOver(QWidget *origin);

    std::unique_ptr<SettingsBackend> m_ownBackend;
    std::unique_ptr<FolderDialogs> m_ownDialogs;
    SettingsView *m_view = nullptr;
    bool m_placed = false;
};
