// Puts the maintenance sheets in the main window's sheet host: cleanup
// suggestions, purge, shrink to HEIC and near duplicates.
#pragma once

class Store;
class WindowSheets;

namespace maintenance_sheets {

void install(WindowSheets &sheets, Store &store);

} // namespace maintenance_sheets
