// What the application menus may do now, worked out from the store alone,
// and the name filter of the import chooser.
#pragma once

#include <QString>
#include <QStringList>

class Store;

// Which items are enabled; every item not listed here always is.
struct MenuState {
    bool checkForUpdates = false;
    bool editLastRecording = false;
    bool quickLook = false;
    bool saveThisSearch = false;
    bool fileToLibrary = false;
    bool copyRecognizedText = false;
    bool pinToScreen = false;
    bool moveToTrash = false;

    bool operator==(const MenuState &) const = default;
};

namespace menu_commands {

MenuState stateOf(const Store &store, bool updatesConfigured);

// One filter of every image extension in both letter cases: the chooser
// matches names case-sensitively.
QString importNameFilter();

} // namespace menu_commands
