#include "platform/word_spacing.h"

#include <QStringList>

#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace word_spacing {
namespace {

// The engine reads characters' places from its own steps over the line,
// which miss the ink by a pixel or two and now and then by a glyph. A line is
// taken for monospace when nearly all characters begin one cell after the one
// before them, within this share of a cell, over enough characters: in a
// heading of a proportional font, a few letters of one width in a row look
// like cells, and its spaces are half a cell wide.
constexpr double kCellTolerance = 0.15;
constexpr double kRegularShare = 0.85;
constexpr int kLeastSteps = 10;
// The cell is measured over characters at least this many apart, less one.
constexpr qsizetype kLeastMeasuredWord = 6;
// A word that follows without a space begins within this share of a cell of
// the place where the word before's characters without one would put it; a space
// puts it a whole cell further. Glyphs sit in their cells with different
// margins, and a proportional font's digits (as wide as one another) with a
// space between them land about half a cell further.
constexpr double kSameRunOffset = 0.35;
// And the blank between the two words' boxes is narrower than this share of
// a cell: a space in a monospace font leaves a cell or more of blank beside
// all but the widest glyphs.
constexpr double kNarrowerThanASpace = 0.8;

// The width of one cell: the median step per character between the left
// edges of characters at least a few apart in a word, which one box the
// engine misplaced does not move.
double cellWidth(const QList<Word> &words)
{
    std::vector<double> steps;
    for (const Word &word : words) {
        const QList<QRectF> &c = word.characters;
        for (qsizetype i = 0; i < c.size(); ++i) {
            for (qsizetype j = i + kLeastMeasuredWord - 1; j < c.size(); ++j)
                steps.push_back((c[j].left() - c[i].left()) / double(j - i));
        }
    }
    if (steps.empty())
        return 0;
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

bool isMonospace(const QList<Word> &words, double cell)
{
    int steps = 0, regular = 0;
    for (const Word &word : words) {
        for (qsizetype i = 1; i < word.characters.size(); ++i) {
            const double step = word.characters[i].left() - word.characters[i - 1].left();
            ++steps;
            if (std::abs(step - cell) <= kCellTolerance * cell)
                ++regular;
        }
    }
    return steps >= kLeastSteps && regular >= kRegularShare * steps;
}

// The words of the line `line` stands at, each with its characters' boxes.
QList<Word> wordsOf(const tesseract::ResultIterator &line)
{
    QList<Word> words;
    tesseract::ResultIterator it(line);
    do {
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !it.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            return {};
        Word word{QString::fromUtf8(text.get()), QRectF(left, top, right - left, bottom - top), {}};
        do {
            if (it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
                word.characters.append(QRectF(left, top, right - left, bottom - top));
        } while (!it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) && it.Next(tesseract::RIL_SYMBOL));
        words.append(std::move(word));
    } while (it.Next(tesseract::RIL_WORD) && !it.IsAtBeginningOf(tesseract::RIL_TEXTLINE));
    return words;
}

} // namespace

QString joined(const QList<Word> &words)
{
    if (words.size() < 2)
        return QString();
    for (const Word &word : words) {
        if (word.characters.isEmpty() || word.text.isEmpty())
            return QString();
    }
    const double cell = cellWidth(words);
    if (cell <= 0 || !isMonospace(words, cell))
        return QString();
    QString text = words.first().text;
    bool any = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const Word &before = words[i - 1];
        const Word &word = words[i];
        // From the word before's first character, whose place the engine
        // gets right far more often than its last one's.
        const double offset = (word.characters.first().left() - before.characters.first().left()) / cell
            - double(before.characters.size());
        const double blank = word.box.left() - before.box.right();
        if (std::abs(offset) < kSameRunOffset && blank < kNarrowerThanASpace * cell)
            any = true;
        else
            text += QLatin1Char(' ');
        text += word.text;
    }
    return any ? text : QString();
}

QString lineText(const tesseract::ResultIterator &line, const QString &text)
{
    const QList<Word> words = wordsOf(line);
    if (words.size() < 2)
        return text;
    QStringList spaced;
    for (const Word &word : words)
        spaced.append(word.text);
    if (spaced.join(QLatin1Char(' ')) != text)
        return text;
    const QString together = joined(words);
    return together.isEmpty() ? text : together;
}

} // namespace word_spacing
