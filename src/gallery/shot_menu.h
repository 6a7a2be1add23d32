// The context menu of a shot cell: thirteen commands in five groups. Commands
// that show or hand out the image or its text pass the privacy gate first.
#pragma once

#include <QList>

#include <functional>

#include "core/shot.h"

class QMenu;
class Store;

// What the gallery asks of the window around it.
struct ShotActions {
    // Opens the annotation editor on the shot.
    std::function<void(const Shot &)> edit;
};

namespace shot_menu {

// What the bulk commands act on: the selected visible shots when `shot` is one
// of several selected, else `shot` alone.
QList<Shot> targets(const Store &store, const Shot &shot);

// Fills `menu` with the commands for `shot`.
void populate(QMenu &menu, Store &store, const Shot &shot, const ShotActions &actions);

} // namespace shot_menu
