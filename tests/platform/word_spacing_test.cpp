// The engine splits long tokens in monospace text where a narrow glyph leaves
// a wide blank; such words are joined again, and text whose words the picture
// does space keeps every space.
#include "platform/word_spacing.h"

#include "platform/tesseract_engine.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

using word_spacing::Word;

// A word of `text` whose characters stand in cells of `cell` pixels from
// `cells` cells after x = 10, each `inset` into its cell and `ink` wide.
Word placed(const QString &text, double cell, double cells, double inset = 1, double ink = 0)
{
    Word word{text, {}, {}};
    if (ink <= 0)
        ink = cell - 2 * inset;
    for (qsizetype i = 0; i < text.size(); ++i)
        word.characters.append(QRectF(10 + (cells + double(i)) * cell + inset, 5, ink, 16));
    word.box = word.characters.first() | word.characters.last();
    return word;
}

struct Line {
    const char *text;
    const char *font;
    int size;
    bool darkTerminal;
    bool bold = false;
};

QImage paint(const QList<Line> &lines)
{
    int width = 200;
    for (const Line &line : lines) {
        QFont font(QString::fromLatin1(line.font));
        font.setPixelSize(line.size);
        font.setBold(line.bold);
        width = std::max(width, QFontMetrics(font).horizontalAdvance(QString::fromLatin1(line.text)) + 60);
    }
    QImage image(width, 40 + 42 * int(lines.size()), QImage::Format_RGB32);
    image.fill(lines.first().darkTerminal ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setPen(lines.first().darkTerminal ? QColor(0xd3, 0xd7, 0xcf) : QColor(Qt::black));
    int y = 36;
    for (const Line &line : lines) {
        QFont font(QString::fromLatin1(line.font));
        font.setPixelSize(line.size);
        font.setBold(line.bold);
        painter.setFont(font);
        painter.drawText(24, y, QString::fromLatin1(line.text));
        y += 42;
    }
    return image;
}

QStringList readLines(const QImage &image)
{
    QStringList texts;
    if (const auto lines = tesseract_engine::readLines(image)) {
        for (const tesseract_engine::Line &line : *lines) {
            if (!line.text.trimmed().isEmpty())
                texts.append(line.text);
        }
    }
    return texts;
}

} // namespace

TEST(WordSpacingTest, JoinsOnlyWordsInTheNextCellOfAMonospaceLine)
{
    const double cell = 14.4;
    struct Case {
        const char *what;
        QList<Word> words;
        QString joined;
    };
    Word overrun = placed("GITHUB_TOKEN=ghp_tT3Ky9", cell, 0);
    overrun.box.setRight(overrun.box.right() + 3 * cell);
    // "m" read as "rn": two characters in its one cell.
    Word misread = placed("abcdefgm", cell, 0);
    misread.text = QStringLiteral("abcdefgrn");
    const QRectF m = misread.characters.takeLast();
    misread.characters << QRectF(m.left(), m.top(), m.width() / 2, m.height())
                       << QRectF(m.center().x(), m.top(), m.width() / 2, m.height());
    const Case cases[] = {
        {"a token split where a narrow glyph leaves a blank",
         {placed("ghp_R8mT2vXq9LzW4kPj", cell, 0), placed("7NcY3bHT6DsAlgUeQKoQ", cell, 20, 3)},
         "ghp_R8mT2vXq9LzW4kPj7NcY3bHT6DsAlgUeQKoQ"},
        {"split twice, a command with real spaces before it",
         {placed("$", cell, 0), placed("echo", cell, 2), placed("xoxb-2741836502", cell, 7), placed("-", cell, 22, 4),
          placed("5918273645-Qm3", cell, 23)},
         "$ echo xoxb-2741836502-5918273645-Qm3"},
        {"a word one cell on, as every space of a terminal leaves",
         {placed("export", cell, 0), placed("TOKEN=abcdef", cell, 7), placed("now", cell, 20)}, ""},
        {"columns several cells apart", {placed("subtotal", cell, 0), placed("42", cell, 12)}, ""},
        {"a word's box grown over the next one's, which the cells place a space away",
         {overrun, placed("rMxQz", cell, 24)}, ""},
        // Digits are as wide as one another in most fonts: a space of a
        // proportional font puts the next number about half a cell on.
        {"numbers in a proportional font", {placed("2741836502", cell, 0), placed("5918273645", cell, 10.5)}, ""},
        {"a word read with a character more than it has cells, a space after it",
         {misread, placed("ijkl", cell, 9)}, ""},
        {"a line of one word", {placed("ghp_R8mT2vXq9LzW4kPj", cell, 0)}, ""},
        {"no word long enough to measure a cell", {placed("ab", cell, 0), placed("cd", cell, 2)}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(word_spacing::joined(c.words), c.joined) << c.what;

    // Characters of a proportional font do not fall in cells.
    Word proportional{"Millimetre", {}, {}};
    const double advances[] = {20, 6, 6, 6, 6, 20, 12, 8, 9, 12};
    double x = 10;
    for (const double advance : advances) {
        proportional.characters.append(QRectF(x + 1, 5, advance - 2, 16));
        x += advance;
    }
    proportional.box = proportional.characters.first() | proportional.characters.last();
    Word next{"x", {}, {QRectF(x + 1, 5, 10, 16)}};
    next.box = next.characters.first();
    EXPECT_EQ(word_spacing::joined({proportional, next}), "");
}

TEST(WordSpacingTest, TheEngineReadsLongTokensOfATerminalWhole)
{
    if (!tesseract_engine::available())
        GTEST_SKIP() << "no text recognition engine here";
    const char *const tokens[] = {"ghp_R8mT2vXq9LzW4kPj7NcY3bHT6DsAlgUeQKoQ", "xoxb-2741836502-5918273645-Qm3XvTz8LpW9aRk2",
                                  "GITHUB_TOKEN=ghp_tT3Ky9eghfab4MfYmD9hHYmHrGKm6b7rMxQz"};
    for (const bool dark : {true, false}) {
        QList<Line> lines;
        for (const char *token : tokens)
            lines.append(Line{token, "DejaVu Sans Mono", 16, dark});
        const QStringList read = readLines(paint(lines));
        ASSERT_EQ(read.size(), qsizetype(std::size(tokens))) << read.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < read.size(); ++i) {
            // Read as one word, each character in its place: at most a
            // character or two misread.
            const QString token = QString::fromLatin1(tokens[i]);
            int misread = read[i].size() == token.size() ? 0 : 99;
            for (qsizetype k = 0; misread < 99 && k < token.size(); ++k)
                misread += read[i][k] == token[k] ? 0 : 1;
            EXPECT_LE(misread, 2) << "\"" << tokens[i] << "\"" << (dark ? " on a dark terminal" : " on a light one")
                                  << " read \"" << read[i].toStdString() << "\"";
        }
    }
}

// One font a case: each reads a dozen pages, and the sanitizer build reads slowly.
class OrdinaryTextSpacing : public testing::TestWithParam<const char *> {};

TEST_P(OrdinaryTextSpacing, TheEngineKeepsEverySpace)
{
    const char *const font = GetParam();
    if (!tesseract_engine::available())
        GTEST_SKIP() << "no text recognition engine here";
    const char *const prose[] = {
        "Please find the attached file in my last mail, I will try it.",
        "The quick brown fox jumps over the lazy dog at 10:42 today.",
        "if (count > 0) { return items[i] + offset; }",
        "drwxr-xr-x 2 alex alex 4096 Mar 14 09:12 build",
        "Order 2741 8365 ships in 3 to 5 days from 1204 Main St",
        "PID 27418 USER alex CPU 3.5 MEM 12.0 TIME 0:42",
        "Harbour Schedule",
        "Account 4417 Berlin",
    };
    // Body text, and headings in bold.
    for (const int size : {12, 14, 16, 20, 32, 40}) {
        for (const bool dark : {true, false}) {
            QList<Line> lines;
            QStringList printedLines;
            for (const char *text : prose) {
                lines.append(Line{text, font, size, dark, size >= 32});
                printedLines.append(QString::fromLatin1(text));
            }
            const QString printed = printedLines.join(QLatin1Char('\n'));
            const QString read = readLines(paint(lines)).join(QLatin1Char('\n'));
            // No two neighbouring words of a line come back as one.
            for (const char *text : prose) {
                const QStringList words = QString::fromLatin1(text).split(QLatin1Char(' '));
                for (qsizetype i = 1; i < words.size(); ++i) {
                    const QString glued = words[i - 1] + words[i];
                    EXPECT_FALSE(read.count(glued) > printed.count(glued))
                        << font << " " << size << " px" << (dark ? " dark" : "") << ": \"" << glued.toStdString()
                        << "\" in " << read.toStdString();
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WordSpacingTest, OrdinaryTextSpacing,
                         testing::Values("DejaVu Sans Mono", "Nimbus Mono PS", "DejaVu Sans", "Nimbus Sans",
                                         "DejaVu Serif"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             QString name = QString::fromLatin1(info.param);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });
