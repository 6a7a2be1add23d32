// One-hour calendar events made from a shot, as iCalendar text, and the
// private folder their files are written to before the calendar opens them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace calendar_event {

// The fixed domain after the at sign of every event's UID.
inline constexpr const char *uidDomain = "lumbrix.local";

// An iCalendar TEXT value (RFC 5545): backslash, semicolon and comma escaped,
// line breaks as "\n"; other control characters dropped. With
// `lineBreaksAsSpaces` line breaks become spaces instead.
QString escapeText(const QString &text, bool lineBreaksAsSpaces = false);

// "yyyyMMdd'T'HHmmss'Z'" in UTC.
QString utcStamp(const QDateTime &dateTime);

// The whole calendar, LF line ends, no line end after the last line. An empty
// title gives the summary "Screenshot reminder".
QString text(const QString &title, const QString &fileName, const QDateTime &start,
             const QDateTime &stamp, const QUuid &uid);

// The folder the event files go to: "lumbrix/events" under the user's cache
// folder, mode 0700, created when missing. Empty when it cannot be made
// private (not a real folder of this user).
QString privateFolder();

// Writes `calendar` atomically as "Lumbrix Event <UUID>.ics" (mode 0600) into
// the private folder; the path, or empty when writing failed.
QString write(const QString &calendar);

} // namespace calendar_event
