/*
 * Checks filing_name. build() names a filed shot as group, title and date joined by spaced em
 * dashes, keeping the source extension. cleanTitle() makes a title safe and short. Titles are
 * capped at 44 graphemes, groups are not, and the whole name is held to the byte limit minus room
 * for a counter.
 */
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include "store/filing_name.h"

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

// The original name and date are fixed, so each test varies only the title, the group and the
// source path the extension comes from.
QString build(const QString &title, const QString &group = {}, const QString &path = QStringLiteral("/in/Screenshot.png"))
{
    return filing_name::build(QStringLiteral("Screenshot.png"), path, QStringLiteral("2025-03-14"), title, group);
}

TEST(FilingName, JoinsGroupTitleAndDate)
{
    EXPECT_EQ(build(QStringLiteral("Pricing plans"), QStringLiteral("Safari")),
              QStringLiteral("Safari") + kDash + QStringLiteral("Pricing plans") + kDash + QStringLiteral("2025-03-14.png"));
    EXPECT_EQ(build(QStringLiteral("Pricing plans")), QStringLiteral("Pricing plans") + kDash + QStringLiteral("2025-03-14.png"));
    EXPECT_EQ(build({}, QStringLiteral("Safari")), QStringLiteral("Safari") + kDash + QStringLiteral("2025-03-14.png"));
    // With neither a title nor a group, the original file name is kept unchanged.
    EXPECT_EQ(build({}), QStringLiteral("Screenshot.png"));
}

TEST(FilingName, KeepsTheExtensionAndItsCaseOrUsesPng)
{
    EXPECT_EQ(build(QStringLiteral("T"), {}, QStringLiteral("/in/a.JPG")), QStringLiteral("T") + kDash + QStringLiteral("2025-03-14.JPG"));
    // The extension's case is kept; a path without one gets .png.
    EXPECT_EQ(build(QStringLiteral("T"), {}, QStringLiteral("/in/noext")), QStringLiteral("T") + kDash + QStringLiteral("2025-03-14.png"));
}

struct TitleCase {
    const char *name;
    QString title;
    QString expected;
};

class FilingTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FilingTitle, IsCleaned)
{
    EXPECT_EQ(filing_name::cleanTitle(GetParam().title), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilingTitle,
    ::testing::Values(
        TitleCase{"refused characters become spaces", QStringLiteral("a/b:c"), QStringLiteral("a b c")},
        TitleCase{"only refused characters", QStringLiteral("/\\:*?\"<>|"), QString()},
        TitleCase{"trimmed", QStringLiteral("  \tHello\u00a0 "), QStringLiteral("Hello")},
        TitleCase{"44 characters stay", QString(44, QLatin1Char('x')), QString(44, QLatin1Char('x'))},
        TitleCase{"45 are cut to 44 and lose trailing spaces", QString(43, QLatin1Char('x')) + QStringLiteral(" yz"),
                  QString(43, QLatin1Char('x'))},
        TitleCase{"graphemes count, not code units", QString(44, QChar(0x00e9)).normalized(QString::NormalizationForm_D),
                  QString(44, QChar(0x00e9)).normalized(QString::NormalizationForm_D)},
        TitleCase{"control characters dropped", QStringLiteral("a\x1b[31mb\u0085c\td"), QStringLiteral("a[31mbcd")},
        TitleCase{"no hidden file", QStringLiteral("..hidden"), QStringLiteral("hidden")},
        TitleCase{"no parent folder", QStringLiteral("../../etc"), QStringLiteral("etc")},
        TitleCase{"dots after a replaced slash", QStringLiteral("/.x"), QStringLiteral("x")}),
    [](const auto &info) { return QString::fromLatin1(info.param.name).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString(); });

TEST(FilingName, GroupTitleIsCleanedButNotCut)
{
    // The slash becomes a space as in titles, but all 50 trailing letters stay, since the
    // 44-grapheme cap is for titles only.
    const QString group = QStringLiteral("AC/DC ") + QString(50, QLatin1Char('g'));
    EXPECT_EQ(build({}, group), QStringLiteral("AC DC ") + QString(50, QLatin1Char('g')) + kDash + QStringLiteral("2025-03-14.png"));
}

TEST(FilingName, StaysWithinTheFileSystemLimitWithRoomForACounter)
{
    // 44 graphemes of many bytes each: a base letter with a pile of accents.
    const QString heavy = QStringLiteral("a") + QString(20, QChar(0x0301));
    QString title;
    for (int i = 0; i < 44; ++i)
        title += heavy;
    const QString name = build(title, QStringLiteral("Safari"));
    EXPECT_LE(name.toUtf8().size(), filing_name::maxNameBytes - filing_name::counterBytes);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Safari") + kDash + heavy));
    EXPECT_TRUE(name.endsWith(kDash + QStringLiteral("2025-03-14.png")));
    // Cut at a grapheme boundary: no lone accent before the separator.
    const QString titlePart = name.section(kDash, 1, 1);
    // A title length that is a whole multiple of 21 code units proves the cut fell between
    // graphemes.
    EXPECT_EQ(titlePart.size() % heavy.size(), 0);

    // 300 CJK characters are 900 UTF-8 bytes: the group escapes the grapheme cap, but the byte
    // limit still cuts it, and the date survives.
    const QString hugeGroup(300, QChar(0x4e2d));
    const QString groupOnly = build({}, hugeGroup);
    EXPECT_LE(groupOnly.toUtf8().size(), filing_name::maxNameBytes - filing_name::counterBytes);
    EXPECT_TRUE(groupOnly.endsWith(QStringLiteral("2025-03-14.png")));
}

} // namespace
