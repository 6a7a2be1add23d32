#include "maintenance/maintenance_sheets.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include "gallery/window_sheets.h"
#include "maintenance/cleanup_sheet.h"
#include "maintenance/duplicates_sheet.h"
#include "maintenance/purge_sheet.h"
#include "maintenance/shrink_sheet.h"

namespace {

// One window per sheet and main window, kept between openings. Asked for
// ahead of an opening, it is made and prepared; asked for by an opening, it
// starts afresh.
template <typename Sheet>
class KeptSheet {
public:
    explicit KeptSheet(Store &store) : m_store(store) {}

    MaintenanceSheet *prepared(QWidget *parent)
    {
        if (!m_sheet || m_sheet->parentWidget() != parent) {
            m_sheet = new Sheet(m_store, parent);
            m_sheet->prepare();
        }
        return m_sheet;
    }

    QDialog *opened(QWidget *parent)
    {
        MaintenanceSheet *sheet = prepared(parent);
        sheet->startAfresh();
        return sheet;
    }

private:
    Store &m_store;
    QPointer<Sheet> m_sheet;
};

template <typename Sheet>
void keep(WindowSheets &sheets, WindowSheets::Sheet which, Store &store,
          QList<WindowSheets::Preparation> &preparations)
{
    auto kept = std::make_shared<KeptSheet<Sheet>>(store);
    sheets.setFactory(which, [kept](QWidget *parent) { return kept->opened(parent); },
                      WindowSheets::Lifetime::kept);
    preparations.append([kept](QWidget *parent) { kept->prepared(parent); });
}

} // namespace

namespace maintenance_sheets {

void install(WindowSheets &sheets, Store &store)
{
    QList<WindowSheets::Preparation> preparations;
    keep<DuplicatesSheet>(sheets, WindowSheets::Sheet::duplicates, store, preparations);
    keep<CleanupSheet>(sheets, WindowSheets::Sheet::cleanup, store, preparations);
    keep<PurgeSheet>(sheets, WindowSheets::Sheet::purge, store, preparations);
    keep<ShrinkSheet>(sheets, WindowSheets::Sheet::shrink, store, preparations);
    sheets.setPreparations(std::move(preparations));
}

} // namespace maintenance_sheets
