/*
 * Turns an application's desktop id or shown name into an icon by way of its desktop entry. icon()
 * keeps per-key results, misses as well as hits, and otherwise calls lookup(), which tries in
 * order this program's own icon (when the id is ours, or when neither an id nor a running
 * identifier exists), the entry with the given desktop id, and finally byName(). byName() matches
 * entries by cleaned name, then by a file named after it in each application folder or one level
 * below. Entry icons are absolute files or theme names; the first theme lookup adds Flatpak's
 * export folders to the search path. The static cache, set and flag carry no lock.
 */
#include "app_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <optional>

#include "core/app_identity.h"
#include "core/shot.h"
#include "platform/desktop_entries.h"

namespace app_icons {

namespace {

using desktop_entries::DesktopEntry;

// Flatpak installs its icons beside its desktop entries; a session that was not started through
// flatpak's profile script does not have them on the icon search path.
void addFlatpakIconFolders()
{
    // Runs once per process: a folder created after the first call is not picked up.
    static bool added = false;
    if (added)
        return;
    added = true;
    QStringList paths = QIcon::themeSearchPaths();
    const QString dataHome = QFileInfo(QDir::homePath() + QStringLiteral("/.local/share")).absoluteFilePath();
    QString userData = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    // XDG_DATA_HOME counts only when absolute; unset or relative, ~/.local/share is used.
    if (!QDir::isAbsolutePath(userData))
        userData = dataHome;
    for (const QString &folder :
         {userData + QStringLiteral("/flatpak/exports/share/icons"), QStringLiteral("/var/lib/flatpak/exports/share/icons")}) {
        // Only existing folders are added, and each at most once.
        if (QFileInfo(folder).isDir() && !paths.contains(folder))
            paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
}

QIcon iconOf(const DesktopEntry &entry)
{
    if (entry.icon.isEmpty())
        return QIcon();
    // An absolute icon path must be an existing file; no theme lookup is tried for it.
    if (QDir::isAbsolutePath(entry.icon))
        return QFileInfo(entry.icon).isFile() ? QIcon(entry.icon) : QIcon();
    addFlatpakIconFolders();
    // A name missing from the theme thus yields a null icon, which the callers test with isNull().
    return QIcon::hasThemeIcon(entry.icon) ? QIcon::fromTheme(entry.icon) : QIcon();
}

QIcon iconOf(const std::optional<DesktopEntry> &entry)
{
    return entry ? iconOf(*entry) : QIcon();
}

// Keeps the user-perceived characters that hold at least one code point that is neither a
// format nor a control character (invisible direction marks go), then trims spaces and tabs.
QString cleanName(const QString &name)
{
    QString kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString character = name.mid(start, end - start);
        start = end;
        for (const char32_t codePoint : character.toUcs4()) {
            const QChar::Category category = QChar::category(codePoint);
            // One visible code point keeps the whole grapheme, so a letter with combining marks,
            // or an emoji sequence joined by zero-width joiners, stays whole. Example: a
            // left-to-right mark before "Editor " is dropped, and trimming then gives "Editor".
            if (category != QChar::Other_Format && category != QChar::Other_Control) {
                kept += character;
                break;
            }
        }
    }
    return shot_text::trimSpaces(kept);
}

QIcon thisApplication()
{
    // The running identifier may be the companion's; the bundle identifier follows so that an
    // entry under the base id still serves.
    const QString running = app_identity::runningIdentifier().value_or(app_identity::bundleIdentifier());
    for (const QString &id : {running, app_identity::bundleIdentifier()}) {
        if (const QIcon found = iconOf(desktop_entries::byId(id)); !found.isNull())
            return found;
    }
    return QGuiApplication::windowIcon();
}

QIcon entryFileIcon(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QIcon();
    // completeBaseName drops only the last suffix, so "org.example.App.desktop" is read under the
    // id "org.example.App".
    return iconOf(desktop_entries::read(file, QFileInfo(file).completeBaseName()));
}

QIcon byName(const QString &name)
{
    const QString cleaned = cleanName(name);
    if (cleaned.isEmpty())
        return QIcon();
    if (const QIcon found = iconOf(desktop_entries::byName(cleaned)); !found.isNull())
        return found;

    // The name becomes part of a path: text that would step out of the folder is no name.
    if (!desktop_entries::isSafeFileName(cleaned))
        return QIcon();
    const QString fileName = cleaned + QStringLiteral(".desktop");
    // First the plain file in each folder, then the same file name one level deeper, as in
    // folder/sub/Name.desktop.
    for (const QString &folder : desktop_entries::applicationFolders()) {
        if (const QIcon found = entryFileIcon(folder + QLatin1Char('/') + fileName); !found.isNull())
            return found;
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                           QDir::Unsorted);
        for (const QString &entry : entries) {
            // Names ending in .desktop are entries rather than subfolders; other plain files fail
            // entryFileIcon's isFile check.
            if (entry.endsWith(QLatin1String(".desktop")))
                continue;
            if (const QIcon found = entryFileIcon(folder + QLatin1Char('/') + entry + QLatin1Char('/') + fileName);
                !found.isNull())
                return found;
        }
    }
    return QIcon();
}

QIcon lookup(const QString &name, const QString &bundleID)
{
    const std::optional<QString> running = app_identity::runningIdentifier();
    const bool given = !bundleID.isEmpty();
    if ((given && running && bundleID == *running) || (!given && !running)) {
        if (const QIcon own = thisApplication(); !own.isNull())
            return own;
    }
    if (given) {
        if (const QIcon found = iconOf(desktop_entries::byId(bundleID)); !found.isNull())
            return found;
    }
    return byName(name);
}

} // namespace

QIcon icon(const QString &name, const QString &bundleID)
{
    static QHash<QString, QIcon> cache;
    static QSet<QString> missing;
    // Example: with bundle id "org.example.App" and name "App" the key is the id; with no id it is
    // "App" exactly, so "App " is a separate key.
    const QString key = bundleID.isEmpty() ? name : bundleID;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    if (missing.contains(key))
        return QIcon();
    const QIcon found = lookup(name, bundleID);
    // A miss is remembered too, so an application installed later stays without an icon until the
    // process restarts.
    if (found.isNull())
        missing.insert(key);
    else
        cache.insert(key, found);
    return found;
}

} // namespace app_icons
