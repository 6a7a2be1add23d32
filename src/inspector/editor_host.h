// Makes the main window's editor sheet the annotation editor for the shot
// the window is editing.
#pragma once

class Store;
class WindowSheets;

namespace editor_host {

void install(WindowSheets &sheets, Store &store);

} // namespace editor_host
