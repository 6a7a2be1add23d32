#include "store/shot_name.h"

#include <gtest/gtest.h>

TEST(ShotNameTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    struct Row { QString name; bool refused; };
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

TEST(ShotNameTest, AMissingExtensionIsTakenFromTheCurrentFile)
{
    struct Row { QString typed, current, result; };
    const Row rows[] = {
        {"Receipt", "shot.png", "Receipt.png"},
        {"Receipt.jpg", "shot.png", "Receipt.jpg"},
        {"Report 1.2", "shot.png", "Report 1.2"},
        {".hidden", "shot.png", ".hidden.png"},
        {"Notes", "README", "Notes"},
        {"Shot.PNG", "shot.heic", "Shot.PNG"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shot_name::withExtension(row.typed, row.current), row.result) << row.typed.toStdString();
}
