/*
 * Checks two things within this process: how roleOf picks the role from the arguments and the
 * identifier, and how scan_report::lines formats the scan's summary and shot list for a given
 * locale. The report test builds its shots in memory and passes a fixed English locale. Only the
 * time zone comes from the system, and the expected times are built in that same zone.
 */
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "app/role.h"
#include "app/scan_report.h"
#include "core/app_identity.h"

namespace {

TEST(Role, ScanWinsThenTheIdentityDecides)
{
    const QString base = app_identity::fallbackIdentifier();
    const QString companion = base + QStringLiteral(".menubar");
    // --scan wins over every identifier. Otherwise the companion identifier gives companion, or
    // companionWindow with --capture-menu-window, and the base identifier or a missing one gives
    // mainApplication. The last case shows that --scanner is not taken as --scan.
    struct Case {
        QStringList arguments;
        std::optional<QString> identifier;
        Role expected;
    } cases[] = {
        {{"lumbrix", "--scan"}, base, Role::headlessScan},
        {{"lumbrix-menubar", "--capture-menu-window", "--scan"}, companion, Role::headlessScan},
        {{"lumbrix"}, std::nullopt, Role::mainApplication},
        {{"lumbrix"}, base, Role::mainApplication},
        {{"lumbrix", "--capture-menu-window"}, base, Role::mainApplication},
        {{"lumbrix", "--verbose"}, base, Role::mainApplication},
        {{"lumbrix-menubar"}, companion, Role::companion},
        {{"lumbrix-menubar", "--capture-menu-window"}, companion, Role::companionWindow},
        {{"lumbrix", "--scanner"}, base, Role::mainApplication},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roleOf(c.arguments, c.identifier), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(ScanReport, EmptyLibrary)
{
    // The numbers after the shots are the Inbox, hashed and sensitive counts, in that order.
    EXPECT_EQ(scan_report::lines({}, 0, 0, 0),
              QStringList({QStringLiteral("0 shots indexed, 0 waiting in the Inbox"), QStringLiteral("hashed 0, 0 look sensitive")}));
}

TEST(ScanReport, ShotLinesListTwentyNewestWithSafeNames)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QList<Shot> shots;
    for (int i = 0; i < 25; ++i) {
        Shot shot;
        shot.id = i + 1;
        shot.name = QStringLiteral("s%1.png").arg(i);
        // Shot i is i minutes older than 10:31 local time, so the list runs newest first from s0.
        shot.date = timeStampOf(QDateTime(QDate(2026, 12, 14), QTime(10, 31), QTimeZone::systemTimeZone())) - i * 60;
        // 1 500 012 bytes prints as 1.5 MB.
        shot.bytes = 1500000 + 12;
        shots << shot;
    }
    shots[0].appName = QStringLiteral("Firefox");
    shots[1].name = QStringLiteral("evil\n  Dec 1, 2026\x1b]0;title\a.png");
    const QStringList lines = scan_report::lines(shots, 7, 3, 2, en);
    // Two summary lines plus twenty shot lines, s0 to s19, with s19 at index 21; s20 to s24 are
    // left out.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], QStringLiteral("25 shots indexed, 7 waiting in the Inbox"));
    EXPECT_EQ(lines[1], QStringLiteral("hashed 3, 2 look sensitive"));
    EXPECT_EQ(lines[2], QStringLiteral("  Dec 14, 2026, 10:31\u202fAM  s0.png  1.5 MB  [Firefox]"));
    EXPECT_EQ(lines[3], QStringLiteral("  Dec 14, 2026, 10:30\u202fAM  evil\ufffd  Dec 1, 2026\ufffd]0;title\ufffd.png  1.5 MB"));
    EXPECT_TRUE(lines[21].contains(QStringLiteral("  s19.png  ")));
    // A line without an app name ends after the size, with no trailing space.
    for (const QString &line : lines)
        EXPECT_FALSE(line.endsWith(QLatin1Char(' ')));
}

} // namespace
