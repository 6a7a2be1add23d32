// Puts the gallery's views into the main window: the gallery in the centre
// pane, the multiple-selection pane in the inspector pane, the sheets and the
// file drop on the window.
#pragma once

class ContentView;
class QWidget;
class Store;

namespace gallery_hosting {

void install(Store &store, ContentView &content, QWidget &window);

} // namespace gallery_hosting
