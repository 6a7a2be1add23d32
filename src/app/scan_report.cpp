/*
 * Builds the text of the headless scan report: two summary lines, then one line for each of at
 * most listedShots shots in the order given, with names made printable for the console and dates
 * and sizes formatted for the locale.
 */
#include "app/scan_report.h"

#include "core/byte_count.h"
#include "platform/date_formatter.h"
#include "store/console_text.h"

namespace scan_report {
QString summaryLine(qsizetype shots, qsizetype waitingInInbox)
{
    return QStringLiteral("%1 shots indexed, %2 waiting in the Inbox").arg(shots).arg(waitingInInbox);
}

QString hashedLine(int hashed, int sensitive)
{
    return QStringLiteral("hashed %1, %2 look sensitive").arg(hashed).arg(sensitive);
}

QString shotLine(const Shot &shot, const QLocale &locale)
{
    const QString date = date_formatter::format(dateTimeOf(shot.date), date_formatter::Style::medium,
                                                date_formatter::Style::shortStyle, locale);
    QString line = QStringLiteral("  ") + date + QStringLiteral("  ") + console_text::printable(shot.name)
        + QStringLiteral("  ") + byte_count::fileStyle(shot.bytes);
    if (!shot.appName.isEmpty())
        line += QStringLiteral("  [") + console_text::printable(shot.appName) + QLatin1Char(']');
    return line;
}

QStringList lines(const QList<Shot> &shots, qsizetype waitingInInbox, int hashed, int sensitive, const QLocale &locale)
{
    QStringList result{summaryLine(shots.size(), waitingInInbox), hashedLine(hashed, sensitive)};
    // For example, 35 shots give 2 + 20 = 22 lines, and an empty list gives only the two summary
    // lines.
    for (qsizetype i = 0; i < shots.size() && i < listedShots; ++i)
        result << shotLine(shots.at(i), locale);
    return result;
}

} // namespace scan_report
