#include "core/byte_count.h"

#include <gtest/gtest.h>

TEST(ByteCountTest, FileStyle)
{
    struct Row { qint64 bytes; const char *text; };
    const Row rows[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {12345, "12 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},
        {1234567, "1.2 MB"},
        {1000000, "1 MB"},
        {3456789012, "3.46 GB"},
        {2000000000, "2 GB"},
        {-1234567, "-1.2 MB"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(byte_count::fileStyle(row.bytes), QString::fromUtf8(row.text)) << row.bytes;
}
