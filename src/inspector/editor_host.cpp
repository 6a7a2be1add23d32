#include "inspector/editor_host.h"

#include "gallery/window_sheets.h"
#include "inspector/editor_view.h"

namespace editor_host {

void install(WindowSheets &sheets, Store &store)
{
    WindowSheets *host = &sheets;
    Store *s = &store;
    sheets.setFactory(WindowSheets::Sheet::editor, [host, s](QWidget *parent) -> QDialog * {
        // The sheets ask for the editor only while a shot is being edited.
        return new EditorView(*s, host->editing().value_or(Shot{}), parent);
    });
}

} // namespace editor_host
