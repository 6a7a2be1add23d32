#include "core/text_likeness.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Shared words per word that differs wholly: a page read twice garbles a word
// now and then, often one that its other reading dropped, so that one word
// seems to stand for another; two receipts or notes of one layout differ in
// one word of every few.
constexpr qsizetype kSharedPerDiffering = 20;
// Shared words per word found in one text only: a reading loses a line here
// and there (small or faint text read at another scale), a shot with another
// command's output after the same lines shows many more.
constexpr qsizetype kSharedPerUnpaired = 4;
constexpr qsizetype kMostPairsTried = 256 * 256;
// Distinct words a text needs before sharing little of them tells: fewer are
// as often garbled whole by a reading as not.
constexpr size_t kFewestToTell = 5;

const QChar numberMark = u'#';
const QChar codeMark = u'%';
// The longest run of letters and digits taken as a code: a seat, a gate, a
// row, a flight or a platform.
constexpr qsizetype kLongestCode = 6;

bool isNumber(const QString &word)
{
    return word.startsWith(numberMark);
}

bool isCode(const QString &word)
{
    return word.startsWith(codeMark);
}

// Whether a word is long enough to tell texts apart: shorter ones are as
// often read from icons, borders and the edges of bubbles as from text. A
// code of two characters (a seat's "7C") is as long as it gets.
bool tellsApart(const QString &word)
{
    return word.size() >= (isNumber(word) ? 4 : 3);
}

// Edits a misread word may differ by: none for two letters, one for three,
// then one per three letters ("rn" read for "m" is two).
int misreadEdits(qsizetype length)
{
    return length < 3 ? 0 : length == 3 ? 1 : int(length / 3);
}

// The Levenshtein distance of `a` and `b` when it is at most `limit`, else
// limit + 1.
int editDistance(QStringView a, QStringView b, int limit)
{
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    std::vector<int> previous(size_t(b.size() + 1));
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
            rowBest = std::min(rowBest, current[size_t(j)]);
        }
        if (rowBest > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return std::min(previous.back(), limit + 1);
}

// The word written as its likeliest misreadings are: glyphs that small or
// blurred screen text turns into one another read as one.
QString misreadAlike(QString word)
{
    word.replace(QLatin1String("rn"), QLatin1String("m"));
    word.replace(QLatin1String("vv"), QLatin1String("w"));
    for (QChar &c : word) {
        if (c == u'l' || c == u'1')
            c = u'i';
        else if (c == u'0')
            c = u'o';
    }
    return word;
}

// Digits a recogniser reads for one another in screen fonts.
bool lookAlikeDigits(QChar a, QChar b)
{
    static const char *const pairs[] = {"06", "08", "17", "38", "56", "68", "89"};
    for (const char *pair : pairs) {
        if ((a == QLatin1Char(pair[0]) && b == QLatin1Char(pair[1]))
            || (a == QLatin1Char(pair[1]) && b == QLatin1Char(pair[0])))
            return true;
    }
    return false;
}

// Whether the number `cut` is `whole` with digits missing at one end: a
// number cut at a cropped edge, or read apart from digits beside it (the
// seconds of a time stamp before its fraction, a border or a bracket read as
// a leading digit). What is left has to tell apart by itself.
bool cutShort(const QString &cut, const QString &whole)
{
    if (!tellsApart(cut))
        return false;
    const QString digits = cut.mid(1).remove(u'.');
    const QString wholeDigits = whole.mid(1).remove(u'.');
    return digits.size() < wholeDigits.size() && (wholeDigits.startsWith(digits) || wholeDigits.endsWith(digits));
}

// Characters of a code a recogniser reads for one another.
bool lookAlikeInCode(QChar a, QChar b)
{
    return a == b || lookAlikeDigits(a, b) || misreadAlike(QString(a)) == misreadAlike(QString(b));
}

// How many characters of two codes of one length differ beyond a misreading.
qsizetype codeDifferences(const QString &a, const QString &b)
{
    qsizetype differing = 0;
    for (qsizetype i = 1; i < a.size(); ++i)
        differing += !lookAlikeInCode(a[i], b[i]);
    return differing;
}

// A word as edits compare it: numbers and codes without their mark, their
// digits written as the letters they are misread for.
QString editForm(const QString &word)
{
    return isNumber(word) || isCode(word) ? misreadAlike(word.mid(1)) : word;
}

// Two codes with nothing in common, not a character of one in its place in the
// other: another seat, gate or flight, however short.
bool otherCode(const QString &a, const QString &b)
{
    if (!isCode(a) || !isCode(b))
        return false;
    if (a.size() == b.size())
        return codeDifferences(a, b) == a.size() - 1;
    const int longer = int(std::max(a.size(), b.size()) - 1);
    return editDistance(editForm(a), editForm(b), longer) >= longer;
}

// Whether a misreading turns one word into the other: numbers by one
// look-alike digit, codes by one character, other words (and a number or a
// code read with other letters in it) by a few edits of their misread-alike
// forms.
bool misreadOf(const QString &a, const QString &b)
{
    if (isCode(a) && isCode(b) && a.size() == b.size())
        return codeDifferences(a, b) <= 1;
    if (isNumber(a) && isNumber(b)) {
        if (a.size() != b.size())
            return cutShort(a, b) || cutShort(b, a);
        int differing = 0;
        for (qsizetype i = 1; i < a.size(); ++i) {
            if (a[i] != b[i] && (++differing > 1 || !lookAlikeDigits(a[i], b[i])))
                return false;
        }
        return true;
    }
    const QString x = editForm(a);
    const QString y = editForm(b);
    const int limit = misreadEdits(std::max(x.size(), y.size()));
    return limit > 0 && editDistance(x, y, limit) <= limit;
}

// Takes out of `joined` the words that two words of `split` make together (a
// word broken at a line's end, or two read as one), and those two out of
// `split`. Returns how many were joined.
qsizetype takeJoined(QStringList &joined, QStringList &split)
{
    qsizetype taken = 0;
    for (qsizetype w = 0; w < joined.size();) {
        const QString &word = joined[w];
        bool found = false;
        for (qsizetype cut = 2; !found && cut + 2 <= word.size(); ++cut) {
            const qsizetype head = split.indexOf(word.left(cut));
            if (head < 0)
                continue;
            const QString tail = word.mid(cut);
            qsizetype rest = split.indexOf(tail);
            if (rest == head)
                rest = split.indexOf(tail, head + 1);
            if (rest < 0)
                continue;
            split.removeAt(std::max(head, rest));
            split.removeAt(std::min(head, rest));
            found = true;
        }
        if (found) {
            joined.removeAt(w);
            ++taken;
        } else {
            ++w;
        }
    }
    return taken;
}

// The words of one text that neither equal nor a misreading of a word of the
// other explains, of those that tell texts apart.
struct Unexplained {
    qsizetype words = 0;
    qsizetype numbers = 0;
    QStringList codes;

    void add(const QString &word)
    {
        if (!tellsApart(word))
            return;
        ++words;
        if (isNumber(word))
            ++numbers;
        else if (isCode(word))
            codes.append(word);
    }
};

// What two texts' words leave over once equal words, words split or joined
// and misreadings are paired off.
struct Leftover {
    qsizetype shared = 0;
    Unexplained inA;
    Unexplained inB;
    // Far more left over than any reading of one text loses.
    bool tooMany = false;
};

Leftover leftOver(const QStringList &a, const QStringList &b)
{
    Leftover result;
    // Both are sorted: equal words pair off in one pass.
    QStringList leftA;
    QStringList leftB;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            leftA.append(a[i++]);
        } else if (i == a.size() || b[j] < a[i]) {
            leftB.append(b[j++]);
        } else {
            ++i;
            ++j;
            ++result.shared;
        }
    }
    result.shared += takeJoined(leftA, leftB);
    result.shared += takeJoined(leftB, leftA);
    // What is left to pair up would take too long to look through.
    if (leftA.size() * leftB.size() > kMostPairsTried) {
        result.tooMany = true;
        return result;
    }
    std::vector<bool> paired(size_t(leftB.size()), false);
    for (const QString &word : std::as_const(leftA)) {
        bool found = false;
        for (qsizetype k = 0; k < leftB.size() && !found; ++k) {
            if (!paired[size_t(k)] && misreadOf(word, leftB[k])) {
                paired[size_t(k)] = true;
                found = true;
            }
        }
        if (found)
            ++result.shared;
        else
            result.inA.add(word);
    }
    for (qsizetype k = 0; k < leftB.size(); ++k) {
        if (!paired[size_t(k)])
            result.inB.add(leftB[k]);
    }
    return result;
}

const QRegularExpression &timeOfDay()
{
    // With a fraction of a second after the seconds, as log lines stamp them.
    static const QRegularExpression pattern(
        QStringLiteral("\\b\\d{1,2}:\\d{2}(?::\\d{2}(?:[.,]\\d{1,6})?)?(?:\\s*[ap]\\.?m\\b\\.?)?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isNumberSeparator(QChar c)
{
    return c == u'.' || c == u',' || c == u'/' || c == u'-';
}

// A number of two digits or more as it is compared: its digits, a separator
// kept only between two ("4.5", "3/4", which tell apart as a longer number
// does where a bare "45" is as often read from an icon), written as "." so
// that a comma read for a point changes nothing.
QString numberWord(const QString &digits, bool separated)
{
    if (separated && digits.size() == 2)
        return QString(numberMark) + digits[0] + u'.' + digits[1];
    return numberMark + digits;
}

} // namespace

namespace text_likeness {

QStringList words(const QString &recognised)
{
    QStringList result = wordsInOrder(recognised);
    result.sort();
    return result;
}

QStringList wordsInOrder(const QString &recognised)
{
    QStringList result;
    QString folded = recognised.toCaseFolded();
    folded.replace(timeOfDay(), QStringLiteral(" "));
    const qsizetype size = folded.size();
    for (qsizetype i = 0; i < size;) {
        if (!folded[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool letter = false;
        bool separated = false;
        QString digits;
        while (i < size) {
            const QChar c = folded[i];
            if (c.isLetterOrNumber()) {
                letter = letter || c.isLetter();
                if (c.isDigit())
                    digits.append(c);
                ++i;
            } else if (!letter && isNumberSeparator(c) && i + 1 < size && folded[i + 1].isDigit()) {
                // "1,250.00" and "2026-12-01" are one number each.
                separated = true;
                ++i;
            } else {
                break;
            }
        }
        if (!letter) {
            if (digits.size() >= 2)
                result.append(numberWord(digits, separated));
        } else if (!digits.isEmpty() && i - start >= 2 && i - start <= kLongestCode) {
            // A seat, a gate or a flight: its digits are kept as read, not
            // taken for letters, so that another code shows whole.
            result.append(codeMark + folded.mid(start, i - start));
        } else if (i - start >= 2) {
            result.append(misreadAlike(folded.mid(start, i - start)));
        }
    }
    return result;
}

bool otherWords(const QStringList &a, const QStringList &b)
{
    // Words that only icons and borders may have made say nothing.
    if (std::none_of(a.cbegin(), a.cend(), tellsApart) || std::none_of(b.cbegin(), b.cend(), tellsApart))
        return false;
    const Leftover left = leftOver(a, b);
    if (left.tooMany)
        return true;
    // A number of each text left over is one number in place of another: on a
    // receipt, an invoice or a ticket that is what tells one from the next,
    // however many words around it are the same.
    if (left.inA.numbers > 0 && left.inB.numbers > 0)
        return true;
    // So is a code in place of another that shares none of its characters:
    // the seat of a boarding pass, the gate, the flight.
    for (const QString &code : std::as_const(left.inA.codes)) {
        if (std::any_of(left.inB.codes.cbegin(), left.inB.codes.cend(),
                        [&code](const QString &other) { return otherCode(code, other); }))
            return true;
    }
    // A word of each text left over stands for one that differs wholly; the
    // rest were found in one text only.
    const qsizetype differing = std::min(left.inA.words, left.inB.words);
    const qsizetype unpaired = left.inA.words + left.inB.words - 2 * differing;
    return differing * kSharedPerDiffering > left.shared || unpaired * kSharedPerUnpaired > left.shared;
}

bool otherNumbers(const QStringList &a, const QStringList &b)
{
    // Both are sorted: equal numbers and codes pair off in one pass.
    const auto counted = [](const QString &word) { return isNumber(word) || isCode(word); };
    bool leftInA = false;
    bool leftInB = false;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && !counted(a[i])) {
            ++i;
        } else if (j < b.size() && !counted(b[j])) {
            ++j;
        } else if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            leftInA = true;
            ++i;
        } else if (i == a.size() || b[j] < a[i]) {
            leftInB = true;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    return leftInA && leftInB;
}

std::vector<quint32> sketch(const QString &recognised)
{
    QStringList telling = wordsInOrder(recognised);
    telling.removeIf([](const QString &word) { return !tellsApart(word); });
    std::vector<quint32> result;
    if (telling.size() == 1)
        result.push_back(quint32(qHash(telling.first(), 0)));
    for (qsizetype i = 0; i + 1 < telling.size(); ++i)
        result.push_back(quint32(qHash(telling[i], 0) * 31 + qHash(telling[i + 1], 1)));
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

bool sharesLittle(const std::vector<quint32> &a, const std::vector<quint32> &b)
{
    const size_t fewer = std::min(a.size(), b.size());
    if (fewer < kFewestToTell)
        return false;
    size_t shared = 0;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend() && j != b.cend();) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    // A reading that lost a line or two shares nearly all of what it kept;
    // a short terminal beside a long one shares its prompt and little more.
    return shared * 2 < fewer || shared * 3 < std::max(a.size(), b.size());
}

bool plainlyOther(const QStringList &a, const std::vector<quint32> &sketchA, const QStringList &b,
                  const std::vector<quint32> &sketchB)
{
    if (sharesLittle(sketchA, sketchB))
        return true;
    if (std::min(sketchA.size(), sketchB.size()) >= kFewestToTell)
        return false;
    return otherWords(a, b);
}

QStringList timesOfDay(const QString &recognised)
{
    QStringList result;
    for (auto it = timeOfDay().globalMatch(recognised.toCaseFolded()); it.hasNext();)
        result.append(it.next().captured().remove(u' '));
    result.sort();
    return result;
}

bool otherText(const QString &a, const QString &b)
{
    return otherWords(words(a), words(b));
}

} // namespace text_likeness
