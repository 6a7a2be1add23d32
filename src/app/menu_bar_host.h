// Where the menu-bar view goes: the tray item's panel and the companion's
// demonstration window both ask here for their content, so the view has one
// place to be plugged in.
#pragma once

#include <functional>

class QWidget;
class Store;

// What the shell offers the menu-bar view.
struct MenuBarHostActions {
    std::function<void()> openMainApp;   // "Open Lumbrix"
    std::function<void()> openSettings;
    std::function<void()> closePanel;    // hides the tray panel; nothing in a window
    std::function<void()> quit;
};

// The menu-bar view over the store. `demonstration` is the companion's
// window started with --capture-menu-window.
QWidget *makeMenuBarContent(Store &store, bool demonstration, const MenuBarHostActions &actions, QWidget *parent);
