/*
 * Tests shot_file, the helpers that classify, name, move, copy, inspect and decode screenshot
 * files, against real files in a temporary home. Helpers at the top build image bytes in memory:
 * encoded images from QImageWriter, a hand-packed GIF, and a JPEG with an inserted EXIF
 * orientation segment. quadrants paints four coloured blocks whose pixels the decode tests sample.
 * Naming tests pin the " N" suffix uniqueURL picks, which the move and copy tests rely on when a
 * target name is taken. Further tests cover metadata fallbacks, extended-attribute capture marks,
 * and decoders that must return nothing for folders and named pipes instead of blocking.
 */
#include "core/shot_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/heif_image.h"
#include "support/temp_home.h"

namespace {

// Encodes into an in-memory buffer; if the writer cannot produce format the returned bytes are
// empty.
QByteArray encodedImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// An APP1 segment holding only the EXIF orientation tag, big-endian.
QByteArray exifOrientation(quint16 orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    // The orientation value is written high byte first, matching the big-endian TIFF header.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: a 26-byte TIFF block plus
    // the 6-byte header gives a 32-byte payload, so the length is 34.
    const quint16 length = quint16(payload.size() + 2);
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
}

QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // Inserts the segment right after the first two bytes, the JPEG start-of-image marker, so it
    // precedes every other segment.
    return jpeg.left(2) + exifOrientation(orientation) + jpeg.mid(2);
}

bool isRed(QRgb pixel)
{
    // Loose thresholds let lossy formats such as JPEG, WebP and HEIC still match after colour
    // drift.
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 90 && qGreen(pixel) < 90;
}

QImage quadrants(int width, int height)
{
    // Odd sizes give the right column and bottom row the remainder, so the four blocks cover the
    // whole image; for 30 × 20 each block is 15 × 10, red top-left and blue bottom-left.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// Qt reads GIF but cannot write it: a four-colour GIF whose LZW stream never
// grows past 3-bit codes (a clear code before every second pixel).
QByteArray quadrantsGif(int width, int height)
{
    // Width and height are written low byte first, as GIF stores them.
    QByteArray gif("GIF89a", 6);
    gif += char(width & 0xff);
    gif += char(width >> 8);
    gif += char(height & 0xff);
    gif += char(height >> 8);
    gif += char(0x81); // global colour table of 4 entries
    gif += QByteArray("\x00\x00", 2);
    gif += QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    gif += ',';
    gif += QByteArray(4, '\0');
    gif += char(width & 0xff);
    gif += char(width >> 8);
    gif += char(height & 0xff);
    gif += char(height >> 8);
    gif += char(0);
    gif += char(2); // minimum code size

    // With minimum code size 2 the clear code is 4 and the end code is 5, and codes are 3 bits
    // wide.
    QList<int> codes;
    int pending = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pending % 2 == 0)
                codes.append(4);
            // Palette index 0 for the top-left quadrant, 1 top-right, 2 bottom-left and 3
            // bottom-right.
            const int colour = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            codes.append(colour);
            ++pending;
        }
    }
    codes.append(5);
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed least significant bit first, as GIF requires; 30 × 20 gives 300 clear
    // codes, 600 pixel codes and one end code, 2703 bits, which fill 338 bytes.
    for (int code : codes) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data += char(bits & 0xff);
    // The data is cut into sub-blocks of at most 255 bytes, each led by its length: 338 bytes
    // become blocks of 255 and 83, then a zero-length block ends the image and ';' ends the file.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += ';';
    return gif;
}

bool makeSymlink(const QString &target, const QString &link)
{
    // Creates the link even when target does not exist, which the dangling-link cases need.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file reads the same as
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ShotFileTest : public ::testing::Test {
protected:
    // All test files live under files/ in the temporary home.
    QString path(const QString &name) const { return home.path("files/" + name); }
    void touch(const QString &name, const QByteArray &bytes = "x")
    {
        ASSERT_TRUE(testing_support::writeFile(path(name), bytes)) << qPrintable(name);
    }

    testing_support::TempHome home;
};

} // namespace

// Matching is case-insensitive and looks only at the suffix of the last path component: .tif is
// not listed though .tiff is, "png" alone has no suffix, and a folder named a.png does not make
// its contents images.
TEST_F(ShotFileTest, ImageExtensions)
{
    EXPECT_EQ(shot_file::imageTypes().size(), 7);
    struct Row {
        const char *path;
        bool image;
    };
    const Row rows[] = {
        {"/a/Shot.png", true}, {"/a/Shot.PNG", true}, {"/a/b.jpeg", true}, {"/a/b.HEIC", true},
        {"/a/b.tif", false},   {"/a/b.tiff", true},   {"/a/b.webp", true}, {"/a/b.gif", true},
        {"/a/png", false},     {"/a.png/b", false},   {"/a/b.txt", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shot_file::hasImageExtension(QString::fromUtf8(row.path)), row.image) << row.path;
}

// uniqueURL keeps the name when free, otherwise inserts " N" before the extension with the lowest
// free N from 2. A folder or a dangling symbolic link at a candidate name counts as taken, and a
// gap such as a missing "a 2.png" is filled.
TEST_F(ShotFileTest, UniqueURLTable)
{
    struct Row {
        const char *name;
        QStringList existing;
        QStringList folders;
        QStringList danglingLinks;
        const char *expected;
    };
    const Row rows[] = {
        {"nothing there", {}, {}, {}, "a.png"},
        {"taken", {"a.png"}, {}, {}, "a 2.png"},
        {"two taken", {"a.png", "a 2.png"}, {}, {}, "a 3.png"},
        {"folder counts", {"a.png"}, {"a 2.png"}, {}, "a 3.png"},
        {"folder at the name itself", {}, {"a.png"}, {}, "a 2.png"},
        {"dangling link counts", {"a.png"}, {}, {"a 2.png"}, "a 3.png"},
        {"gap is used", {"a.png", "a 3.png"}, {}, {}, "a 2.png"},
    };
    for (const Row &row : rows) {
        // Fresh home per row, so files from one row do not affect the next.
        testing_support::TempHome rowHome;
        const QString dir = rowHome.path("d");
        QDir().mkpath(dir);
        for (const QString &name : row.existing)
            ASSERT_TRUE(testing_support::writeFile(dir + "/" + name, "x"));
        for (const QString &name : row.folders)
            ASSERT_TRUE(QDir().mkpath(dir + "/" + name));
        for (const QString &name : row.danglingLinks)
            ASSERT_TRUE(makeSymlink(dir + "/missing-target", dir + "/" + name));
        EXPECT_EQ(shot_file::uniqueURL(dir + "/a.png"), dir + "/" + row.expected) << row.name;
    }
}

// The number goes before the last suffix only, an existing " 2" is not incremented but followed by
// another, and a leading dot is not treated as a suffix.
TEST_F(ShotFileTest, UniqueURLNameForms)
{
    touch("Notes");
    touch("Shot 2.png");
    touch("archive.tar.gz");
    touch(".hidden");
    EXPECT_EQ(shot_file::uniqueURL(path("Notes")), path("Notes 2"));
    EXPECT_EQ(shot_file::uniqueURL(path("Shot 2.png")), path("Shot 2 2.png"));
    EXPECT_EQ(shot_file::uniqueURL(path("archive.tar.gz")), path("archive.tar 2.gz"));
    EXPECT_EQ(shot_file::uniqueURL(path(".hidden")), path(".hidden 2"));
}

// With a.png and "a 2.png" through "a 1000.png" all taken, the search goes on to 1001.
TEST_F(ShotFileTest, UniqueURLKeepsCountingPast999)
{
    touch("a.png");
    for (int n = 2; n <= 1000; ++n)
        touch(QStringLiteral("a %1.png").arg(n));
    EXPECT_EQ(shot_file::uniqueURL(path("a.png")), path("a 1001.png"));
}

// Moving onto a taken name puts the file at the uniqueURL name and leaves the existing file
// intact; the result is an optional path, empty when the move fails.
TEST_F(ShotFileTest, MoveNeverReplaces)
{
    touch("in/Shot.png", "new");
    touch("out/Shot.png", "old");
    const auto moved = shot_file::moveWithoutReplacing(path("in/Shot.png"), path("out/Shot.png"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, path("out/Shot 2.png"));
    EXPECT_EQ(contents(path("out/Shot.png")), "old");
    EXPECT_EQ(contents(path("out/Shot 2.png")), "new");
    EXPECT_FALSE(QFile::exists(path("in/Shot.png")));

    touch("in/Free.png", "free");
    EXPECT_EQ(shot_file::moveWithoutReplacing(path("in/Free.png"), path("out/Free.png")), path("out/Free.png"));
    // A missing source fails without creating anything at the target.
    EXPECT_FALSE(shot_file::moveWithoutReplacing(path("in/Missing.png"), path("out/Missing.png")));
    EXPECT_FALSE(QFile::exists(path("out/Missing.png")));

    // A dangling link at the target is not followed or replaced.
    touch("in/Link.png", "link");
    ASSERT_TRUE(makeSymlink(path("nowhere"), path("out/Link.png")));
    EXPECT_EQ(shot_file::moveWithoutReplacing(path("in/Link.png"), path("out/Link.png")), path("out/Link 2.png"));
    // nowhere still not existing shows the move did not write through the link.
    EXPECT_FALSE(QFile::exists(path("nowhere")));

    // Moving a file onto itself leaves it alone.
    EXPECT_EQ(shot_file::moveWithoutReplacing(path("out/Free.png"), path("out/Free.png")), path("out/Free.png"));
    EXPECT_EQ(contents(path("out/Free.png")), "free");
}

TEST_F(ShotFileTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // /dev/shm is a separate in-memory file system on most Linux systems; the test skips when it
    // is missing or shares a device with the home.
    QTemporaryDir other(QStringLiteral("/dev/shm/lumbrix-test-XXXXXX"));
    struct stat a {}, b {};
    touch("Shot.png", "across");
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(path("Shot.png")).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    // A taken name on the other side makes the cross-device move pick a unique name too.
    ASSERT_TRUE(testing_support::writeFile(other.filePath("Shot.png"), "there"));
    const auto moved = shot_file::moveWithoutReplacing(path("Shot.png"), other.filePath("Shot.png"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, other.filePath("Shot 2.png"));
    EXPECT_EQ(contents(other.filePath("Shot 2.png")), "across");
    EXPECT_EQ(contents(other.filePath("Shot.png")), "there");
    EXPECT_FALSE(QFile::exists(path("Shot.png")));
}

TEST_F(ShotFileTest, CopyNeverReplacesAndKeepsTheModificationTime)
{
    touch("a.png", "source");
    touch("b.png", "kept");
    // Access and modification times are both set to one billion seconds after the epoch, so the
    // copy's time can be compared exactly.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("a.png")).constData(), old, 0), 0);
    const auto copied = shot_file::copyWithoutReplacing(path("a.png"), path("b.png"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, path("b 2.png"));
    EXPECT_EQ(contents(path("b.png")), "kept");
    EXPECT_EQ(contents(path("b 2.png")), "source");
    EXPECT_EQ(contents(path("a.png")), "source");
    // The copy carries the source's modification time, not the time it was made.
    EXPECT_EQ(QFileInfo(path("b 2.png")).lastModified().toSecsSinceEpoch(), 1000000000);
    EXPECT_FALSE(shot_file::copyWithoutReplacing(path("missing.png"), path("c.png")));
    EXPECT_FALSE(QFile::exists(path("c.png")));
}

// Files that are not images, or do not exist, give zero sizes and null images instead of errors;
// size reads 20 for the 20-byte text, and created falls back to the current time for a missing
// file.
TEST_F(ShotFileTest, MetadataFallbacks)
{
    touch("text.png", "this is not an image");
    EXPECT_EQ(shot_file::dimensions(path("text.png")), QSize(0, 0));
    EXPECT_TRUE(shot_file::thumbnail(path("text.png"), 64).isNull());
    EXPECT_TRUE(shot_file::decode(path("text.png")).isNull());
    EXPECT_EQ(shot_file::size(path("missing.png")), 0);
    EXPECT_EQ(shot_file::size(path("text.png")), 20);
    EXPECT_NEAR(shot_file::created(path("missing.png")), nowTimeStamp(), 5);
    // The text file was made during this test, so its creation time is near now; the wider margin
    // allows for slow setup.
    EXPECT_NEAR(shot_file::created(path("text.png")), nowTimeStamp(), 60);
    EXPECT_EQ(shot_file::dimensions(path("missing.png")), QSize(0, 0));
    EXPECT_TRUE(shot_file::thumbnail(path("missing.png"), 64).isNull());
    for (const char *name : {"text.png", "missing.png"})
        EXPECT_TRUE(shot_file::displayThumbnail(path(name), 64).isNull()) << name;
}

TEST_F(ShotFileTest, CreatedIsTheEarlierOfBirthAndModification)
{
    // A shot copied into a folder is born now but keeps the modification time
    // of the capture; a shot edited later was born before its modification.
    struct Case {
        const char *name;
        TimeStamp modified; // seconds from now
        TimeStamp expected; // seconds from now
    };
    const Case cases[] = {
        {"copied.png", -2 * 86400.0, -2 * 86400.0},
        {"copied long ago.png", -20 * 365 * 86400.0, -20 * 365 * 86400.0},
        {"edited later.png", 3600, 0},
    };
    for (const Case &c : cases) {
        touch(c.name);
        const TimeStamp start = nowTimeStamp();
        // The modification time is set relative to start: two days back, twenty years back, or one
        // hour ahead.
        const time_t modified = time_t(start + c.modified);
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(c.name)).constData(), times, 0), 0);
        struct statx st {};
        // statx reports in stx_mask whether this file system supplies a birth time.
        ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(path(c.name)).constData(), 0, STATX_BTIME, &st), 0);
        if (!(st.stx_mask & STATX_BTIME) && c.modified > 0)
            continue; // no birth time here: the modification time is all there is
        // "edited later" expects now, because its birth time is earlier than its future
        // modification time.
        EXPECT_NEAR(shot_file::created(path(c.name)), start + c.expected, 5) << c.name;
    }
}

// Each file holds the format in its row regardless of its extension, so a JPEG named .png and a
// PNG named .heic must still decode.
TEST_F(ShotFileTest, DecodesByContentNotByName)
{
    const QImage image = quadrants(30, 20);
    struct Row {
        const char *name;
        const char *format;
    };
    const Row rows[] = {
        {"a.png", "png"},  {"a.jpg", "jpeg"},       {"a.gif", "gif"},         {"a.tiff", "tiff"},
        {"a.webp", "webp"}, {"jpeg-named.png", "jpeg"}, {"png-named.heic", "png"},
    };
    for (const Row &row : rows) {
        // GIF comes from the hand-built encoder, since QImageWriter cannot write it.
        touch(row.name, qstrcmp(row.format, "gif") == 0 ? quadrantsGif(30, 20) : encodedImage(image, row.format));
        EXPECT_EQ(shot_file::dimensions(path(row.name)), QSize(30, 20)) << row.name;
        const QImage decoded = shot_file::decode(path(row.name));
        EXPECT_EQ(decoded.size(), QSize(30, 20)) << row.name;
        // Pixel (3, 3) lies in the red top-left block and (3, 16) in the blue bottom-left one,
        // whose rows start at 10.
        EXPECT_TRUE(!decoded.isNull() && isRed(decoded.pixel(3, 3)) && isBlue(decoded.pixel(3, 16))) << row.name;
        // A limit of 15 scales the longest side from 30 to 15 and keeps 3:2, giving 15 × 10.
        EXPECT_EQ(shot_file::thumbnail(path(row.name), 15).size(), QSize(15, 10)) << row.name;
        EXPECT_EQ(shot_file::thumbnail(path(row.name), 64).size(), QSize(30, 20)) << row.name << " is never enlarged";
        // The quicker route for showing: same size and picture.
        QSize original;
        const QImage shown = shot_file::displayThumbnail(path(row.name), 15, &original);
        EXPECT_EQ(shown.size(), QSize(15, 10)) << row.name;
        EXPECT_EQ(original, QSize(30, 20)) << row.name;
        // At 15 × 10 the blocks split at row 5, so (2, 2) is red and (2, 8) blue.
        EXPECT_TRUE(!shown.isNull() && isRed(shown.pixel(2, 2)) && isBlue(shown.pixel(2, 8))) << row.name;
        EXPECT_EQ(shot_file::displayThumbnail(path(row.name), 64).size(), QSize(30, 20)) << row.name;
    }
}

TEST_F(ShotFileTest, RotatedPhotoThumbnailIsUpright)
{
    // Orientation 6: the stored image is shown turned 90° clockwise, so its
    // bottom-left corner becomes the top-left corner on screen.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::white);
    // The red square covers the stored image's bottom-left 1000 × 1000.
    QPainter(&stored).fillRect(0, 2000, 1000, 1000, Qt::red);
    touch("photo.jpg", withExifOrientation(encodedImage(stored, "jpeg"), 6));

    // Dimensions are the stored ones, before orientation is applied.
    EXPECT_EQ(shot_file::dimensions(path("photo.jpg")), QSize(4000, 3000));
    const QImage thumb = shot_file::thumbnail(path("photo.jpg"), 64);
    // Turned upright the picture is 3000 × 4000, so a limit of 64 gives 48 × 64 with the red
    // square in the top-left 16 × 16.
    ASSERT_EQ(thumb.size(), QSize(48, 64));
    EXPECT_TRUE(isRed(thumb.pixel(4, 4)));
    // Red only in the top-left corner, not top-right or bottom-left, shows the turn follows
    // orientation 6.
    EXPECT_FALSE(isRed(thumb.pixel(43, 4)));
    EXPECT_FALSE(isRed(thumb.pixel(4, 59)));

    // Before plain.jpg exists, thumbnail returns a null image.
    const QImage unrotated = shot_file::thumbnail(path("plain.jpg"), 64);
    EXPECT_TRUE(unrotated.isNull());
    touch("plain.jpg", encodedImage(stored, "jpeg"));
    // Without an orientation segment the same picture stays landscape, 64 × 48.
    EXPECT_EQ(shot_file::thumbnail(path("plain.jpg"), 64).size(), QSize(64, 48));
    EXPECT_EQ(shot_file::displayThumbnail(path("plain.jpg"), 64).size(), QSize(64, 48));
    // Also for a PNG, scaled after its decode rather than during it.
    touch("wide.png", encodedImage(stored.scaled(400, 300), "png"));
    EXPECT_EQ(shot_file::displayThumbnail(path("wide.png"), 64).size(), QSize(64, 48));
    const QImage shown = shot_file::displayThumbnail(path("photo.jpg"), 64);
    ASSERT_EQ(shown.size(), QSize(48, 64));
    EXPECT_TRUE(isRed(shown.pixel(4, 4)));
    EXPECT_FALSE(isRed(shown.pixel(43, 4)));
}

TEST_F(ShotFileTest, HeicDecodesWithItsSizeAndColours)
{
    const QByteArray heic = heif_codec::encode(quadrants(64, 48), 0.9);
    ASSERT_FALSE(heic.isEmpty()) << "no HEVC encoder";
    touch("shot.heic", heic);
    touch("heic-named.png", heic);
    // The same bytes under a .png name must decode too, since decoding goes by content.
    for (const char *name : {"shot.heic", "heic-named.png"}) {
        EXPECT_EQ(shot_file::dimensions(path(name)), QSize(64, 48)) << name;
        const QImage full = shot_file::decode(path(name));
        ASSERT_EQ(full.size(), QSize(64, 48)) << name;
        // In 64 × 48 the blocks split at (32, 24), so (8, 8) is red and (8, 40) blue.
        EXPECT_TRUE(isRed(full.pixel(8, 8))) << name;
        EXPECT_TRUE(isBlue(full.pixel(8, 40))) << name;
        EXPECT_EQ(shot_file::thumbnail(path(name), 32).size(), QSize(32, 24)) << name;
    }
    // Half the encoded bytes leave a file that neither decodes nor yields dimensions.
    touch("broken.heic", heic.left(heic.size() / 2));
    EXPECT_TRUE(shot_file::decode(path("broken.heic")).isNull());
    EXPECT_EQ(shot_file::dimensions(path("broken.heic")), QSize(0, 0));
}

TEST_F(ShotFileTest, OversizedImagesAreNotDecoded)
{
    // A GIF header that claims 65535 × 65535 pixels and holds nothing else.
    QByteArray gif("GIF89a", 6);
    gif += QByteArray("\xff\xff\xff\xff\x00\x00\x00", 7);
    gif += ';';
    touch("huge.gif", gif);
    EXPECT_TRUE(shot_file::thumbnail(path("huge.gif"), 64).isNull());
    EXPECT_TRUE(shot_file::decode(path("huge.gif")).isNull());
}

TEST_F(ShotFileTest, CaptureTypeMarkAndNameRule)
{
    // captureType reads a mark stored on the file; an unmarked file reads empty, and the test
    // skips when markCaptureType cannot write one.
    touch("downloaded.png");
    EXPECT_EQ(shot_file::captureType(path("downloaded.png")), QString());
    if (!shot_file::markCaptureType(path("downloaded.png"), QStringLiteral("window")))
        GTEST_SKIP() << "file system without user extended attributes";
    touch("marked.png");
    touch("odd.png");
    ASSERT_TRUE(shot_file::markCaptureType(path("marked.png"), QStringLiteral("selection")));
    // Writing an unrecognised value succeeds, but reading it back gives an empty string.
    ASSERT_TRUE(shot_file::markCaptureType(path("odd.png"), QStringLiteral("something else")));
    EXPECT_EQ(shot_file::captureType(path("downloaded.png")), QStringLiteral("window"));
    EXPECT_EQ(shot_file::captureType(path("marked.png")), QStringLiteral("selection"));
    EXPECT_EQ(shot_file::captureType(path("odd.png")), QString());

    struct Row {
        const char *name;
        bool capture;
    };
    // Only names starting with certain exact, case-sensitive prefixes count, so "screenshot.png"
    // does not; a folder called Screenshots does not make its files captures.
    const Row rows[] = {
        {"/x/Screenshot 2024-05-01 at 10.00.00.png", true},
        {"/x/Screenshot_20240501_100000.png", true},
        {"/x/Screen Shot 2020-01-01.png", true},
        {"/x/CleanShot 2024.png", true},
        {"/x/Simulator Screenshot - iPhone.png", true},
        {"/x/screenshot.png", false},
        {"/x/photo.JPG", false},
        {"/Screenshots/photo.png", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shot_file::isScreenCapture(QString::fromUtf8(row.name)), row.capture) << row.name;
    // A file carrying a known mark counts as a capture whatever its name; an unrecognised mark
    // does not.
    EXPECT_TRUE(shot_file::isScreenCapture(path("marked.png")));
    EXPECT_FALSE(shot_file::isScreenCapture(path("odd.png")));
}

TEST_F(ShotFileTest, CopiesKeepTheCaptureMarkAndLeaveNoHiddenFileBehind)
{
    // 300000 bytes of one character, so the moved content can be compared exactly.
    touch("Shot.png", QByteArray(300000, 's'));
    if (!shot_file::markCaptureType(path("Shot.png"), QStringLiteral("window")))
        GTEST_SKIP() << "file system without user extended attributes";
    QTemporaryDir other(QStringLiteral("/dev/shm/lumbrix-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    // Probes whether the second file system keeps marks, since the mark check after the
    // cross-device move applies only when it does.
    const bool otherKeepsMarks = [&] {
        testing_support::writeFile(other.filePath("probe"), "p");
        const bool marked = shot_file::markCaptureType(other.filePath("probe"), QStringLiteral("display"));
        QFile::remove(other.filePath("probe"));
        return marked;
    }();

    ASSERT_TRUE(QDir().mkpath(path("out")));
    const auto copied = shot_file::copyWithoutReplacing(path("Shot.png"), path("out/Copy.png"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(shot_file::captureType(*copied), QStringLiteral("window"));

    // Filing onto another file system copies, syncs, then moves into place.
    const auto moved = shot_file::moveWithoutReplacing(path("Shot.png"), other.filePath("Shot.png"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(contents(*moved), QByteArray(300000, 's'));
    EXPECT_FALSE(QFile::exists(path("Shot.png")));
    if (otherKeepsMarks) {
        EXPECT_EQ(shot_file::captureType(*moved), QStringLiteral("window"));
    }
    // Listing with hidden entries shows no temporary file remains in either folder after the copy
    // and the move.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Shot.png"});
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Copy.png"});
}

TEST_F(ShotFileTest, PipesAndFoldersNamedLikeImagesDecodeToNothingWithoutBlocking)
{
    // A named pipe with no writer blocks a plain open() for ever; the decoders
    // must give up at once, on every route.
    ASSERT_TRUE(QDir().mkpath(path("folder.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.heic")).constData(), 0600), 0);
    // Each route returns true when it produced nothing.
    struct Route {
        const char *name;
        std::function<bool(const QString &)> nothing;
    };
    const Route routes[] = {
        {"decode", [](const QString &p) { return shot_file::decode(p).isNull(); }},
        {"thumbnail", [](const QString &p) { return shot_file::thumbnail(p, 64).isNull(); }},
        {"displayThumbnail", [](const QString &p) { return shot_file::displayThumbnail(p, 64).isNull(); }},
        {"dimensions", [](const QString &p) { return shot_file::dimensions(p) == QSize(0, 0); }},
    };
    for (const char *name : {"folder.png", "pipe.png", "pipe.heic"}) {
        for (const Route &route : routes) {
            // Runs on another thread so a blocking open is caught by the timeout instead of
            // hanging the test.
            auto done = std::async(std::launch::async, route.nothing, path(name));
            if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                // Unblock the stuck open with a writer, then fail.
                const int writer = ::open(QFile::encodeName(path(name)).constData(), O_WRONLY | O_NONBLOCK);
                ::close(writer);
                ADD_FAILURE() << route.name << " blocked on " << name;
                // The std::async future would block in its destructor anyway; waiting here lets
                // the thread finish before the next route opens the same file.
                done.wait();
                continue;
            }
            EXPECT_TRUE(done.get()) << route.name << " of " << name;
        }
    }
}
