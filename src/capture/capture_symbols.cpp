/*
 * Maps the symbol names used by the capture windows to icons from the desktop's icon theme. A
 * fixed table gives each symbol one or more theme icon names in order of preference. A lookup
 * returns the first name the current theme has, otherwise the first name listed, and a null icon
 * for a symbol the table lacks.
 */
#include "capture/capture_symbols.h"

#include <QHash>

namespace capture_symbols {

QIcon icon(const QString &symbol)
{
    // A function-local static, so the table is built once, on the first call, and shared by every
    // later lookup.
    static const QHash<QString, QStringList> themeNames = {
        {QStringLiteral("camera.viewfinder"), {"camera-photo", "applets-screenshooter"}},
        {QStringLiteral("xmark.circle.fill"), {"window-close", "dialog-close"}},
        {QStringLiteral("photo.on.rectangle"), {"edit-copy"}},
        {QStringLiteral("text.viewfinder"), {"edit-select-all", "edit-copy"}},
        {QStringLiteral("pencil.tip.crop.circle"), {"document-edit", "accessories-text-editor"}},
        {QStringLiteral("tray.and.arrow.down"), {"document-save", "folder-download"}},
        {QStringLiteral("square.and.arrow.up"), {"document-send", "emblem-shared"}},
        {QStringLiteral("rectangle.dashed"), {"select-rectangular", "edit-select"}},
        {QStringLiteral("macwindow"), {"window-new", "preferences-system-windows"}},
        {QStringLiteral("display"), {"video-display", "computer"}},
        {QStringLiteral("record.circle"), {"media-record"}},
        {QStringLiteral("stop.circle"), {"media-playback-stop"}},
        {QStringLiteral("stop.circle.fill"), {"media-playback-stop"}},
        {QStringLiteral("folder"), {"folder"}},
        {QStringLiteral("scissors"), {"edit-cut"}},
        {QStringLiteral("tray.full"), {"folder-documents", "folder"}},
        {QStringLiteral("rectangle.stack"), {"view-list-icons", "folder-pictures"}},
        {QStringLiteral("arrow.uturn.backward"), {"edit-undo"}},
        {QStringLiteral("power"), {"application-exit", "system-shutdown"}},
        {QStringLiteral("magnifyingglass"), {"edit-find", "system-search"}},
        {QStringLiteral("lock.fill"), {"object-locked", "changes-prevent"}},
        {QStringLiteral("eye.slash"), {"view-hidden", "object-locked"}},
        {QStringLiteral("exclamationmark.shield"), {"security-medium", "dialog-warning"}},
        {QStringLiteral("film"), {"video-x-generic", "folder-videos"}},
        {QStringLiteral("slider.horizontal.3"), {"configure", "preferences-system"}},
        {QStringLiteral("video"), {"camera-video", "video-x-generic"}},
        {QStringLiteral("square.grid.2x2"), {"view-grid", "view-app-grid"}},
    };
    // A symbol missing from the table returns a default-constructed QIcon, which is null, so
    // callers can test for it.
    const auto it = themeNames.constFind(symbol);
    if (it == themeNames.constEnd())
        return {};
    // The order in each list matters: for "camera.viewfinder", "camera-photo" wins when the theme
    // has it, and "applets-screenshooter" is tried only when it does not.
    for (const QString &name : *it) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // Reached when the theme has none of the names; every list holds at least one name, so
    // constFirst() always has an element, and the icon is still asked for by the preferred name.
    return QIcon::fromTheme(it->constFirst());
}

} // namespace capture_symbols
