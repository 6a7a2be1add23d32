// The tray window's content: counts, the capture options, the newest shots,
// one button per capture mode, the recording's controls, the store's last
// status, and a footer that files the inbox, opens the main window, undoes the
// last capture and quits the companion. It keeps no state of its own.
#pragma once

#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/capture_options.h"
#include "core/shot.h"
#include "store/coalesced_refresh.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class MenuBarRow;
class Store;

struct MenuBarViewActions {
    std::function<void()> openMainApp; // "Open Lumbrix"
    std::function<void()> quit;        // the companion's only way to end
};

class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 430;
    static constexpr int maxRecent = 10;

    // `demonstration`: the companion's --capture-menu-window, which lists fixed
    // demonstration shots instead of the catalogue.
    MenuBarView(Store &store, bool demonstration, MenuBarViewActions actions, QWidget *parent = nullptr);

    // Height of the list for a main screen whose available height is given; 336 without one.
    static int listHeight(std::optional<int> availableHeight);
    // The six demonstration shots, three minutes apart from `now` back.
    static QList<Shot> captureFixtures(TimeStamp now);
    QList<Shot> recent() const;

    QPushButton *captureButton(CaptureMode mode) const { return m_captureButtons.value(mode); }
    QList<MenuBarRow *> rows() const { return m_rows; }
    QLabel *latestLabel() const { return m_latest; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *inboxLabel() const { return m_subtitle; }
    QWidget *sensitiveLabel() const { return m_sensitiveBox; }
    QPushButton *button(const QString &title) const;
    QToolButton *undoButton() const { return m_undo; }
    QComboBox *destinationPicker() const { return m_destination; }
    QComboBox *delayPicker() const { return m_delay; }

    // Reads the store again; runs once per turn of the event loop however many changes came.
    void refresh();

private:
    void openRecordingTools();
    void scheduleRefresh();
    void rebuildRows(const QList<Shot> &shots);

    Store &m_store;
    bool m_demonstration;
    MenuBarViewActions m_actions;
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refresh(); }, this);

    QLabel *m_subtitle = nullptr;
    QWidget *m_sensitiveBox = nullptr;
    QLabel *m_sensitive = nullptr;
    QComboBox *m_destination = nullptr;
    QComboBox *m_delay = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_listHeader = nullptr;
    QLabel *m_latest = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<MenuBarRow *> m_rows;
    QList<Shot> m_rowShots;
    QMap<CaptureMode, QPushButton *> m_captureButtons;
    QPushButton *m_stop = nullptr;
    QPushButton *m_showRecording = nullptr;
    QPushButton *m_editRecording = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_fileInbox = nullptr;
    QPushButton *m_open = nullptr;
    QToolButton *m_undo = nullptr;
};
