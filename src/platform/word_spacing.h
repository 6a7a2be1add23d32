// Puts back together the words of a recognised line that the engine split
// where the picture shows no space: long keys and tokens in terminals, whose
// narrow glyphs leave wide blanks inside them.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace tesseract {
class ResultIterator;
}

namespace word_spacing {

struct Word {
    QString text;
    // In the pixels the engine read: the word's and each of its characters'.
    QRectF box;
    QList<QRectF> characters;
};

// The line's text from its words, one space between words as the engine
// puts it, none where the next word follows without a space: in a line set
// in a monospace font, it begins in the very cell after the last character
// and closer than a space leaves. Text of other fonts keeps every space.
// Empty when no words are joined.
QString joined(const QList<Word> &words);

// The text of the line that `line` stands at the start of, as the engine gave
// it (`text`), with its split words joined.
QString lineText(const tesseract::ResultIterator &line, const QString &text);

} // namespace word_spacing
