/*
 * Builds the gallery and multiple-selection views and hands them to the content view's centre and
 * inspector hosts. It then puts a WindowSheets object on the window and keeps its editing shot and
 * the content view's editing shot in step, each side following the other's change signal. It also
 * gives the sheets a factory for the recording sheet and adds a file drop target on the window.
 */
#include "window/gallery_hosting.h"

#include "gallery/gallery_view.h"
#include "gallery/multi_selection_view.h"
#include "gallery/window_sheets.h"
#include "capture/recording_tools_view.h"
#include "inspector/editor_host.h"
#include "store/store.h"
#include "window/content_view.h"

namespace gallery_hosting {

void install(Store &store, ContentView &content, QWidget &window)
{
    auto *gallery = new GalleryView(store);
    ContentView *host = &content;
    ShotActions actions;
    // The gallery's edit action only sets the content view's editing shot; the connections below
    // carry it on to the sheets.
    actions.edit = [host](const Shot &shot) { host->setEditing(shot); };
    gallery->setActions(actions);
    content.setGalleryView(gallery);
    content.setMultipleSelectionView(new MultiSelectionView(store));

    // The window's editing state and the sheets' follow each other.
    auto *sheets = new WindowSheets(store, &window);
    editor_host::install(*sheets, store);
    // The equality test ends the round trip: once both sides hold the same shot, the change signal
    // coming back from the other side sets nothing.
    QObject::connect(&content, &ContentView::editingChanged, sheets, [host, sheets] {
        if (host->editing() != sheets->editing())
            sheets->setEditing(host->editing());
    });
    QObject::connect(sheets, &WindowSheets::editingChanged, &content, [host, sheets] {
        if (host->editing() != sheets->editing())
            host->setEditing(sheets->editing());
    });
    Store *shared = &store;
    // With no last recording known, the factory returns nullptr instead of a dialog.
    sheets->setFactory(WindowSheets::Sheet::recording, [shared](QWidget *parent) -> QDialog * {
        const auto recording = shared->lastRecordingURL();
        return recording ? new RecordingToolsView(*shared, recording->toLocalFile(), parent) : nullptr;
    });
    new FileDropTarget(store, &window);
}

} // namespace gallery_hosting
