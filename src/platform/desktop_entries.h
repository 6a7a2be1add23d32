// The desktop entries (.desktop files) of installed applications: where they live and how an
// application is found by its desktop id, its shown name or the class of one of its windows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace desktop_entries {

struct DesktopEntry {
    // The desktop file id without ".desktop" ("org.gnome.Nautilus"); a file in a subfolder of an
    // application folder gets the folder as prefix ("kde4/okular.desktop" is "kde4-okular").
    QString id;
    // Name in the user's language, else the untranslated Name.
    QString name;
    // A theme icon name or an absolute file path, as the entry gives it.
    QString icon;
    QString startupWMClass;
    QString file;

    bool operator==(const DesktopEntry &) const = default;
};

// Application folders, most important first: the user's data folder, the user's and the system's
// flatpak exports, then every folder of XDG_DATA_DIRS; only those that exist.
QStringList applicationFolders();

// The keys of Name tried for the user's language, most specific first ("de_AT@euro", "de_AT",
// "de@euro", "de"), from LC_ALL, LC_MESSAGES or LANG.
QStringList localeKeys();

// Reads one entry. Nothing when the file is not an application entry, is hidden (deleted) or has
// no name.
std::optional<DesktopEntry> read(const QString &file, const QString &id, const QStringList &locales = localeKeys());

// Every visible application entry, one per id, the most important folder winning.
QList<DesktopEntry> all();

std::optional<DesktopEntry> byId(const QString &id);
// The first entry, in folder order, whose localised name equals `name`.
std::optional<DesktopEntry> byName(const QString &name);
// The entry of the application that owns a window of this WM_CLASS (instance and class).
std::optional<DesktopEntry> forWindowClass(const QString &instanceName, const QString &className);

// Whether outside text may serve as one file name in a path we build: not empty, no "/", no
// NUL, and neither "." nor "..".
bool isSafeFileName(const QString &name);

} // namespace desktop_entries
