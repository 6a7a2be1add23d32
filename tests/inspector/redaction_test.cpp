// A redacted copy must not give back the words it covers: the saved file is
// read again with the program's own text recognition.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/ocr.h"
#include "core/sensitive.h"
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

struct SecretShot {
    const char *what;
    const char *font;
    int size;
    // Lines as drawn; the secret's pieces are the ones `secret` holds.
    QStringList lines;
    QString secret;
    QString kind;
};

QImage paint(const SecretShot &shot)
{
    QImage image(1000, 60 + 40 * int(shot.lines.size()), QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf6));
    QPainter painter(&image);
    QFont font(QString::fromLatin1(shot.font));
    font.setPixelSize(shot.size);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    for (qsizetype i = 0; i < shot.lines.size(); ++i)
        painter.drawText(30, 50 + 40 * int(i), shot.lines[i]);
    return image;
}

// Every stretch of six characters of the secret.
QStringList piecesOf(const QString &secret)
{
    QStringList pieces;
    for (qsizetype i = 0; i + 6 <= secret.size(); ++i)
        pieces.append(secret.mid(i, 6));
    return pieces;
}

// Covers the secrets "Cover Secrets" finds in a painted shot, saves the copy
// and reads it back: no six characters of the secret in a row are readable,
// and the shot's last line, no secret, still is.
void expectCoveredInTheSavedCopy(const SecretShot &shot)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Screenshot secret.png";
    ASSERT_TRUE(paint(shot).save(path));
    const QImage source = shot_file::decode(path);
    const ocr::Recognition read = ocr::recognizeImage(source);
    if (read.blocks.isEmpty())
        GTEST_SKIP() << "no text recognition engine here";
    ASSERT_TRUE(sensitive::kinds(read.text).contains(shot.kind)) << shot.what << ": " << read.text.toStdString();

    EditorModel model;
    model.setBlocks(read.blocks);
    model.coverSensitive([](const QString &text) { return sensitive::matches(text); });
    const editor_save::Outcome outcome = editor_save::save(source, model.items(), path);
    ASSERT_EQ(outcome.result, editor_save::Outcome::Result::saved) << shot.what;

    const ocr::Recognition again = ocr::recognizeFile(outcome.path);
    for (const QString &piece : piecesOf(shot.secret))
        EXPECT_FALSE(again.text.contains(piece, Qt::CaseInsensitive))
            << shot.what << ": \"" << piece.toStdString() << "\" is readable in " << again.text.toStdString();
    EXPECT_TRUE(again.text.contains(shot.lines.last(), Qt::CaseInsensitive))
        << shot.what << ": " << again.text.toStdString();
}

// "Cover Secrets" covers every line a secret runs on, wrapped over lines or
// named in a .env file, and the saved copy gives none of it back.
TEST(CoverSecrets, LeavesNothingOfAWrappedOrNamedSecretInTheSavedCopy)
{
    const QString jwt = QStringLiteral(
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIn0."
        "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV");
    const QString key = QStringLiteral("sk-Rt8QwL2mZ9xK4vB7nJ3pY6cHd4TbW8sQ");
    const SecretShot shots[] = {
        {"a web token over three lines of a chat",
         "DejaVu Sans",
         18,
         {"Sam: here is the token for staging", jwt.left(37), jwt.mid(37, 36), jwt.mid(73), "Sam: thanks, works now"},
         jwt,
         "Token"},
        // Its first line alone is a key already.
        {"a key over two lines of a terminal",
         "DejaVu Sans Mono",
         16,
         {"$ cat key.txt", key.left(26), key.mid(26), "$ git status"},
         key,
         "API key"},
        {"a password in a .env file",
         "DejaVu Sans Mono",
         16,
         {"DB_HOST=db.internal", "DB_USER=app", "DB_PASSWORD=Vq7mZ2kLp9Rt", "DEBUG=false"},
         "Vq7mZ2kLp9Rt",
         "Password"},
    };
    for (const SecretShot &shot : shots)
        expectCoveredInTheSavedCopy(shot);
}

// A labelled value wrapped over lines, a key text recognition splits into
// words and a key word in quotes are covered whole too.
TEST(CoverSecrets, LeavesNothingOfASplitOrQuotedSecretInTheSavedCopy)
{
    const QString bearer =
        QStringLiteral("Zx9Qm2Lp7Rt4Kv8NwB3cHy6Td1Gs5Fa0Je2Uo9Ik4Ml7Pn2Qr8Sv3Xw5Yb1Zc6Ad9Be4Cf7Dg0EhQ3rS");
    const QString projectKey = QStringLiteral("sk-proj-Xq4b9TzR2mLw8KpNc5VdH7jT3eWq9");
    const QString jwt =
        QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fw");
    const SecretShot shots[] = {
        // As a terminal 46 columns wide wraps it.
        {"a bearer token wrapped over three lines of a terminal",
         "DejaVu Sans Mono",
         14,
         {"$ curl -s api.internal/v1/me -H", "Authorization: Bearer " + bearer.left(24), bearer.mid(24, 46),
          bearer.mid(70), "$ exit"},
         bearer,
         "Token"},
        {"a key named in a .env file, its tail wrapped",
         "DejaVu Sans Mono",
         16,
         {"DB_HOST=db.internal", "OPENAI_API_KEY=" + projectKey.left(31), projectKey.mid(31), "DEBUG=false"},
         projectKey,
         "Password"},
        // Read "sk- proj -Xq4b…": three characters after "=".
        {"a project key split at its hyphens",
         "DejaVu Sans Mono",
         14,
         {"DB_HOST=db.internal", "OPENAI_API_KEY=" + projectKey, "DEBUG=false"},
         projectKey,
         "Password"},
        {"a web token read as words in a chat",
         "Liberation Sans",
         16,
         {"Sam: the staging cookie", jwt, "Sam: thanks, works now"},
         jwt,
         "Token"},
        {"a password in a JSON file",
         "DejaVu Sans Mono",
         16,
         {"{\"user\": \"app\",", "\"password\": \"Vq7mZ2kLp9Rt\",", "\"port\": 5432}"},
         "Vq7mZ2kLp9Rt",
         "Password"},
    };
    for (const SecretShot &shot : shots)
        expectCoveredInTheSavedCopy(shot);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Redaction, ::testing::Values(Annotation::Kind::redact, Annotation::Kind::blur),
                         [](const auto &info) { return Annotation::rawValue(info.param).toStdString(); });

} // namespace
