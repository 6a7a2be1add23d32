// The lines the headless scan prints: the summary of the library and its
// twenty newest shots, in the user's locale.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/shot.h"

namespace scan_report {

inline constexpr int listedShots = 20;

QString summaryLine(qsizetype shots, qsizetype waitingInInbox);
QString hashedLine(int hashed, int sensitive);
// Two blanks, the date, the name, the size and "[application]" when known.
QString shotLine(const Shot &shot, const QLocale &locale = QLocale());

// Everything printed after the hash pass, for `shots` newest first.
QStringList lines(const QList<Shot> &shots, qsizetype waitingInInbox, int hashed, int sensitive,
                  const QLocale &locale = QLocale());

} // namespace scan_report
