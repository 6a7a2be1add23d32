/*
 * Builds the menu-bar view over the store, passing on only the open-main-app and quit actions.
 */
#include "app/menu_bar_host.h"

#include "capture/menu_bar_view.h"

QWidget *makeMenuBarContent(Store &store, bool demonstration, const MenuBarHostActions &actions, QWidget *parent)
{
    return new MenuBarView(store, demonstration, MenuBarViewActions{actions.openMainApp, actions.quit}, parent);
}
