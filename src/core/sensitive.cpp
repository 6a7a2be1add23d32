#include "core/sensitive.h"

#include "core/text_match.h"
#include "platform/regex.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sensitive {
namespace {

using Words = std::string_view[];

// The text once more in the forms the quick tests below need.
struct Prepared {
    explicit Prepared(const QString &text)
        : text(text)
        , nonAscii(text_match::hasNonAscii(text))
        , exact(text)
        , lower(nonAscii ? QString() : text_match::lowered(text))
    {
    }

    const QString &text;
    bool nonAscii;
    text_match::Haystack exact;
    // For the case-insensitive rows; only ASCII text gets it, since outside
    // ASCII case folding may equate more than the plain letters and such text
    // always gets the full search.
    text_match::Haystack lower;
};

// A necessary condition for a row's pattern to match, far cheaper than the
// search itself; most texts hold no secret at all.
using Precheck = bool (*)(const Prepared &text);

// Thirteen ASCII digits, each followed by at most one space or hyphen; text
// outside ASCII may hold digits of other scripts and always gets the search.
bool mayHoldCardNumber(const Prepared &prepared)
{
    if (prepared.nonAscii)
        return true;
    int run = 0;
    bool afterSeparator = false;
    for (const QChar c : prepared.text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            if (++run >= 13)
                return true;
            afterSeparator = false;
        } else if ((u == u' ' || u == u'-') && run > 0 && !afterSeparator) {
            afterSeparator = true;
        } else {
            run = 0;
            afterSeparator = false;
        }
    }
    return false;
}

struct Row {
    QString kind;
    std::unique_ptr<regex::Pattern> pattern;
    Precheck mayMatch;
    bool isCard = false;
    // Set when no match can span a line and every match holds this character.
    QChar lineAnchor;
    // For a row that also finds its matches wrapped over lines: the texts of
    // which every match holds one, to tell whether a break cut one of them.
    std::vector<std::string_view> wrapNeedles;
};

struct Finding {
    QString kind;
    QString text;
};

// Tried in this order: an earlier row wins a stretch of text over a later one,
// so a token is not also reported as the password it is assigned to.
const std::vector<Row> &table()
{
    static const std::vector<Row> rows = [] {
        const struct {
            const char *kind;
            const char *pattern;
            Precheck mayMatch;
            std::vector<std::string_view> wrapNeedles;
        } sources[] = {
            // Cloud access key ids, hosted-API secret keys, code-hosting access
            // tokens and chat-workspace tokens.
            {"API key",
             "\\b(?:AKIA[0-9A-Z]{16}|sk-[A-Za-z0-9]{20,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[abprs]-[A-Za-z0-9-]{10,})\\b",
             [](const Prepared &t) {
                 return t.exact.containsAny(Words{"AKIA", "sk-", "xox"})
                     || (t.exact.contains("gh") && t.exact.contains("_"));
             },
             {"AKIA", "sk-", "xox", "gh"}},
            {"Token", "\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{4,}\\b",
             [](const Prepared &t) { return t.exact.contains("eyJ"); }, {"eyJ"}},
            // Searched within lines only: a line wrapped after "bearer" or
            // after a password's first characters goes on in prose as often
            // as in the rest of the secret.
            {"Token", "(?i)\\bbearer\\s+[A-Za-z0-9._\\-]{16,}",
             [](const Prepared &t) { return t.nonAscii || t.lower.contains("bearer"); },
             {}},
            // A key word counts at either end of a name joined by "_" too, as
            // in DB_PASSWORD, SECRET_KEY or AWS_SECRET_ACCESS_KEY, where \b
            // falls nowhere: "_" is a word character to it.
            {"Password",
             "(?i)(?:\\b|(?<=_))(?:pass(?:word|phrase)?|secret|api[ _-]?key|token)(?:_\\w*)?\\b\\s*[:=]\\s*\\S{6,}",
             [](const Prepared &t) {
                 return (t.exact.contains(":") || t.exact.contains("="))
                     && (t.nonAscii || t.lower.containsAny(Words{"pass", "secret", "api", "token"}));
             },
             {}},
            {"Card", "\\b(?:\\d[ -]?){13,19}\\b", mayHoldCardNumber, {}},
            {"Email", "\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b",
             [](const Prepared &t) { return t.exact.contains("@"); }, {}},
        };
        std::vector<Row> built;
        for (const auto &source : sources) {
            auto pattern = std::make_unique<regex::Pattern>(QString::fromLatin1(source.pattern));
            if (!pattern->isValid())
                continue;
            const QString kind = QString::fromLatin1(source.kind);
            const bool isEmail = kind == QLatin1String("Email");
            built.push_back(Row{kind, std::move(pattern), source.mayMatch, kind == QLatin1String("Card"),
                                isEmail ? QChar(u'@') : QChar(), source.wrapNeedles});
        }
        return built;
    }();
    return rows;
}

// The Luhn check over the digits of a candidate; separators are skipped.
bool isCard(QStringView candidate)
{
    std::vector<int> digits;
    for (const char32_t c : candidate.toUcs4()) {
        const int value = QChar::digitValue(c);
        if (value >= 0)
            digits.push_back(value);
    }
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
        int value = *d;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'
        || u == u'.';
}

// The text with every line break that falls inside a run of token characters
// (letters, digits, "_", "-" and the dots of a web token) taken out: a key or
// token that a chat bubble or a narrow window wrapped over lines reads whole.
class Unwrapped {
public:
    explicit Unwrapped(const QString &text) : m_original(text)
    {
        qsizetype removed = 0;
        for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1)) {
            const qsizetype breakStart = i > 0 && text[i - 1] == u'\r' ? i - 1 : i;
            if (breakStart == 0 || i + 1 >= text.size() || !isTokenCharacter(text[breakStart - 1])
                || !isTokenCharacter(text[i + 1]))
                continue;
            m_breaks.append(Break{breakStart - removed, breakStart, i + 1});
            removed += i + 1 - breakStart;
        }
    }

    bool isEmpty() const { return m_breaks.isEmpty(); }

    // Where the lines after the breaks taken out begin in the unwrapped text.
    QList<qsizetype> lineStarts() const
    {
        QList<qsizetype> starts;
        for (const Break &cut : m_breaks)
            starts.append(cut.at);
        return starts;
    }

    // Made on first use: most texts hold nothing a wrapped match could start with.
    const QString &text() const
    {
        if (m_text.isEmpty() && !m_breaks.isEmpty()) {
            m_text.reserve(m_original.size());
            qsizetype from = 0;
            for (const Break &cut : m_breaks) {
                m_text.append(QStringView(m_original).mid(from, cut.originalStart - from));
                from = cut.originalEnd;
            }
            m_text.append(QStringView(m_original).mid(from));
        }
        return m_text;
    }

    // Whether one of `needles` runs over a break taken out, so that only the
    // unwrapped text holds it.
    bool cutsAny(const std::vector<std::string_view> &needles) const
    {
        const QStringView original(m_original);
        for (const Break &cut : m_breaks) {
            const QStringView before = original.left(cut.originalStart);
            const QStringView after = original.mid(cut.originalEnd);
            for (const std::string_view needle : needles) {
                const QLatin1StringView n(needle.data(), qsizetype(needle.size()));
                for (qsizetype k = 1; k < n.size(); ++k) {
                    if (before.endsWith(n.left(k)) && after.startsWith(n.mid(k)))
                        return true;
                }
            }
        }
        return false;
    }

    // Where the last break inside a range of the unwrapped text was, if any.
    std::optional<qsizetype> lastBreakIn(const regex::Range &range) const
    {
        const auto after = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), range.end(),
                                            [](const Break &cut, qsizetype at) { return cut.at < at; });
        if (after == m_breaks.cbegin() || std::prev(after)->at <= range.start)
            return std::nullopt;
        return std::prev(after)->at;
    }

    // The place in the original text of a match in the unwrapped one, when
    // it runs over a break taken out; a match that does not is one the text
    // gives line by line.
    std::optional<regex::Range> acrossBreaks(const regex::Range &range) const
    {
        if (!lastBreakIn(range))
            return std::nullopt;
        const auto original = [&](qsizetype at) {
            // Breaks at or before `at`, the last of them.
            const auto after = std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), at,
                                                [](qsizetype p, const Break &cut) { return p < cut.at; });
            return after == m_breaks.cbegin() ? at : at - std::prev(after)->at + std::prev(after)->originalEnd;
        };
        const qsizetype start = original(range.start);
        return regex::Range{start, original(range.end() - 1) + 1 - start};
    }

private:
    struct Break {
        // Where the text after the break begins in the unwrapped text.
        qsizetype at;
        // The break's own place in the original text, its end after the line feed.
        qsizetype originalStart;
        qsizetype originalEnd;
    };

    const QString &m_original;
    QList<Break> m_breaks;
    mutable QString m_text;
};

// A lower-case word, capitalised or not: the next line's first word rather
// than the rest of a key, which mixes cases and digits.
bool isPlainWord(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (!(u >= u'a' && u <= u'z') && !(i == 0 && u >= u'A' && u <= u'Z'))
            return false;
    }
    return true;
}

// A match over wrapped lines that takes in a plain word from the start of the
// line after it ends where its own line ends, when it is a match there too:
// "thanks!" under a wrapped token is no part of it.
regex::Range endingAtTheLine(const Row &row, const Unwrapped &unwrapped, const regex::Range &range)
{
    const std::optional<qsizetype> cut = unwrapped.lastBreakIn(range);
    if (!cut || !isPlainWord(QStringView(unwrapped.text()).mid(*cut, range.end() - *cut)))
        return range;
    const regex::Range shorter{range.start, *cut - range.start};
    regex::Match match;
    if (row.pattern->firstMatch(QStringView(unwrapped.text()).mid(shorter.start, shorter.length), &match)
        && match.range == regex::Range{0, shorter.length})
        return shorter;
    return range;
}

// A row's matches, within lines and, for a row that reads over wrapped lines,
// those that run over a break; where the two overlap, the longer match over the
// break stands for the line's part of it. By position.
QList<regex::Range> rowMatches(const Row &row, const QString &text, const Prepared &prepared,
                               const Unwrapped &unwrapped)
{
    QList<regex::Range> within;
    const bool mayMatch = row.mayMatch(prepared);
    if (mayMatch) {
        const QList<regex::Match> found = row.lineAnchor.isNull()
            ? row.pattern->matches(text)
            : row.pattern->matchesInLinesWith(text, row.lineAnchor);
        for (const regex::Match &match : found)
            within.append(match.range);
    }
    if (row.wrapNeedles.empty() || unwrapped.isEmpty()
        || !(mayMatch || unwrapped.cutsAny(row.wrapNeedles)))
        return within;
    // In the unwrapped text a secret that begins a line follows the line
    // before it without a boundary; it is searched for where it begins.
    const QString &joined = unwrapped.text();
    QList<regex::Range> candidates;
    for (const qsizetype at : unwrapped.lineStarts()) {
        const QStringView start = QStringView(joined).mid(at, 4);
        if (std::none_of(row.wrapNeedles.cbegin(), row.wrapNeedles.cend(), [&](std::string_view needle) {
                return start.startsWith(QLatin1StringView(needle.data(), qsizetype(needle.size())));
            }))
            continue;
        qsizetype end = at;
        while (end < joined.size() && isTokenCharacter(joined[end]))
            ++end;
        regex::Match match;
        if (row.pattern->firstMatch(QStringView(joined).mid(at, end - at), &match) && match.range.start == 0)
            candidates.append(regex::Range{at, match.range.length});
    }
    for (const regex::Match &match : row.pattern->matches(joined)) {
        if (std::none_of(candidates.cbegin(), candidates.cend(), [&](const regex::Range &r) { return r.overlaps(match.range); }))
            candidates.append(match.range);
    }
    QList<regex::Range> across;
    for (const regex::Range &candidate : candidates) {
        if (const std::optional<regex::Range> range = unwrapped.acrossBreaks(endingAtTheLine(row, unwrapped, candidate)))
            across.append(*range);
    }
    if (across.isEmpty())
        return within;
    for (const regex::Range &range : within) {
        if (std::none_of(across.cbegin(), across.cend(), [&](const regex::Range &a) { return a.overlaps(range); }))
            across.append(range);
    }
    std::sort(across.begin(), across.end(),
              [](const regex::Range &a, const regex::Range &b) { return a.start < b.start; });
    return across;
}

QList<Finding> scan(const QString &text)
{
    QList<Finding> findings;
    if (text.isEmpty())
        return findings;
    const Prepared prepared(text);
    const Unwrapped unwrapped(text);
    QList<regex::Range> accepted;
    for (const Row &row : table()) {
        for (const regex::Range &range : rowMatches(row, text, prepared, unwrapped)) {
            const QStringView candidate = QStringView(text).mid(range.start, range.length);
            if (row.isCard && !isCard(candidate))
                continue;
            bool overlaps = false;
            for (const regex::Range &other : accepted) {
                if (other.overlaps(range)) {
                    overlaps = true;
                    break;
                }
            }
            if (overlaps)
                continue;
            accepted.append(range);
            findings.append(Finding{row.kind, candidate.toString()});
        }
    }
    return findings;
}

} // namespace

QStringList kinds(const QString &text)
{
    QStringList result;
    for (const Finding &finding : scan(text)) {
        if (!result.contains(finding.kind))
            result.append(finding.kind);
    }
    return result;
}

QStringList matches(const QString &text)
{
    QStringList result;
    for (const Finding &finding : scan(text))
        result.append(finding.text);
    return result;
}

} // namespace sensitive
