#include "core/sensitive.h"

#include "platform/regex.h"

#include <QList>

#include <memory>
#include <vector>

namespace sensitive {
namespace {

struct Row {
    QString kind;
    std::unique_ptr<regex::Pattern> pattern;
    bool isCard = false;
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
        } sources[] = {
            // Cloud access key ids, hosted-API secret keys, code-hosting access
            // tokens and chat-workspace tokens.
            {"API key",
             "\\b(?:AKIA[0-9A-Z]{16}|sk-[A-Za-z0-9]{20,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[abprs]-[A-Za-z0-9-]{10,})\\b"},
            {"Token", "\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{4,}\\b"},
            {"Token", "(?i)\\bbearer\\s+[A-Za-z0-9._\\-]{16,}"},
            {"Password", "(?i)\\b(?:pass(?:word|phrase)?|secret|api[ _-]?key|token)\\b\\s*[:=]\\s*\\S{6,}"},
            {"Card", "\\b(?:\\d[ -]?){13,19}\\b"},
            {"Email", "\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"},
        };
        std::vector<Row> built;
        for (const auto &source : sources) {
            auto pattern = std::make_unique<regex::Pattern>(QString::fromLatin1(source.pattern));
            if (!pattern->isValid())
                continue;
            const QString kind = QString::fromLatin1(source.kind);
            built.push_back(Row{kind, std::move(pattern), kind == QLatin1String("Card")});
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
    QList<regex::Range> accepted;
    for (const Row &row : table()) {
        for (const regex::Match &match : row.pattern->matches(text)) {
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
