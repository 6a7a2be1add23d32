/*
 * Maps the symbol names the views use to freedesktop icon names through one static table, and
 * loads icons by those names from the icon theme. themeName looks a symbol up, icon turns the
 * result into a QIcon, and knownSymbols lists the table's keys. installFallbackTheme prepares the
 * lookup the other two rely on: it picks the light or dark Breeze variant from the palette,
 * appends every "icons" data folder to the search paths, and sets Breeze as the theme itself when
 * no desktop theme is set. QIcon::fromTheme resolves against whatever theme and paths are set when
 * icon is called, so the set-up matters for icons created after it.
 */
#include "window/symbol_icon.h"

#include <QHash>
#include <QStandardPaths>

namespace {

// One line per symbol name the windows use. Breeze names first; where a
// freedesktop standard name exists it is the one used, so that any desktop
// theme can answer.
const QHash<QString, QString> &table()
{
    // The function-local static is built on the first call, which C++ makes thread-safe, and is
    // then shared by every lookup; several symbols map to one theme name, e.g. "photo" and
    // "photo.fill" both give "image-x-generic", so the map cannot be inverted.
    static const QHash<QString, QString> names = {
        // Sidebar and filters
        {QStringLiteral("tray"), QStringLiteral("mail-folder-inbox")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("calendar"), QStringLiteral("view-calendar")},
        {QStringLiteral("star"), QStringLiteral("favorite")},
        {QStringLiteral("star.fill"), QStringLiteral("rating")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("security-low")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-catalog")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmarks")},
        {QStringLiteral("square.on.square"), QStringLiteral("edit-copy")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("project-development")},
        {QStringLiteral("questionmark.square"), QStringLiteral("dialog-question")},
        {QStringLiteral("receipt"), QStringLiteral("view-financial-list")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code-context")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("dialog-messages")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("ticket"), QStringLiteral("view-task")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        // Toolbar, header and inspector pane
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-expand-left")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-expand-right")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("view-preview")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("overflow-menu")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("archive-insert")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("photo.fill"), QStringLiteral("image-x-generic")},
        {QStringLiteral("square.dashed"), QStringLiteral("select-rectangular")},
        // Shots and cells
        {QStringLiteral("rectangle.dashed"), QStringLiteral("select-rectangular")},
        {QStringLiteral("macwindow"), QStringLiteral("window")},
        {QStringLiteral("display"), QStringLiteral("video-display")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic")},
        {QStringLiteral("lock.fill"), QStringLiteral("object-locked")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("folder-pictures")},
        // Capture, menu bar, recordings and the editor
        {QStringLiteral("camera.viewfinder"), QStringLiteral("camera-photo")},
        {QStringLiteral("record.circle"), QStringLiteral("media-record")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("power"), QStringLiteral("application-exit")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("configure")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("download")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("document-open")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("go-next-view-page")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-share")},
        {QStringLiteral("square.on.square.dashed"), QStringLiteral("edit-select-all")},
        {QStringLiteral("character.bubble"), QStringLiteral("languages")},
        {QStringLiteral("translate"), QStringLiteral("languages")},
        {QStringLiteral("text.viewfinder"), QStringLiteral("edit-find")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("checkmark")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        {QStringLiteral("pencil.tip.crop.circle"), QStringLiteral("document-edit")},
        {QStringLiteral("circle.fill"), QStringLiteral("draw-circle")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("drop.halffull"), QStringLiteral("format-fill-color")},
        {QStringLiteral("rectangle.fill"), QStringLiteral("draw-rectangle")},
    };
    return names;
}

} // namespace

namespace symbols {

// An unknown symbol gives an empty string because QHash::value default-constructs a missing value;
// symbols match exactly and case-sensitively.
QString themeName(const QString &symbol)
{
    return table().value(symbol);
}

QIcon icon(const QString &symbol)
{
    const QString name = themeName(symbol);
    // An unknown symbol gives a null icon without asking the theme, so an empty name never reaches
    // QIcon::fromTheme.
    if (name.isEmpty())
        return QIcon();
    // The icon can still be null when neither the current theme nor the fallback theme has this
    // name.
    return QIcon::fromTheme(name);
}

QStringList knownSymbols()
{
    QStringList all = table().keys();
    // QHash keys come in no fixed order, so sorting gives callers a stable list to compare
    // against.
    all.sort();
    return all;
}

void installFallbackTheme(const QPalette &palette)
{
    // The window colour's HSL lightness is split at 0.5: a lightness of 0.2 selects "breeze-dark",
    // one of 0.93 selects "breeze".
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    const QString theme = dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    QIcon::setFallbackThemeName(theme);
    // Platforms without a desktop (offscreen) give no search path at all.
    QStringList paths = QIcon::themeSearchPaths();
    // Each "icons" folder under the generic data locations is appended after the existing paths,
    // so Qt's own order keeps priority, and one already present is skipped, so repeated calls add
    // no duplicates.
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    // Without a desktop theme Qt looks nowhere, not even in the fallback.
    static bool themeIsOurs = false;
    // The static flag remembers that this function chose the theme, so a later call with a palette
    // of the other lightness switches between breeze and breeze-dark, while a theme the desktop
    // set is never replaced.
    if (QIcon::themeName().isEmpty() || themeIsOurs) {
        QIcon::setThemeName(theme);
        themeIsOurs = true;
    }
}

} // namespace symbols
