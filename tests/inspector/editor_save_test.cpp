/*
 * Tests of how an edited screenshot's copy is named, written and rendered. copyName builds "base
 * suffix[ n].png" and shortens the base to stay within maxNameBytes. writeCopy puts bytes under
 * the first free name in a folder and never replaces an entry already there. save renders marks
 * onto an already upright image and writes a PNG beside the source. Every failure case also checks
 * that the folder is left as it was.
 */
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include "core/shot_file.h"
#include "platform/heif_image.h"
#include "inspector/editor_save.h"
#include "support/temp_home.h"

// Tests name only the fields of a mark they care about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Kind = Annotation::Kind;

// Lists every entry, hidden and system ones included, sorted by name, so a leftover temporary or
// hidden file would make the comparisons fail.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(EditorSave, CopyNamesCarryTheSuffixAndTheNumber)
{
    // Number 1 adds no number and 2 onward append it; a base already ending in the suffix is not
    // stripped, so "a edited" becomes "a edited edited.png".
    EXPECT_EQ(editor_save::copyName("Screenshot 2025", "redacted", 1), "Screenshot 2025 redacted.png");
    EXPECT_EQ(editor_save::copyName("Screenshot 2025", "edited", 2), "Screenshot 2025 edited 2.png");
    EXPECT_EQ(editor_save::copyName("a edited", "edited", 1), "a edited edited.png");
}

TEST(EditorSave, LongNamesAreShortenedAtACharacterBoundary)
{
    // Each base is far over the byte limit and mixes characters of different UTF-8 widths, so the
    // cut must land on a byte-safe and grapheme-safe point.
    const struct {
        QString base;
        const char *what;
    } cases[] = {
        {QString(300, u'a'), "ascii"},
        {QString(200, QChar(0x00e9)), "two-byte letters"},
        {QString::fromUtf8("x").repeated(3) + QString::fromUtf8("e\u0301").repeated(150), "combining accents"},
        {QString::fromUtf8("\U0001F469\u200D\U0001F4BB").repeated(40), "joined emoji"},
    };
    for (const auto &c : cases) {
        // Each number changes the suffix length, which moves the cut: " redacted.png" is 13 bytes
        // while " redacted 100000.png" is 20.
        for (int n : {1, 2, 999, 100000}) {
            const QString name = editor_save::copyName(c.base, "redacted", n);
            // The limit is on UTF-8 bytes, not on QChars: 200 "é" are 200 QChars but 400 bytes.
            EXPECT_LE(name.toUtf8().size(), editor_save::maxNameBytes) << c.what;
            // A split surrogate pair would not survive the round trip unchanged, so equality shows
            // no emoji was cut in half.
            EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << c.what;
            const QString suffix = n > 1 ? QStringLiteral(" redacted %1.png").arg(n) : QStringLiteral(" redacted.png");
            ASSERT_TRUE(name.endsWith(suffix)) << c.what;
            const QString kept = name.left(name.size() - suffix.size());
            EXPECT_TRUE(c.base.startsWith(kept)) << c.what;
            // The cut falls between user-perceived characters.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, c.base);
            // Positions are in UTF-16 units, which is what kept.size() counts.
            finder.setPosition(kept.size());
            EXPECT_TRUE(finder.isAtBoundary()) << c.what << " n=" << n;
            // As long as fits: one more character would not.
            finder.toNextBoundary();
            // Taking the next grapheme as well must overflow the limit, which shows the base was
            // cut as late as possible.
            EXPECT_GT((c.base.left(finder.position()) + suffix).toUtf8().size(), editor_save::maxNameBytes) << c.what;
        }
    }
}

TEST(EditorSave, WritesUnderTheFirstFreeNameAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The unnumbered name is taken by a file and number 2 by a folder, so 3 is the first free
    // name.
    ASSERT_TRUE(testing_support::writeFile(folder + "/shot edited.png", "theirs"));
    QDir(folder).mkdir("shot edited 2.png");
    const std::optional<QString> written = editor_save::writeCopy("ours", folder, "shot", "edited");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, folder + "/shot edited 3.png");
    QFile original(folder + "/shot edited.png");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The earlier file keeps its bytes: writeCopy never replaces.
    EXPECT_EQ(original.readAll(), "theirs");
    // No hidden file is left behind.
    EXPECT_EQ(entries(folder), QStringList({"shot edited 2.png", "shot edited 3.png", "shot edited.png"}));
}

TEST(EditorSave, AFolderThatIsAFileWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testing_support::writeFile(dir.path() + "/not a folder", "x"));
    // A path that is a regular file cannot hold the copy, and empty data is refused; both calls
    // return an empty optional.
    EXPECT_FALSE(editor_save::writeCopy("png", dir.path() + "/not a folder", "shot", "edited"));
    EXPECT_FALSE(editor_save::writeCopy(QByteArray(), dir.path(), "shot", "edited"));
    EXPECT_EQ(entries(dir.path()), QStringList({"not a folder"}));
}

TEST(EditorSave, TheCopyIsUprightWithoutTheSourcesMetadata)
{
    QTemporaryDir dir;
    // A photo stored sideways with an orientation tag and a comment.
    QImage stored(60, 40, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            stored.setPixel(x, y, qRgb(200, 0, 0));
    stored.setText("Description", "secret comment");
    const QString path = dir.path() + "/photo.jpg";
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));

    const QImage upright = shot_file::decode(path);
    // decode applies the orientation, so width and height swap.
    ASSERT_EQ(upright.size(), QSize(40, 60));
    const QList<Annotation> items{
        Annotation{QUuid::createUuid(), Kind::redact, {0.4, 0.4}, {0.6, 0.6}, 0, 0, QString()}};
    const editor_save::Outcome outcome = editor_save::save(upright, items, path);
    ASSERT_EQ(outcome.result, editor_save::Outcome::Result::saved);
    // The ".jpg" extension is dropped and the copy is always a PNG.
    EXPECT_EQ(outcome.path, dir.path() + "/photo redacted.png");

    QFile file(outcome.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // PNG metadata chunk names and the comment's text must be absent from the bytes.
    for (const char *chunk : {"eXIf", "tEXt", "iTXt", "zTXt", "secret"})
        EXPECT_FALSE(bytes.contains(chunk)) << chunk;
    QImageReader reader(outcome.path);
    reader.setAutoTransform(true);
    const QImage copy = reader.read();
    EXPECT_EQ(copy.size(), QSize(40, 60));
    // With no orientation stored, auto-transform leaves the pixels as written.
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
    // The red corner of the stored image is upright at the top right.
    EXPECT_GT(qRed(copy.pixel(35, 4)), 150);
    EXPECT_LT(qGreen(copy.pixel(35, 4)), 80);
    // (20, 30) is the centre of 40×60, inside the 0.4–0.6 redaction, which is painted pure black.
    EXPECT_EQ(copy.pixel(20, 30), qRgb(0, 0, 0));
}

TEST(EditorSave, AHeicShotGetsAPngCopyNamedWithoutItsExtension)
{
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 140, 90));
    const QByteArray heic = heif_codec::encode(image, 0.9);
    // Without a HEIC encoder on this platform there is nothing to decode, so the test is skipped.
    if (heic.isEmpty())
        GTEST_SKIP() << "no HEIC encoder here";
    const QString path = dir.path() + "/Screenshot.HEIC";
    ASSERT_TRUE(testing_support::writeFile(path, heic));
    const QImage decoded = shot_file::decode(path);
    ASSERT_EQ(decoded.size(), QSize(64, 48));
    const editor_save::Outcome outcome = editor_save::save(
        decoded, {Annotation{QUuid::createUuid(), Kind::blur, {0, 0}, {0.5, 0.5}, 0, 0, QString()}}, path);
    ASSERT_EQ(outcome.result, editor_save::Outcome::Result::saved);
    // The upper-case ".HEIC" extension is dropped too, and a blur mark also takes the " redacted"
    // suffix.
    EXPECT_EQ(outcome.path, dir.path() + "/Screenshot redacted.png");
    EXPECT_EQ(QImageReader(outcome.path).format(), "png");
    EXPECT_EQ(QImage(outcome.path).size(), QSize(64, 48));
}

TEST(EditorSave, RenderFailureWritesNothing)
{
    QTemporaryDir dir;
    // A null image cannot be rendered. The result is renderFailed with no path, and the folder
    // stays empty.
    const editor_save::Outcome outcome = editor_save::save(QImage(), {Annotation{QUuid::createUuid(), Kind::box}},
                                                           dir.path() + "/gone.png");
    EXPECT_EQ(outcome.result, editor_save::Outcome::Result::renderFailed);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

} // namespace
