#include "core/sensitive.h"

#include "core/text_match.h"
#include "platform/regex.h"

#include <QList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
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

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'
        || u == u'.';
}

bool isLetterOrDigit(QChar c)
{
    return isTokenCharacter(c) && c != u'_' && c != u'-' && c != u'.';
}

bool isSplitMark(QChar c)
{
    return c == u'-' || c == u'_';
}

// Where a match may run over what the text holds between two runs of token
// characters (letters, digits, "_", "-" and the dots of a web token), since
// the picture shows one run there.
enum Gap : unsigned {
    // A line break: a chat bubble or a narrow window wrapped the run.
    lineBreak = 1,
    // One space on one side only of a hyphen or underscore, as in
    // "sk -proj -Xq4b" or "xoxb- 6769": text recognition splits a monospace
    // run there, while prose puts a dash between two spaces.
    splitAtMark = 2,
    // One space between two pieces of a run that begins as a web token does,
    // as in "eyJhbGci0iJIUzI1NiI sInR5cCI6": a proportional font's spacing
    // makes text recognition read such a run as several words. A plain word
    // of three letters or more after it is prose again.
    tokenPiece = 4,
};

struct Row {
    QString kind;
    std::unique_ptr<regex::Pattern> pattern;
    Precheck mayMatch;
    bool isCard = false;
    // Set when no match can span a line and every match holds this character.
    QChar lineAnchor;
    // The kinds of Gap its matches may run over.
    unsigned gaps = 0;
    // For a row whose matches may begin after a gap: the texts of which every
    // match holds one, to tell whether a gap cut one of them.
    std::vector<std::string_view> wrapNeedles;
};

struct Finding {
    QString kind;
    regex::Range range;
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
            unsigned gaps;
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
             lineBreak | splitAtMark,
             {"AKIA", "sk-", "xox", "gh"}},
            {"Token", "\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{4,}\\b",
             [](const Prepared &t) { return t.exact.contains("eyJ"); }, lineBreak | splitAtMark | tokenPiece,
             {"eyJ"}},
            // Found within lines only: a line wrapped after "bearer" or after
            // a password's first characters goes on in prose as often as in
            // the rest of the secret. Lines that plainly go on with the value
            // are covered all the same (see withContinuation()).
            {"Token", "(?i)\\bbearer\\s+[A-Za-z0-9._\\-]{16,}",
             [](const Prepared &t) { return t.nonAscii || t.lower.contains("bearer"); }, splitAtMark, {}},
            // A key word counts at either end of a name joined by "_" too, as
            // in DB_PASSWORD, SECRET_KEY or AWS_SECRET_ACCESS_KEY, where \b
            // falls nowhere: "_" is a word character to it. And in quotes, as
            // JSON, YAML and code dictionaries write their keys; text
            // recognition reads a straight quote as a curly one now and then.
            {"Password",
             "(?i)(?:\\b|(?<=_))(?:pass(?:word|phrase)?|secret|api[ _-]?key|token)(?:_\\w*)?\\b"
             "[\"'\\x{2018}\\x{2019}\\x{201C}\\x{201D}]?\\s*[:=]\\s*\\S{6,}",
             [](const Prepared &t) {
                 return (t.exact.contains(":") || t.exact.contains("="))
                     && (t.nonAscii || t.lower.containsAny(Words{"pass", "secret", "api", "token"}));
             },
             splitAtMark,
             {}},
            {"Card", "\\b(?:\\d[ -]?){13,19}\\b", mayHoldCardNumber, 0, {}},
            {"Email", "\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b",
             [](const Prepared &t) { return t.exact.contains("@"); }, 0, {}},
        };
        std::vector<Row> built;
        for (const auto &source : sources) {
            auto pattern = std::make_unique<regex::Pattern>(QString::fromLatin1(source.pattern));
            if (!pattern->isValid())
                continue;
            const QString kind = QString::fromLatin1(source.kind);
            const bool isEmail = kind == QLatin1String("Email");
            built.push_back(Row{kind, std::move(pattern), source.mayMatch, kind == QLatin1String("Card"),
                                isEmail ? QChar(u'@') : QChar(), source.gaps, source.wrapNeedles});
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

// A lower-case word, capitalised or not: prose rather than a piece of a key,
// which mixes cases and digits.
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

struct GapAt {
    // Where the text after the gap begins in the text with the gaps taken out.
    qsizetype at;
    // The gap's own place in the text.
    qsizetype start;
    qsizetype end;
    Gap kind;
};

// What kind of gap the blank [start, end) between two token characters is,
// if any; `webToken` tells whether the run before it is one.
template<typename WebToken>
std::optional<Gap> gapKind(const QString &text, qsizetype start, qsizetype end, const WebToken &webToken)
{
    if (end - start == 2)
        return text[start] == u'\r' && text[start + 1] == u'\n' ? std::optional(lineBreak) : std::nullopt;
    if (end - start != 1 || text[start] == u'\r')
        return std::nullopt;
    if (text[start] == u'\n')
        return lineBreak;
    const QChar before = text[start - 1];
    const QChar after = text[end];
    if ((isSplitMark(after) && end + 1 < text.size() && isLetterOrDigit(text[end + 1]))
        || (isSplitMark(before) && start >= 2 && isLetterOrDigit(text[start - 2])))
        return splitAtMark;
    if (webToken()) {
        // A piece of two letters ("Sf") is as likely the token's as a word's.
        qsizetype wordEnd = end;
        while (wordEnd < text.size() && isLetterOrDigit(text[wordEnd]))
            ++wordEnd;
        if (wordEnd - end < 3 || !isPlainWord(QStringView(text).mid(end, wordEnd - end)))
            return tokenPiece;
    }
    return std::nullopt;
}

// Every gap of every kind in the text, by position. Only a text that holds
// "eyJ" may hold a web token's pieces.
QList<GapAt> gapsIn(const QString &text, bool mayHoldWebToken)
{
    QList<GapAt> gaps;
    const qsizetype size = text.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\n' || c == u'\r'; };
    // Whether the run of token characters before the last gap, whose pieces
    // the gaps before it join, has a piece that begins as a web token does.
    bool lastGapInWebToken = false;
    qsizetype removed = 0;
    const auto webTokenBefore = [&](qsizetype at) {
        qsizetype piece = at;
        while (piece > 0 && isTokenCharacter(text[piece - 1]))
            --piece;
        return QStringView(text).mid(piece).startsWith(u"eyJ")
            || (!gaps.isEmpty() && gaps.back().end == piece && lastGapInWebToken);
    };
    for (qsizetype i = 1; i < size; ++i) {
        if (!isBlank(text[i]))
            continue;
        qsizetype end = i + 1;
        while (end < size && isBlank(text[end]))
            ++end;
        if (end < size && isTokenCharacter(text[i - 1]) && isTokenCharacter(text[end])) {
            const auto inWebToken = [&] { return mayHoldWebToken && webTokenBefore(i); };
            if (const std::optional<Gap> kind = gapKind(text, i, end, inWebToken)) {
                lastGapInWebToken = inWebToken();
                gaps.append(GapAt{i - removed, i, end, *kind});
                removed += end - i;
            }
        }
        i = end - 1;
    }
    return gaps;
}

// The text with the gaps of some kinds taken out, and the way back to the
// text's own places: a key that a chat bubble wrapped over lines or that text
// recognition split into words reads whole.
class Closed {
public:
    // `gaps` are all the text's, of the kinds in `present`.
    Closed(const QString &text, const QList<GapAt> &gaps, unsigned present, unsigned kinds) : m_original(text)
    {
        if ((present & ~kinds) == 0) {
            m_breaks = gaps;
            return;
        }
        qsizetype removed = 0;
        for (const GapAt &gap : gaps) {
            if (!(gap.kind & kinds))
                continue;
            m_breaks.append(GapAt{gap.start - removed, gap.start, gap.end, gap.kind});
            removed += gap.end - gap.start;
        }
    }

    bool isEmpty() const { return m_breaks.isEmpty(); }

    // Where the pieces after the gaps taken out begin in the closed text.
    QList<qsizetype> pieceStarts() const
    {
        QList<qsizetype> starts;
        for (const Break &cut : m_breaks)
            starts.append(cut.at);
        return starts;
    }

    // Made on first use: most texts hold nothing a match over a gap could
    // start with.
    const QString &text() const
    {
        if (m_text.isEmpty() && !m_breaks.isEmpty()) {
            m_text.reserve(m_original.size());
            qsizetype from = 0;
            for (const Break &cut : m_breaks) {
                m_text.append(QStringView(m_original).mid(from, cut.start - from));
                from = cut.end;
            }
            m_text.append(QStringView(m_original).mid(from));
        }
        return m_text;
    }

    // Whether one of `needles` runs over a gap taken out, so that only the
    // closed text holds it.
    bool cutsAny(const std::vector<std::string_view> &needles) const
    {
        const QStringView original(m_original);
        for (const Break &cut : m_breaks) {
            const QStringView before = original.left(cut.start);
            const QStringView after = original.mid(cut.end);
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

    // Where the last gap inside a range of the closed text was, if any, and
    // of which kind it was.
    std::optional<std::pair<qsizetype, Gap>> lastBreakIn(const regex::Range &range) const
    {
        const auto after = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), range.end(),
                                            [](const Break &cut, qsizetype at) { return cut.at < at; });
        if (after == m_breaks.cbegin() || std::prev(after)->at <= range.start)
            return std::nullopt;
        return std::pair{std::prev(after)->at, std::prev(after)->kind};
    }

    // The place in the original text of a match in the closed one, when it
    // runs over a gap taken out; a match that does not is one the text gives
    // as it is.
    std::optional<regex::Range> acrossBreaks(const regex::Range &range) const
    {
        if (!lastBreakIn(range))
            return std::nullopt;
        const auto original = [&](qsizetype at) {
            // Gaps at or before `at`, the last of them.
            const auto after = std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), at,
                                                [](qsizetype p, const Break &cut) { return p < cut.at; });
            return after == m_breaks.cbegin() ? at : at - std::prev(after)->at + std::prev(after)->end;
        };
        const qsizetype start = original(range.start);
        return regex::Range{start, original(range.end() - 1) + 1 - start};
    }

private:
    using Break = GapAt;

    const QString &m_original;
    QList<Break> m_breaks;
    mutable QString m_text;
};

// A match over wrapped lines that takes in a plain word from the start of the
// line after it ends where its own line ends, when it is a match there too:
// "thanks!" under a wrapped token is no part of it.
regex::Range endingAtTheLine(const Row &row, const Closed &closed, const regex::Range &range)
{
    const auto last = closed.lastBreakIn(range);
    if (!last || last->second != lineBreak)
        return range;
    const qsizetype cut = last->first;
    if (!isPlainWord(QStringView(closed.text()).mid(cut, range.end() - cut)))
        return range;
    const regex::Range shorter{range.start, cut - range.start};
    regex::Match match;
    if (row.pattern->firstMatch(QStringView(closed.text()).mid(shorter.start, shorter.length), &match)
        && match.range == regex::Range{0, shorter.length})
        return shorter;
    return range;
}

// A row's matches in the text as it is and, for a row that reads over gaps,
// those that run over one; where the two overlap, the longer match over the
// gap stands for the other. By position.
QList<regex::Range> rowMatches(const Row &row, const QString &text, const Prepared &prepared, const Closed *closed)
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
    if (!closed || closed->isEmpty() || !(mayMatch || closed->cutsAny(row.wrapNeedles)))
        return within;
    // In the closed text a secret that begins a piece follows the piece
    // before it without a boundary; it is searched for where it begins.
    const QString &joined = closed->text();
    QList<regex::Range> candidates;
    for (const qsizetype at : closed->pieceStarts()) {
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
        if (const std::optional<regex::Range> range = closed->acrossBreaks(endingAtTheLine(row, *closed, candidate)))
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
    const QList<GapAt> gaps = gapsIn(text, prepared.exact.contains("eyJ"));
    unsigned present = 0;
    for (const GapAt &gap : gaps)
        present |= gap.kind;
    // One closed text for each set of gap kinds the text holds that rows read
    // over; most texts hold line breaks alone, or nothing to close.
    std::array<std::optional<Closed>, (lineBreak | splitAtMark | tokenPiece) + 1> closedTexts;
    const auto closedFor = [&](unsigned kinds) -> const Closed * {
        kinds &= present;
        if (kinds == 0)
            return nullptr;
        if (!closedTexts[kinds])
            closedTexts[kinds].emplace(text, gaps, present, kinds);
        return &*closedTexts[kinds];
    };
    QList<regex::Range> accepted;
    for (const Row &row : table()) {
        for (const regex::Range &range : rowMatches(row, text, prepared, closedFor(row.gaps))) {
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
            findings.append(Finding{row.kind, range});
        }
    }
    return findings;
}

qsizetype lineStart(const QString &text, qsizetype at)
{
    while (at > 0 && text[at - 1] != u'\n')
        --at;
    return at;
}

qsizetype lineEnd(const QString &text, qsizetype at)
{
    const qsizetype end = text.indexOf(u'\n', at);
    return end < 0 ? text.size() : end;
}

// The line that begins at `start`, without the blanks after its text.
QStringView lineText(const QString &text, qsizetype start)
{
    QStringView line = QStringView(text).mid(start, lineEnd(text, start) - start);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// Whether a line holds nothing but the rest of a value from its very start:
// token characters and the "+" and "/" of base64 data, ended perhaps by
// base64 padding, a closing quote and a comma or semicolon, which say that
// the value ends there. Inside it, an "@" or a "|" is a "0" or an "l" text
// recognition misread.
bool continuesAValue(QStringView line, bool *ends)
{
    qsizetype end = line.size();
    if (end > 0 && (line[end - 1] == u',' || line[end - 1] == u';'))
        --end;
    if (end > 0 && (line[end - 1] == u'"' || line[end - 1] == u'\''))
        --end;
    for (int padding = 0; padding < 2 && end > 0 && line[end - 1] == u'='; ++padding)
        --end;
    *ends = end < line.size();
    const QStringView value = line.left(end);
    const auto isValueCharacter = [](QChar c) { return isTokenCharacter(c) || c == u'+' || c == u'/'; };
    return !value.isEmpty() && isValueCharacter(value.front()) && isValueCharacter(value.back())
        && std::all_of(value.cbegin(), value.cend(),
                       [&](QChar c) { return isValueCharacter(c) || c == u'@' || c == u'|'; });
}

// A secret's range with the lines after it that go on with its value: a line
// of nothing but token characters after a value that reached the end of its
// line. A wrapped value fills every line it runs on but the last, so a line
// much shorter than the one before it ends it.
regex::Range withContinuation(const QString &text, const regex::Range &range)
{
    qsizetype end = range.end();
    const qsizetype lastLine = lineStart(text, end - 1);
    qsizetype length = lineText(text, lastLine).size();
    qsizetype before = range.start < lastLine ? lineText(text, lineStart(text, lastLine - 1)).size() : -1;
    for (;;) {
        const qsizetype endOfLine = lineEnd(text, end);
        if (endOfLine >= text.size() || !QStringView(text).mid(end, endOfLine - end).trimmed().isEmpty())
            break;
        if (before >= 0 && length * 3 < before * 2)
            break;
        const QStringView line = lineText(text, endOfLine + 1);
        bool ends = false;
        if (!continuesAValue(line, &ends))
            break;
        end = line.data() - text.constData() + line.size();
        before = length;
        length = line.size();
        if (ends)
            break;
    }
    return regex::Range{range.start, end - range.start};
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
    for (const Finding &finding : scan(text)) {
        const bool secret = finding.kind != QLatin1String("Card") && finding.kind != QLatin1String("Email");
        const regex::Range range = secret ? withContinuation(text, finding.range) : finding.range;
        result.append(text.mid(range.start, range.length));
    }
    return result;
}

} // namespace sensitive
