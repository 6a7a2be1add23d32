#include "core/sensitive.h"

#include "core/text_match.h"
#include "platform/regex.h"

#include <QList>

#include <memory>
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
        } sources[] = {
            // Cloud access key ids, hosted-API secret keys, code-hosting access
            // tokens and chat-workspace tokens.
            {"API key",
             "\\b(?:AKIA[0-9A-Z]{16}|sk-[A-Za-z0-9]{20,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[abprs]-[A-Za-z0-9-]{10,})\\b",
             [](const Prepared &t) {
                 return t.exact.containsAny(Words{"AKIA", "sk-", "xox"})
                     || (t.exact.contains("gh") && t.exact.contains("_"));
             }},
            {"Token", "\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{4,}\\b",
             [](const Prepared &t) { return t.exact.contains("eyJ"); }},
            {"Token", "(?i)\\bbearer\\s+[A-Za-z0-9._\\-]{16,}",
             [](const Prepared &t) { return t.nonAscii || t.lower.contains("bearer"); }},
            {"Password", "(?i)\\b(?:pass(?:word|phrase)?|secret|api[ _-]?key|token)\\b\\s*[:=]\\s*\\S{6,}",
             [](const Prepared &t) {
                 return (t.exact.contains(":") || t.exact.contains("="))
                     && (t.nonAscii || t.lower.containsAny(Words{"pass", "secret", "api", "token"}));
             }},
            {"Card", "\\b(?:\\d[ -]?){13,19}\\b", mayHoldCardNumber},
            {"Email", "\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b",
             [](const Prepared &t) { return t.exact.contains("@"); }},
        };
        std::vector<Row> built;
        for (const auto &source : sources) {
            auto pattern = std::make_unique<regex::Pattern>(QString::fromLatin1(source.pattern));
            if (!pattern->isValid())
                continue;
            const QString kind = QString::fromLatin1(source.kind);
            const bool isEmail = kind == QLatin1String("Email");
            built.push_back(Row{kind, std::move(pattern), source.mayMatch, kind == QLatin1String("Card"),
                                isEmail ? QChar(u'@') : QChar()});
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

QList<Finding> scan(const QString &text)
{
    QList<Finding> findings;
    if (text.isEmpty())
        return findings;
    const Prepared prepared(text);
    QList<regex::Range> accepted;
    for (const Row &row : table()) {
        if (!row.mayMatch(prepared))
            continue;
        const QList<regex::Match> found = row.lineAnchor.isNull()
            ? row.pattern->matches(text)
            : row.pattern->matchesInLinesWith(text, row.lineAnchor);
        for (const regex::Match &match : found) {
            const QStringView candidate = QStringView(text).mid(match.range.start, match.range.length);
            if (row.isCard && !isCard(candidate))
                continue;
            bool overlaps = false;
            for (const regex::Range &range : accepted) {
                if (range.overlaps(match.range)) {
                    overlaps = true;
                    break;
                }
            }
            if (overlaps)
                continue;
            accepted.append(match.range);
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
