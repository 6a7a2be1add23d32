/*
 * Checks regex::Pattern, which is built from a pattern string and an optional Option and then
 * asked for found, count, firstMatch and matches over a QString. Positions come back as Ranges of
 * start and length in UTF-16 code units, and each Match holds its whole range and one Range per
 * capture group. An invalid pattern can still be built and finds nothing, a runaway search ends as
 * no match, and one pattern serves several threads at once. The line-restricted calls must give
 * the same results as their whole-text counterparts.
 */
#include "platform/regex.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QList>

#include <gtest/gtest.h>

using regex::Match;
using regex::Option;
using regex::Pattern;
using regex::Range;

namespace {

// Keeps only the whole-match ranges and drops the groups, so a test can compare positions as one
// list.
QList<Range> rangesOf(const Pattern &pattern, const QString &text)
{
    QList<Range> ranges;
    for (const Match &m : pattern.matches(text))
        ranges.append(m.range);
    return ranges;
}

} // namespace

TEST(RegexTest, PositionsAreUtf16CodeUnits)
{
    const Pattern word(QStringLiteral("\\b\\w+\\b"));
    // U+1D11E is two code units; "e" with a combining acute accent is two.
    const QString text = QString::fromUtf8("\U0001D11E ab e\u0301x 9");
    // U+1D11E takes units 0 and 1 and the space takes 2, so "ab" is {3, 2}. "e", its accent and
    // "x" fill 6 to 8 as one word of three units, and "9" sits at 10.
    const QList<Range> expected = {{3, 2}, {6, 3}, {10, 1}};
    EXPECT_EQ(rangesOf(word, text), expected);
}

TEST(RegexTest, ClassesAreUnicodeAware)
{
    struct Row {
        const char *pattern;
        const char *text;
        bool found;
    };
    const Row rows[] = {
        {"^\\d+$", "\u0661\u0662\u0663", true},       // Arabic-Indic digits are digits
        {"^\\d$", "\U0001D7D9", true},                  // a digit outside the basic plane
        {"a\\sb", "a\u00A0b", true},                    // no-break space is white space
        {"a\\sb", "a\u2003b", true},                    // em space
        {"\\bcaf\\b", "caf\u00E9", false},              // no boundary inside a word
        {"\\bcafe\\b", "cafe\u0301", false},            // a combining mark belongs to the word
        {"^[a-z]+$", "ABC", false},
        {"(?i)^[a-z]+$", "ABC", true},
    };
    for (const Row &row : rows) {
        const Pattern pattern(QString::fromUtf8(row.pattern));
        ASSERT_TRUE(pattern.isValid()) << row.pattern;
        EXPECT_EQ(pattern.found(QString::fromUtf8(row.text)), row.found) << row.pattern << " on " << row.text;
    }
}

TEST(RegexTest, CaseInsensitiveOption)
{
    const Pattern pattern(QStringLiteral("straße"), Option::caseInsensitive);
    // Either result for ß against SS passes, so the test holds whether case folding is full or
    // simple.
    EXPECT_TRUE(pattern.found(QStringLiteral("STRASSE")) || pattern.found(QStringLiteral("STRAßE")));
    EXPECT_TRUE(pattern.found(QStringLiteral("Straße")));
    const Pattern strict(QStringLiteral("straße"));
    EXPECT_FALSE(strict.found(QStringLiteral("Straße")));
}

TEST(RegexTest, DollarMatchesBeforeAFinalLineBreakOnly)
{
    const Pattern pattern(QStringLiteral("^ab$"));
    EXPECT_TRUE(pattern.found(QStringLiteral("ab")));
    EXPECT_TRUE(pattern.found(QStringLiteral("ab\n")));
    EXPECT_FALSE(pattern.found(QStringLiteral("ab\ncd")));
    EXPECT_FALSE(pattern.found(QStringLiteral("x\nab")));
}

TEST(RegexTest, GroupsAndCounts)
{
    const Pattern pattern(QStringLiteral("(\\d+)(x)?"));
    const QList<Match> all = pattern.matches(QStringLiteral("12x 3"));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].range, (Range{0, 3}));
    EXPECT_EQ(all[0].groups, (QList<Range>{{0, 2}, {2, 1}}));
    // The second match, "3" at 4, has no "x". Its unmatched group is reported as start -1 and
    // length 0, not left out.
    EXPECT_EQ(all[1].groups, (QList<Range>{{4, 1}, {-1, 0}}));
    EXPECT_EQ(pattern.count(QStringLiteral("1 2 3 4")), 4);
    Match first;
    EXPECT_TRUE(pattern.firstMatch(QStringLiteral("ab 77"), &first));
    EXPECT_EQ(first.range, (Range{3, 2}));
    EXPECT_FALSE(pattern.firstMatch(QString(), &first));
    EXPECT_EQ(pattern.count(QString()), 0);
}

TEST(RegexTest, BadPatternFindsNothing)
{
    const Pattern pattern(QStringLiteral("(unclosed"));
    EXPECT_FALSE(pattern.isValid());
    EXPECT_FALSE(pattern.found(QStringLiteral("(unclosed")));
    EXPECT_TRUE(pattern.matches(QStringLiteral("(unclosed")).isEmpty());
}

TEST(RegexTest, RunawaySearchEndsAsNoMatch)
{
    // Exponential backtracking: without a work limit this would not end.
    const Pattern pattern(QStringLiteral("^(a+)+$"));
    // The text is 64 a's and then a b. (a+)+ can split the a's in exponentially many ways, and
    // each split fails at the b.
    const QString text = QString(64, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_FALSE(pattern.found(text));
    // The pattern stays usable afterwards.
    EXPECT_TRUE(pattern.found(QStringLiteral("aaa")));
}

TEST(RegexTest, PatternsAreSharedAcrossThreads)
{
    // Static, so every worker uses this one object without capturing it. The text holds 200
    // three-digit numbers, 100 to 299, so each thread expects 200 × 50 = 10000.
    static const Pattern pattern(QStringLiteral("\\b\\d{3}\\b"));
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("%1 ab ").arg(100 + i);
    QList<QFuture<qsizetype>> futures;
    for (int t = 0; t < 8; ++t) {
        futures.append(QtConcurrent::run([text] {
            qsizetype total = 0;
            for (int i = 0; i < 50; ++i)
                total += pattern.count(text);
            return total;
        }));
    }
    for (auto &future : futures)
        EXPECT_EQ(future.result(), 200 * 50);
}

TEST(RegexTest, ShortLivedPatternsDoNotDisturbOthers)
{
    const Pattern kept(QStringLiteral("k+"));
    for (int i = 0; i < 100; ++i) {
        // Counts of 1 to 5 come in turn, each found within "ttttt". The kept pattern is queried
        // after each temporary one is built, and its matches "k", "kk" and "k" must stay 3.
        const Pattern temporary(QStringLiteral("t{%1}").arg(i % 5 + 1));
        EXPECT_TRUE(temporary.found(QStringLiteral("ttttt")));
        EXPECT_EQ(kept.count(QStringLiteral("k kk a k")), 3);
    }
}

TEST(RegexTest, LineRestrictedSearchAgreesWithWholeText)
{
    const Pattern email(QStringLiteral("\\b([A-Za-z0-9._%+-]+)@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"));
    // The texts mix \n, \r\n and U+2028 breaks, a surrogate pair before an address, a combining
    // mark, and lines with no '@'. Whatever lines the restricted search picks, its ranges must
    // equal the whole-text ones.
    const QString texts[] = {
        QStringLiteral("a@b.co\nno mail here\r\nx y@z.org, w@v.net\u2028\U0001F600q@r.io"),
        QStringLiteral("nothing at all"),
        QStringLiteral("@\n@@\n"),
        QStringLiteral("end@example.com"),
        QStringLiteral("\n\ncafe\u0301@example.com and \u00E9t\u00E9@x.fr\r"),
    };
    for (const QString &text : texts) {
        EXPECT_EQ(email.matchesInLinesWith(text, u'@'), email.matches(text)) << text.toStdString();
        EXPECT_EQ(email.foundInLinesWith(text, u'@'), email.found(text)) << text.toStdString();
    }
}
