#include "gallery/gallery_keys.h"

#include <QKeyEvent>

#include "store/store.h"

namespace gallery_keys {

bool handle(Store &store, QKeyEvent *event)
{
    // Shift as the key event carries it.
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The store moves files to the desktop's Trash, where they can be put
        // back; nothing is deleted.
        store.trashSelection();
        return true;
    case Qt::Key_Up:
        store.move(MoveDirection::up, extend);
        return true;
    case Qt::Key_Down:
        store.move(MoveDirection::down, extend);
        return true;
    case Qt::Key_Left:
        store.move(MoveDirection::left, extend);
        return true;
    case Qt::Key_Right:
        store.move(MoveDirection::right, extend);
        return true;
    case Qt::Key_Space:
        store.quickLook();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto focused = store.focused()) {
            Store *s = &store;
            const Shot shot = *focused;
            store.withAccess({shot}, [s, shot] { s->open(shot); });
        }
        return true;
    default:
        return false;
    }
}

} // namespace gallery_keys
