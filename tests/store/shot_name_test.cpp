/*
 * Checks shot_name on three questions. problem() refuses names that would leave the folder,
 * lengthProblem() counts UTF-8 bytes against the 255-byte limit, and withExtension() adds the
 * current file's extension when the typed name has no image extension of its own.
 */
#include "store/shot_name.h"

#include <gtest/gtest.h>

TEST(ShotNameTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    struct Row { QString name; bool refused; };
    // Refused names contain a slash or a NUL, or are exactly "." or "..". A backslash, "..." and
    // leading dots are ordinary names.
    const Row rows[] = {
        {"../x.png", true},
        {"a/b.png", true},
        {"/etc/passwd", true},
        {".", true},
        {"..", true},
        {QString("a") + QChar(u'\0') + "b.png", true},
        {"...", false},
        {"..x.png", false},
        {".hidden", false},
        {"Receipt", false},
        {"a\\b.png", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(!shot_name::problem(row.name).isEmpty(), row.refused) << row.name.toStdString();
}

// The file system counts a name's bytes, not its characters.
TEST(ShotNameTest, NamesLongerThanTheFileSystemTakesAreToldWithTheReason)
{
    struct Row { QString name; QString problem; };
    // 251 a's plus ".png" is 255 bytes and passes, while 252 gives 256. U+6587 is 3 bytes in
    // UTF-8, so 85 of them make 255 and 86 make 258.
    const Row rows[] = {
        {QString(251, 'a') + ".png", ""},
        {QString(252, 'a') + ".png", "A file name can be at most 255 bytes long; this one has 256."},
        {QString(85, QChar(0x6587)), ""},
        {QString(86, QChar(0x6587)), "A file name can be at most 255 bytes long; this one has 258."},
        {QString(300, 'q') + ".png", "A file name can be at most 255 bytes long; this one has 304."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shot_name::lengthProblem(row.name), row.problem) << row.name.size();
}

// Only an image type counts as the typed name's own extension.
TEST(ShotNameTest, AMissingExtensionIsTakenFromTheCurrentFile)
{
    struct Row { QString typed, current, result; };
    // "1.2" and ".txt" are not image extensions, so ".png" is appended. A leading-dot name counts
    // as having no extension. With a current file such as README that has none, the typed name
    // stays as it is. The typed case is kept.
    const Row rows[] = {
        {"Receipt", "shot.png", "Receipt.png"},
        {"Receipt.jpg", "shot.png", "Receipt.jpg"},
        {"Report 1.2", "shot.png", "Report 1.2.png"},
        {"Q3 report v1.2", "shot.png", "Q3 report v1.2.png"},
        {"notes.txt", "shot.png", "notes.txt.png"},
        {"Receipt.JPEG", "shot.png", "Receipt.JPEG"},
        {"Photo.webp", "shot.png", "Photo.webp"},
        {"Scan.tiff", "shot.heic", "Scan.tiff"},
        {".hidden", "shot.png", ".hidden.png"},
        {"Notes", "README", "Notes"},
        {"Shot.PNG", "shot.heic", "Shot.PNG"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shot_name::withExtension(row.typed, row.current), row.result) << row.typed.toStdString();
}
