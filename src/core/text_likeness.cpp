#include "core/text_likeness.h"

#include <algorithm>
#include <vector>

namespace {

// Unmatched words allowed per this many words of the longer text: what a
// copy loses to misreading (a word under a line drawn across, a word cut at
// a cropped edge) stays below it, another message, note or command output in
// the same layout does not.
constexpr qsizetype kWordsPerUnmatched = 10;
constexpr qsizetype kMostPairsTried = 256 * 256;

// Edits a misread word may differ by: none for short words, where one letter
// makes another word, then one per three letters ("rn" read for "m" is two).
int misreadEdits(qsizetype length)
{
    return length < 4 ? 0 : int(length / 3);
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

} // namespace

namespace text_likeness {

QStringList words(const QString &recognised)
{
    QStringList result;
    const QString folded = recognised.toCaseFolded();
    qsizetype start = -1;
    bool letter = false;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && folded[i].isLetterOrNumber();
        if (inWord) {
            if (start < 0) {
                start = i;
                letter = false;
            }
            letter = letter || folded[i].isLetter();
            continue;
        }
        if (start >= 0 && letter && i - start >= 2)
            result.append(misreadAlike(folded.mid(start, i - start)));
        start = -1;
    }
    result.sort();
    return result;
}

bool otherWords(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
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
        }
    }
    const qsizetype allowed = std::max(a.size(), b.size()) / kWordsPerUnmatched;
    if (leftA.size() + leftB.size() <= allowed)
        return false;
    // Misread words pair off at best one for one; and misreading leaves far
    // fewer words unmatched than it would take to look through them all.
    if (std::abs(leftA.size() - leftB.size()) > allowed || leftA.size() * leftB.size() > kMostPairsTried)
        return true;
    std::vector<bool> paired(size_t(leftB.size()), false);
    qsizetype unmatched = leftA.size() + leftB.size();
    for (qsizetype w = 0; w < leftA.size(); ++w) {
        // Even if every word left paired off.
        if (unmatched - 2 * (leftA.size() - w) > allowed)
            return true;
        const QString &word = leftA[w];
        for (qsizetype k = 0; k < leftB.size(); ++k) {
            if (paired[size_t(k)])
                continue;
            const int limit = misreadEdits(std::max(word.size(), leftB[k].size()));
            if (limit > 0 && editDistance(word, leftB[k], limit) <= limit) {
                paired[size_t(k)] = true;
                unmatched -= 2;
                break;
            }
        }
        if (unmatched <= allowed)
            return false;
    }
    return unmatched > allowed;
}

bool otherText(const QString &a, const QString &b)
{
    return otherWords(words(a), words(b));
}

} // namespace text_likeness
