// What the shell hands the store of the process: the real engines, folder
// watching and, where there is a display, the desktop's services.
#pragma once

#include <QStringList>

#include "app/role.h"
#include "store/store_dependencies.h"

class QWidget;
class Store;

namespace shell_dependencies {

// Text recognition, barcodes, the perceptual hash and the sensitive-text test.
Analysers realAnalysers();

// The watched folders' watcher, over inotify.
std::unique_ptr<FolderWatching> folderWatching(std::function<void()> changed);

StoreDependencies forRole(Role role, const QStringList &arguments);

// The views the main window's sheet host opens: the maintenance sheets; and
// the capture shelf, made ahead with them.
void installWindowSheets(QWidget &window, Store &store);

} // namespace shell_dependencies
