/*
 * Builds the text of a one-hour iCalendar event and writes it to an owner-only folder under the
 * user's cache location. escapeText cleans the summary and description, and utcStamp formats the
 * three time properties inside text(). write() asks privateFolder() for the folder, which checks
 * each of its two levels with makePrivate, then saves the file through QSaveFile. Any failure
 * along that path gives an empty string instead of a path.
 */
#include "store/calendar_event.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimeZone>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace calendar_event {

namespace {

// Besides the ASCII breaks this counts NEL (0x85) and the Unicode line and paragraph separators,
// so each of them becomes an escape instead of a raw break inside a content line.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A folder that is a real directory (not a link) of this user, mode 0700.
bool makePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted here because an existing entry is still checked by lstat below instead of
    // failing at once.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a directory fails S_ISDIR, and a
    // directory owned by another uid fails too.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // The mask 07777 also keeps the setuid, setgid and sticky bits, so 0755 or 01700 both lead to
    // a chmod, and an exact 0700 makes no call.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString escapeText(const QString &text, bool lineBreaksAsSpaces)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isLineBreak(c)) {
            // A CR directly followed by LF is one break: "a\r\nb" gives "a\\nb", not two escapes.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += lineBreaksAsSpaces ? QStringLiteral(" ") : QStringLiteral("\\n");
        } else if (c == u'\\' || c == u';' || c == u',') {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else if ((c < 0x20 && c != u'\t') || c == 0x7f) {
            continue;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString utcStamp(const QDateTime &dateTime)
{
    // The time is converted to UTC first, so 14:30 local at UTC+2 prints as ...T123000Z.
    return dateTime.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString text(const QString &title, const QString &fileName, const QDateTime &start,
             const QDateTime &stamp, const QUuid &uid)
{
    const QString summary = title.isEmpty() ? QStringLiteral("Screenshot reminder") : title;
    // The summary has its line breaks turned into spaces, while the description keeps them as
    // escapes. DTEND is start plus 3600 seconds: a start of 09:00Z ends at 10:00Z.
    const QStringList lines{
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Lumbrix//Screenshot Event//EN"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:") + uid.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('@')
            + QLatin1String(uidDomain),
        QStringLiteral("DTSTAMP:") + utcStamp(stamp),
        QStringLiteral("DTSTART:") + utcStamp(start),
        QStringLiteral("DTEND:") + utcStamp(start.addSecs(3600)),
        QStringLiteral("SUMMARY:") + escapeText(summary, true),
        QStringLiteral("DESCRIPTION:") + escapeText(QStringLiteral("Created from ") + fileName),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString privateFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a cache location there is nowhere to write.
    if (cache.isEmpty())
        return {};
    const QString app = cache + QStringLiteral("/lumbrix");
    const QString events = app + QStringLiteral("/events");
    // mkpath may create the cache folder with default permissions; only the app and events levels
    // are forced to 0700, the app level first because events lives inside it.
    if (!QDir().mkpath(cache) || !makePrivate(app) || !makePrivate(events))
        return {};
    return events;
}

QString write(const QString &calendar)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    // A fresh random UUID in each name means no two writes share a file.
    const QString path = folder + QStringLiteral("/Lumbrix Event ")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ics");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = calendar.toUtf8();
    // A short write or a failed commit gives an empty string; QSaveFile then leaves nothing at the
    // final path.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return path;
}

} // namespace calendar_event
