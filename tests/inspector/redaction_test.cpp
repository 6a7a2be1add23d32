// A redacted copy must not give back the words it covers: the saved file is
// read again with the program's own text recognition.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/ocr.h"
#include "core/shot_file.h"
#include "inspector/editor_model.h"
#include "inspector/editor_save.h"

namespace {

const QStringList words = {"HARBOUR", "LANTERN", "QUARTZ", "MEADOW"};

QImage screenshotWithText()
{
    QImage image(900, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(40, 60, QStringLiteral("token HARBOUR LANTERN"));
    painter.drawText(40, 140, QStringLiteral("password QUARTZ MEADOW"));
    return image;
}

QStringList wordsIn(const QString &text)
{
    QStringList found;
    for (const QString &word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            found << word;
    }
    return found;
}

class Redaction : public ::testing::TestWithParam<Annotation::Kind> {};

TEST_P(Redaction, TheSavedCopyGivesBackNoneOfTheCoveredWords)
{
    QTemporaryDir dir;
    const QString shot = dir.path() + "/Screenshot words.png";
    ASSERT_TRUE(screenshotWithText().save(shot));
    const QImage source = shot_file::decode(shot);
    const ocr::Recognition read = ocr::recognizeImage(source);
    if (read.blocks.isEmpty())
        GTEST_SKIP() << "no text recognition engine here";
    ASSERT_EQ(wordsIn(read.text), words) << read.text.toStdString();

    // Every recognised line covered, as "Cover All Text" does, in the kind asked for.
    EditorModel model;
    model.setBlocks(read.blocks);
    model.coverAllText();
    QList<Annotation> items = model.items();
    for (Annotation &mark : items)
        mark.kind = GetParam();
    const editor_save::Outcome outcome = editor_save::save(source, items, shot);
    ASSERT_EQ(outcome.result, editor_save::Outcome::Result::saved);

    const ocr::Recognition again = ocr::recognizeFile(outcome.path);
    EXPECT_TRUE(wordsIn(again.text).isEmpty()) << again.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, Redaction, ::testing::Values(Annotation::Kind::redact, Annotation::Kind::blur),
                         [](const auto &info) { return Annotation::rawValue(info.param).toStdString(); });

} // namespace
