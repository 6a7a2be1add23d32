/*
 * Collects the desktop entries of installed applications. applicationFolders orders the
 * applications folders by priority, list walks them for .desktop files and fingerprints the file
 * names and folder times, and the shared Index parses every file again only when that fingerprint
 * or the locale keys change. It keeps the first file of each id in folder order. Lookups by id,
 * name or window class scan that cached list, and read parses one file without it. parse keeps the
 * first value of each key in the [Desktop Entry] group and takes the name from the most specific
 * locale key present.
 */
#include "desktop_entries.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <mutex>

namespace desktop_entries {

namespace {

// Desktop entries are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxEntryBytes = 1 << 20;

// Every caller in this file keeps only entry, but a hidden file still claims its id in
// Index::entries.
enum class Outcome { entry, hidden, none };

// Example: "a\sb" gives "a b". An escaped backslash gives one backslash, any other escaped
// character stands for itself, and a lone trailing backslash is kept.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        default: out.append(next); break;
        }
    }
    return out;
}

Outcome parse(const QString &file, const QString &id, const QStringList &locales, DesktopEntry &entry)
{
    QFile in(file);
    // The size is checked before opening and the read is capped again, so a file that grows in
    // between still reads at most 1 MiB.
    if (in.size() > kMaxEntryBytes || !in.open(QIODevice::ReadOnly))
        return Outcome::none;
    const QString text = QString::fromUtf8(in.read(kMaxEntryBytes));

    bool inMainGroup = false;
    QHash<QString, QString> values;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header, such as an action group, ends the main group, and its keys
            // are ignored until [Desktop Entry] appears again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' and lines whose key is empty.
        if (!inMainGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // For a repeated key the first value wins. "Name[de]" is a key of its own, separate from
        // "Name".
        if (!values.contains(key))
            values.insert(key, unescape(line.mid(equals + 1).trimmed().toString()));
    }

    if (values.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return Outcome::none;
    if (values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return Outcome::hidden;
    QString name;
    // Locale keys run from most to least specific, e.g. "de_AT" then "de". Plain Name is used only
    // when none of them is set, and an entry with no name at all is dropped.
    for (const QString &locale : locales) {
        name = values.value(QStringLiteral("Name[%1]").arg(locale));
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = values.value(QStringLiteral("Name"));
    if (name.isEmpty())
        return Outcome::none;
    entry = DesktopEntry{id, name, values.value(QStringLiteral("Icon")), values.value(QStringLiteral("StartupWMClass")),
                         file};
    return Outcome::entry;
}

QString idOf(const QString &folder, const QString &file)
{
    // Example: folder /usr/share/applications and file /usr/share/applications/kde/foo.desktop
    // give the id "kde-foo".
    QString relative = QDir(folder).relativeFilePath(file);
    relative.chop(int(qstrlen(".desktop")));
    return relative.replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Desktop files under every folder, with a fingerprint of their names and of the folders'
// modification times (package managers replace an entry by renaming a new file over it).
struct Listing {
    QList<std::pair<QString, QString>> files; // folder, file
    QString fingerprint;
};

Listing list(const QStringList &folders)
{
    Listing listing;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // Sorting makes the listing order, and so the fingerprint, independent of the order the
        // directory is read in.
        files.sort();
        // A folder's modification time changes when an entry is added, removed or renamed over,
        // even if the set of names stays the same.
        listing.fingerprint += folder + QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch());
        for (const QString &file : files) {
            listing.files.append({folder, file});
            listing.fingerprint += file;
        }
        QDirIterator dirs(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (dirs.hasNext()) {
            const QString dir = dirs.next();
            listing.fingerprint += dir + QString::number(dirs.fileInfo().lastModified().toMSecsSinceEpoch());
        }
    }
    return listing;
}

// The parsed entries, kept while no application folder changes.
class Index {
public:
    QList<DesktopEntry> entries()
    {
        const QStringList folders = applicationFolders();
        const QStringList locales = localeKeys();
        const Listing listing = list(folders);
        // The locale keys are included so that a change of language re-parses the names.
        const QString fingerprint = listing.fingerprint + locales.join(QLatin1Char(','));
        // The folder walk runs outside the lock, so two threads may each rebuild the list, and the
        // later one's result stays.
        std::lock_guard lock(m_mutex);
        if (fingerprint == m_fingerprint)
            return m_entries;
        QSet<QString> seen;
        QList<DesktopEntry> entries;
        // Folders come in priority order, so an id found earlier shadows the same id further down.
        // A hidden entry is marked seen before parsing, so it also hides the lower copies.
        for (const auto &[folder, file] : listing.files) {
            const QString id = idOf(folder, file);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            DesktopEntry entry;
            if (parse(file, id, locales, entry) == Outcome::entry)
                entries.append(entry);
        }
        m_fingerprint = fingerprint;
        m_entries = entries;
        return entries;
    }

private:
    std::mutex m_mutex;
    QString m_fingerprint;
    QList<DesktopEntry> m_entries;
};

Index &index()
{
    // A function-local static, built once on first use even when several threads call at once.
    static Index shared;
    return shared;
}

QStringList splitPaths(const QByteArray &value)
{
    QStringList paths;
    // Relative and empty parts are dropped: "/opt/share::rel" gives just "/opt/share".
    for (const QString &path : QFile::decodeName(value).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(path))
            paths.append(QDir::cleanPath(path));
    }
    return paths;
}

} // namespace

QStringList applicationFolders()
{
    const QString home = QDir::homePath();
    QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share.
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = home + QStringLiteral("/.local/share");
    QStringList dataDirs = splitPaths(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};

    // The user's data first, then the user's and the system's flatpak exports, then the system
    // data folders. This order decides which copy of a duplicate id is kept.
    QStringList bases{dataHome, dataHome + QStringLiteral("/flatpak/exports/share"),
                      QStringLiteral("/var/lib/flatpak/exports/share")};
    bases += dataDirs;
    QStringList folders;
    for (const QString &base : bases) {
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        // Repeated folders and folders that do not exist are left out.
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders.append(folder);
    }
    return folders;
}

QStringList localeKeys()
{
    QByteArray value;
    // The first non-empty variable wins, in the order gettext uses for messages.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = qgetenv(name);
        if (!value.isEmpty())
            break;
    }
    QString locale = QString::fromLatin1(value);
    QString modifier;
    // Example: "sr_RS.UTF-8@latin" gives locale "sr_RS" and modifier "latin", hence the keys
    // sr_RS@latin, sr_RS, sr@latin and sr.
    if (const qsizetype at = locale.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = locale.mid(at + 1);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf(QLatin1Char('.')); dot >= 0)
        locale.truncate(dot);
    // No keys are returned here, so only the plain Name is read.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return {};
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    const bool hasCountry = locale.contains(QLatin1Char('_'));
    QStringList keys;
    if (hasCountry && !modifier.isEmpty())
        keys << locale + QLatin1Char('@') + modifier;
    if (hasCountry)
        keys << locale;
    if (!modifier.isEmpty())
        keys << language + QLatin1Char('@') + modifier;
    keys << language;
    return keys;
}

std::optional<DesktopEntry> read(const QString &file, const QString &id, const QStringList &locales)
{
    DesktopEntry entry;
    if (parse(file, id, locales, entry) == Outcome::entry)
        return entry;
    return std::nullopt;
}

QList<DesktopEntry> all()
{
    return index().entries();
}

std::optional<DesktopEntry> byId(const QString &id)
{
    // An id that could not be a file name is refused before the entries are listed.
    if (!isSafeFileName(id))
        return std::nullopt;
    for (const DesktopEntry &entry : all()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> byName(const QString &name)
{
    // An empty name would match nothing useful, so it is refused without listing the entries.
    if (name.isEmpty())
        return std::nullopt;
    for (const DesktopEntry &entry : all()) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> forWindowClass(const QString &instanceName, const QString &className)
{
    const QList<DesktopEntry> entries = all();
    // The entry's own statement of its window class is the surest sign, then an id that
    // matches the class (most programs use their desktop id as class), exactly or in any case.
    const QStringList candidates = {className, instanceName};
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        for (const DesktopEntry &entry : entries) {
            if (entry.startupWMClass == candidate)
                return entry;
        }
    }
    // The case-sensitive pass over both candidates runs before the case-insensitive one, so an
    // exact "Gimp" beats a looser "gimp".
    for (Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const QString &candidate : candidates) {
            if (candidate.isEmpty())
                continue;
            for (const DesktopEntry &entry : entries) {
                if (entry.id.compare(candidate, sensitivity) == 0
                    || entry.startupWMClass.compare(candidate, sensitivity) == 0)
                    return entry;
            }
        }
    }
    return std::nullopt;
}

bool isSafeFileName(const QString &name)
{
    // Rejects the empty name, "." and "..", and any name with a slash or NUL, so the name is a
    // single path component.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace desktop_entries
