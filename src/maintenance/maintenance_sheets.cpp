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

// One window per sheet and main window, kept between openings. Made ahead a
// step at a time (the window, its layout, its native window, its first
// paint), each step in its own turn of the event loop; an opening that comes
// first takes the steps left, also one a turn. Opened, it starts afresh.
template <typename Sheet>
class KeptSheet {
public:
    // The construction and the sheet's own preparation steps.
    static constexpr int steps = 1 + MaintenanceSheet::preparationSteps;

    explicit KeptSheet(Store &store) : m_store(store) {}

    // Takes the next step; true once the sheet is ready to open.
    bool advance(QWidget *parent)
    {
        if (!m_sheet || m_sheet->parentWidget() != parent) {
            m_sheet = new Sheet(m_store, parent);
            m_sheet->holdLists();
            return false;
        }
        return m_sheet->prepareStep();
    }

    QDialog *opened(QWidget *parent)
    {
        while (!advance(parent)) {
        }
        m_sheet->startAfresh();
        return m_sheet;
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
    sheets.setReadiness(which, [kept](QWidget *parent) { return kept->advance(parent); });
    for (int step = 0; step < KeptSheet<Sheet>::steps; ++step)
        preparations.append([kept](QWidget *parent) { kept->advance(parent); });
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
