#include "maintenance/maintenance_sheets.h"

#include "gallery/window_sheets.h"
#include "maintenance/cleanup_sheet.h"
#include "maintenance/duplicates_sheet.h"
#include "maintenance/purge_sheet.h"
#include "maintenance/shrink_sheet.h"

namespace maintenance_sheets {

void install(WindowSheets &sheets, Store &store)
{
    Store *s = &store;
    sheets.setFactory(WindowSheets::Sheet::cleanup, [s](QWidget *parent) { return new CleanupSheet(*s, parent); });
    sheets.setFactory(WindowSheets::Sheet::purge, [s](QWidget *parent) { return new PurgeSheet(*s, parent); });
    sheets.setFactory(WindowSheets::Sheet::shrink, [s](QWidget *parent) { return new ShrinkSheet(*s, parent); });
    sheets.setFactory(WindowSheets::Sheet::duplicates,
                      [s](QWidget *parent) { return new DuplicatesSheet(*s, parent); });
}

} // namespace maintenance_sheets
