// The classifiers skip pattern searches that quick tests show cannot match.
// Here the full searches, written out plainly, are run on many random texts
// built from pieces that sit on those tests' edges, and must agree.
#include "core/sensitive.h"
#include "core/smart_collection.h"
#include "core/text_match.h"
#include "platform/regex.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <algorithm>
#include <random>

namespace {

QString randomText(std::mt19937 &random)
{
    static const char *const pieces[] = {
        "$", "$ 4", "$4.50", "\u20AC3,20", "\u00A3", "\u20B9 7", "usd 5", "EUR12", "gbp", "inr 3.5", "12.99", "3,50",
        "1.5", "total", "sub total", "Subtotal", "grand total", "total shots", "amount due", "tax", "VAT", "gst",
        "receipt", "invoice", "tax invoice", "visa", "cash", "paid with", "order #", "order no.", "transaction id",
        "sold by", "thank you for shopping", "ship to", "01/02/2024", "2024-1-31", "12.5.24",
        "password", "PASS", "pa\u017Fsword", "passphrase", "secret", "api_key", "API KEY", "token", "to\u212Aen",
        ":", "=", " = ", "hunter22", "s3cr3t!!", "bearer", "BEARER", "Bearer ", "abcdefghijklmnopq",
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl", "AKIAIOSFODNN7EXAMPLE", "ghp_", "sk-",
        // Pieces of keys and tokens as a wrapped line leaves them.
        "eyJhbGciOiJIUzI1NiJ9.", "Rt8QwL2mZ9xK4vB7nJ3p", "s", "k-", "thanks",
        // And as text recognition splits them, quoted keys and wrapped values' tails.
        "sk -proj -", "xoxb- 1234", "_ ab", "eyJhbGciOiJIUzI1NiI sInR5cCI6", "MjM0In0 . Sf", "\"password\"", "\u201D",
        "'", "\",", "Rt8Q+wL2/mZ9==", "7Dg@Eh|Q3",
        "abcdefghijklmnopqrstuv", "xoxb-123456789", "4242 4242 4242 4242", "4242-4242-4242-4242", "4111111111111111",
        "123456789012", "\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662\u0664\u0662",
        "\U0001D7D2\U0001D7D0", "@", "a@b.co", "x.y+z@example.org", "@example.com", "ann@", "-", "ABC-123", "ab-1",
        "abcdefghi-12", "\u017F\u017F-12", "issue", "status", "priority", "assignee", " ", "  ", "\t",
        "e\u0301", "\U0001F600", "word", "Word", "x", "9", "0", ".", ",", "#", "total $12.00", "tax 1,20",
    };
    static const char *const breaks[] = {"\n", "\r\n", "\u2028", "\u0085", "\n\n", "\r"};
    QString text;
    const int lines = std::uniform_int_distribution<int>(0, 10)(random);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> pickBreak(0, int(std::size(breaks)) - 1);
    for (int l = 0; l < lines; ++l) {
        const int n = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < n; ++i)
            text += QString::fromUtf8(pieces[pick(random)]) + (i % 2 ? QStringLiteral(" ") : QString());
        text += QString::fromUtf8(breaks[pickBreak(random)]);
    }
    return text;
}

bool luhn(QStringView candidate)
{
    QList<int> digits;
    for (const char32_t c : candidate.toUcs4()) {
        if (QChar::digitValue(c) >= 0)
            digits.append(QChar::digitValue(c));
    }
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i];
        if (i % 2 == 1)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

bool isTokenCharacter(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-' || c == u'.';
}

enum GapKind { lineBreak = 1, splitAtMark = 2, tokenPiece = 4 };

struct PlainGap {
    qsizetype start;
    qsizetype end;
    GapKind kind;
};

// Where text recognition or a wrapped line put a blank inside what the
// picture shows as one run of token characters: a line break between two of
// them; one space with a hyphen or underscore on one side that has a letter
// or digit on its other; one space inside a run with a piece that begins as a
// web token, unless a plain word of three letters or more follows.
QList<PlainGap> plainGaps(const QString &text)
{
    static const regex::Pattern lineBreakAt(QStringLiteral("(?<=[A-Za-z0-9_.\\-])\\r?\\n(?=[A-Za-z0-9_.\\-])"));
    static const regex::Pattern splitAt(
        QStringLiteral("(?<=[A-Za-z0-9_.\\-]) (?=[-_][A-Za-z0-9])|(?<=[A-Za-z0-9][-_]) (?=[A-Za-z0-9_.\\-])"));
    static const regex::Pattern pieceAt(QStringLiteral("(?<=[A-Za-z0-9_.\\-]) (?=[A-Za-z0-9_.\\-])"));
    static const regex::Pattern proseWord(QStringLiteral("^(?:[A-Z][a-z]{2,}|[a-z]{3,})(?![A-Za-z0-9])"));
    QList<PlainGap> gaps;
    for (const regex::Match &m : lineBreakAt.matches(text))
        gaps.append(PlainGap{m.range.start, m.range.end(), lineBreak});
    for (const regex::Match &m : splitAt.matches(text))
        gaps.append(PlainGap{m.range.start, m.range.end(), splitAtMark});
    std::sort(gaps.begin(), gaps.end(), [](const PlainGap &a, const PlainGap &b) { return a.start < b.start; });
    // Whether the run that ends before `at`, over the gaps before it, has a
    // piece that begins as a web token.
    const auto inWebToken = [&](qsizetype at) {
        qsizetype i = at;
        for (;;) {
            while (i > 0 && isTokenCharacter(text[i - 1]))
                --i;
            if (text.mid(i, 3) == QLatin1String("eyJ"))
                return true;
            const auto gap = std::find_if(gaps.cbegin(), gaps.cend(), [&](const PlainGap &g) { return g.end == i; });
            if (gap == gaps.cend())
                return false;
            i = gap->start;
        }
    };
    for (const regex::Match &m : pieceAt.matches(text)) {
        const qsizetype at = m.range.start;
        if (std::any_of(gaps.cbegin(), gaps.cend(), [&](const PlainGap &g) { return g.start == at; }))
            continue;
        if (inWebToken(at) && !proseWord.found(QStringView(text).mid(at + 1))) {
            gaps.append(PlainGap{at, at + 1, tokenPiece});
            std::sort(gaps.begin(), gaps.end(), [](const PlainGap &a, const PlainGap &b) { return a.start < b.start; });
        }
    }
    return gaps;
}

// The matches of a row that reads over gaps of `kinds` which run over one: in
// the text with such gaps taken out, searched as a whole and from the start
// of every piece after a gap (as if the gap bounded it there), those first;
// a plain word after a last line break left out where the match ends there
// too.
QList<regex::Range> plainMatchesOverGaps(const regex::Pattern &pattern, const QString &text,
                                         const QList<PlainGap> &gaps, unsigned kinds)
{
    QString joined;
    QList<qsizetype> from;
    QList<std::pair<qsizetype, GapKind>> cuts;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        while (next < gaps.size() && gaps[next].start < i)
            ++next;
        if (next < gaps.size() && gaps[next].start == i && (gaps[next].kind & kinds)) {
            cuts.append({joined.size(), gaps[next].kind});
            i = gaps[next].end - 1;
            continue;
        }
        joined.append(text[i]);
        from.append(i);
    }
    const auto cutsIn = [&](const regex::Range &r) {
        QList<std::pair<qsizetype, GapKind>> inside;
        for (const auto &cut : cuts) {
            if (cut.first > r.start && cut.first < r.end())
                inside.append(cut);
        }
        return inside;
    };
    QList<regex::Range> candidates;
    for (const auto &[cut, kind] : cuts) {
        qsizetype end = cut;
        while (end < joined.size() && isTokenCharacter(joined[end]))
            ++end;
        regex::Match m;
        if (pattern.firstMatch(QStringView(joined).mid(cut, end - cut), &m) && m.range.start == 0)
            candidates.append(regex::Range{cut, m.range.length});
    }
    for (const regex::Match &m : pattern.matches(joined)) {
        if (std::none_of(candidates.cbegin(), candidates.cend(), [&](const regex::Range &r) { return r.overlaps(m.range); }))
            candidates.append(m.range);
    }
    static const regex::Pattern plainWord(QStringLiteral("^[A-Z]?[a-z]+$"));
    QList<regex::Range> found;
    for (regex::Range r : candidates) {
        const auto inside = cutsIn(r);
        if (inside.isEmpty())
            continue;
        const qsizetype last = inside.last().first;
        regex::Match whole;
        if (inside.last().second == lineBreak && plainWord.found(QStringView(joined).mid(last, r.end() - last))
            && pattern.firstMatch(QStringView(joined).mid(r.start, last - r.start), &whole)
            && whole.range == regex::Range{0, last - r.start})
            r.length = last - r.start;
        if (!cutsIn(r).isEmpty())
            found.append(regex::Range{from[r.start], from[r.end() - 1] + 1 - from[r.start]});
    }
    return found;
}

// A secret's range with the lines that go on with its value: after a value
// that reached the end of its line, a line of value characters from its start
// (an "@" or "|" inside), ended perhaps by padding, a quote and a comma, which
// end the value; not after a line under two thirds of the one before it.
regex::Range plainContinued(const QString &text, regex::Range range)
{
    static const regex::Pattern goesOn(QStringLiteral(
        "^[A-Za-z0-9_.+/\\-](?:[A-Za-z0-9_.+/@|\\-]*[A-Za-z0-9_.+/\\-])?(={0,2}[\"']?[,;]?)$"));
    const QStringList lines = text.split(u'\n');
    const auto rightTrimmed = [](QString line) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        return line;
    };
    // The line that holds the range's last character and where it begins.
    qsizetype index = 0;
    qsizetype begins = 0;
    while (range.end() - 1 > begins + lines[index].size()) {
        begins += lines[index].size() + 1;
        ++index;
    }
    qsizetype length = rightTrimmed(lines[index]).size();
    qsizetype before = range.start < begins ? rightTrimmed(lines[index - 1]).size() : -1;
    while (index + 1 < lines.size()) {
        if (!QStringView(lines[index]).mid(range.end() - begins).trimmed().isEmpty())
            break;
        if (before >= 0 && 3 * length < 2 * before)
            break;
        const QString next = rightTrimmed(lines[index + 1]);
        regex::Match m;
        if (!goesOn.firstMatch(next, &m))
            break;
        begins += lines[index].size() + 1;
        ++index;
        range.length = begins + next.size() - range.start;
        before = length;
        length = next.size();
        if (m.groups.value(0).length > 0)
            break;
    }
    return range;
}

QStringList plainSensitiveMatches(const QString &text)
{
    static const struct {
        const char *pattern;
        bool card;
        bool secret;
        unsigned gaps;
    } rows[] = {
        {"\\b(?:AKIA[0-9A-Z]{16}|sk-[A-Za-z0-9]{20,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[abprs]-[A-Za-z0-9-]{10,})\\b", false,
         true, lineBreak | splitAtMark},
        {"\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{4,}\\b", false, true,
         lineBreak | splitAtMark | tokenPiece},
        {"(?i)\\bbearer\\s+[A-Za-z0-9._\\-]{16,}", false, true, splitAtMark},
        {"(?i)(?:\\b|(?<=_))(?:pass(?:word|phrase)?|secret|api[ _-]?key|token)(?:_\\w*)?\\b[\"'\u2018\u2019\u201C\u201D]?"
         "\\s*[:=]\\s*\\S{6,}",
         false, true, splitAtMark},
        {"\\b(?:\\d[ -]?){13,19}\\b", true, false, 0},
        {"\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b", false, false, 0},
    };
    const QList<PlainGap> gaps = plainGaps(text);
    QList<regex::Range> accepted;
    QStringList found;
    for (const auto &row : rows) {
        const regex::Pattern pattern(QString::fromUtf8(row.pattern));
        QList<regex::Range> ranges =
            row.gaps ? plainMatchesOverGaps(pattern, text, gaps, row.gaps) : QList<regex::Range>();
        for (const regex::Match &m : pattern.matches(text)) {
            if (std::none_of(ranges.cbegin(), ranges.cend(), [&](const regex::Range &r) { return r.overlaps(m.range); }))
                ranges.append(m.range);
        }
        std::sort(ranges.begin(), ranges.end(), [](const regex::Range &a, const regex::Range &b) { return a.start < b.start; });
        for (const regex::Range &range : ranges) {
            const QStringView candidate = QStringView(text).mid(range.start, range.length);
            if (row.card && !luhn(candidate))
                continue;
            bool overlaps = false;
            for (const regex::Range &r : accepted)
                overlaps = overlaps || r.overlaps(range);
            if (overlaps)
                continue;
            accepted.append(range);
            const regex::Range shown = row.secret ? plainContinued(text, range) : range;
            found.append(text.mid(shown.start, shown.length));
        }
    }
    return found;
}

bool plainReceipt(const Shot &shot)
{
    const QString text = shot.ocr.toLower();
    if (!shot.ocrDone || text.isEmpty())
        return false;
    auto p = [](const char *pattern) { return std::make_unique<regex::Pattern>(QString::fromUtf8(pattern)); };
    static const auto money = p("[$€£₹]\\s?\\d[\\d,.]*|\\b(usd|eur|gbp|inr)\\s?\\d[\\d,.]*|\\b\\d+[.,]\\d{2}\\b");
    static const auto subtotal = p("\\bsub\\s?total\\b");
    static const auto total = p("\\b(total|amount due|balance due|grand total)\\b");
    static const auto shotCount = p("\\b(total shots|shots total|total screenshots)\\b");
    static const auto tax = p("\\b(tax|vat|gst)\\b");
    int n = 0;
    bool s = false, t = false, x = false;
    for (const QString &line : shot_text::splitLines(text)) {
        const bool m = money->found(line);
        n += m ? 1 : 0;
        s = s || (subtotal->found(line) && m);
        t = t || (total->found(line) && !shotCount->found(line) && m);
        x = x || (tax->found(line) && m);
    }
    static const auto receiptWord = p("\\b(receipt|invoice|tax invoice)\\b");
    static const auto date = p("\\b\\d{1,2}[/.-]\\d{1,2}[/.-]\\d{2,4}\\b|\\b\\d{4}[/.-]\\d{1,2}[/.-]\\d{1,2}\\b");
    static const auto payment = p("\\b(visa|mastercard|amex|payment method|paid with|card ending|cash|change due)\\b");
    static const auto order = p("\\b(order|invoice|transaction)\\s*(number|no\\.?|#|id)\\b");
    static const auto merchant =
        p("\\b(merchant|sold by|store #|thank you for (shopping|your purchase)|bill to|ship to)\\b");
    const bool r = receiptWord->found(text), d = date->found(text), pay = payment->found(text);
    const bool o = order->found(text), mer = merchant->found(text);
    const int score = 2 * r + 2 * s + 2 * t + x + d + 2 * pay + o + mer + (n >= 3 ? 2 : 0);
    const bool gate = (s && t && n >= 2) || (r && n >= ((pay || o) ? 2 : 3));
    return gate && score >= 5; // no shot here shows this program's window
}

bool plainTicket(const Shot &shot)
{
    const QString text = shot.ocr.toLower();
    if (!shot.ocrDone || text.isEmpty())
        return false;
    const regex::Pattern key(QStringLiteral("\\b[A-Z]{2,8}-\\d{1,7}\\b"), regex::Option::caseInsensitive);
    int tokens = 0;
    for (const char *token : {"issue", "assignee", "priority", "status"})
        tokens += text.contains(QLatin1String(token)) ? 1 : 0;
    return key.found(text) || tokens > 2;
}

} // namespace

TEST(ClassifierShortcutsTest, AgreeWithThePlainSearches)
{
    std::mt19937 random(7);
    int receipts = 0, tickets = 0, findings = 0, wrapped = 0;
    for (int i = 0; i < 4000; ++i) {
        Shot shot;
        shot.ocr = randomText(random);
        shot.ocrDone = true;
        ASSERT_EQ(sensitive::matches(shot.ocr), plainSensitiveMatches(shot.ocr)) << shot.ocr.toStdString();
        ASSERT_EQ(receipt_classifier::matches(shot), plainReceipt(shot)) << shot.ocr.toStdString();
        ASSERT_EQ(SmartCollection(SmartCollection::tickets).matches(shot), plainTicket(shot)) << shot.ocr.toStdString();
        ASSERT_EQ(text_match::lowered(shot.ocr), shot.ocr.toLower()) << shot.ocr.toStdString();
        receipts += plainReceipt(shot) ? 1 : 0;
        tickets += plainTicket(shot) ? 1 : 0;
        for (const QString &match : plainSensitiveMatches(shot.ocr)) {
            ++findings;
            wrapped += match.contains(QLatin1Char('\n')) ? 1 : 0;
        }
    }
    // The pieces must reach both sides of every quick test.
    EXPECT_GT(receipts, 50);
    EXPECT_GT(tickets, 100);
    EXPECT_GT(findings, 1000);
    EXPECT_GT(wrapped, 20);
}

TEST(ClassifierShortcutsTest, LongTextsAgreeWithThePlainSearches)
{
    // A long text gets a map of the byte pairs and runs that occur in it,
    // which rules keywords out without a search.
    std::mt19937 random(11);
    static const char *const absent[] = {"zq", "qz!", "xyzw", "total shotz", "\u20AC\u20AC", "receipt\u00A0", "{{"};
    int receipts = 0;
    for (int i = 0; i < 300; ++i) {
        Shot shot;
        while (shot.ocr.size() < 400 + 4 * i)
            shot.ocr += randomText(random);
        shot.ocrDone = true;
        ASSERT_EQ(receipt_classifier::matches(shot), plainReceipt(shot)) << shot.ocr.toStdString();
        ASSERT_EQ(SmartCollection(SmartCollection::tickets).matches(shot), plainTicket(shot)) << shot.ocr.toStdString();
        ASSERT_EQ(sensitive::matches(shot.ocr), plainSensitiveMatches(shot.ocr)) << shot.ocr.toStdString();
        receipts += plainReceipt(shot) ? 1 : 0;

        const QByteArray utf8 = shot.ocr.toUtf8();
        const text_match::Haystack haystack(shot.ocr);
        std::vector<std::string> needles(std::begin(absent), std::end(absent));
        // Slices of the text itself, from single bytes up, the ends included.
        std::uniform_int_distribution<qsizetype> start(0, utf8.size() - 1);
        for (int k = 0; k < 40; ++k) {
            const qsizetype from = k == 0 ? 0 : k == 1 ? utf8.size() - 8 : start(random);
            needles.push_back(utf8.mid(from, 1 + k % 9).toStdString());
            needles.push_back(needles.back() + "~");
        }
        for (const std::string &needle : needles)
            ASSERT_EQ(haystack.contains(needle), utf8.contains(QByteArrayView(needle.data(), qsizetype(needle.size()))))
                << needle << " in " << shot.ocr.toStdString();
    }
    EXPECT_GT(receipts, 20);
}
