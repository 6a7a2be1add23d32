// The companion's item in the system tray: shown exactly while the store's
// showMenuBar is on, so it follows a change made in the other process at the
// next poll; its panel holds the menu-bar view.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QSystemTrayIcon;
class Store;

// The tray item as the binding sees it; tests put a fake in its place.
class TrayItem {
public:
    virtual ~TrayItem() = default;
    virtual void setVisible(bool visible) = 0;
};

// Keeps a tray item's presence in step with the store.
class MenuBarItemBinding : public QObject {
    Q_OBJECT

public:
    MenuBarItemBinding(Store &store, bool isCompanion, TrayItem &item, QObject *parent = nullptr);

    // Never in the main application; in the companion, the store's value.
    static bool isInserted(bool isCompanion, bool showMenuBar);

    // The user removed or restored the item through the desktop: the companion
    // keeps the new state in the store (and so in the shared settings); equal
    // values write nothing; the main application ignores it.
    void insertionChangedByUser(bool inserted);

private:
    void follow();

    Store &m_store;
    bool m_isCompanion;
    TrayItem &m_item;
};

// The real tray item: tool tip "Lumbrix", the camera-viewfinder icon, and a
// panel under the item that a click opens and closes.
class SystemTrayItem : public QObject, public TrayItem {
    Q_OBJECT

public:
    // `makeContent` builds the panel's content the first time it opens.
    explicit SystemTrayItem(std::function<QWidget *(QWidget *parent)> makeContent, QObject *parent = nullptr);
    ~SystemTrayItem() override;

    void setVisible(bool visible) override;
    void closePanel();
    // Opens the panel, sized to its content as it is now, or closes it: what
    // a click on the item does.
    void togglePanel();
    // The panel, once made (for tests and the host's shortcuts).
    QWidget *panel() const { return m_panel; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::function<QWidget *(QWidget *parent)> m_makeContent;
    // When the panel last closed: a click on the item closes the open panel
    // before the item hears it, and must not open it again.
    QElapsedTimer m_sinceHidden;
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QWidget> m_panel;
};
