// Images carved out of a pool: slots come back with the last copy, another
// size gets a block of its own without spoiling the images of the old one,
// and a full pool still hands out working images.
#include <QImage>

#include <gtest/gtest.h>

#include "platform/image_pool.h"

TEST(ImagePool, SlotsComeBackWithTheLastCopyAndSizesKeepTheirImages)
{
    ImagePool pool(2);
    const QSize size(30, 20);
    QImage first = pool.make(size, QImage::Format_RGB32);
    QImage second = pool.make(size, QImage::Format_RGB32);
    ASSERT_EQ(first.size(), size);
    first.fill(Qt::red);
    second.fill(Qt::blue);
    EXPECT_NE(first.constBits(), second.constBits());

    // Full: a plain image, just as usable.
    QImage third = pool.make(size, QImage::Format_RGB32);
    third.fill(Qt::green);
    EXPECT_EQ(third.pixel(29, 19), QColor(Qt::green).rgb());

    // A copy holds the slot; the last one gives it back.
    const uchar *firstBits = first.constBits();
    QImage copy = first;
    first = QImage();
    EXPECT_EQ(copy.pixel(0, 0), QColor(Qt::red).rgb());
    copy = QImage();
    QImage reused = pool.make(size, QImage::Format_RGB32);
    EXPECT_EQ(reused.constBits(), firstBits);

    // Another size: the old block's images stay whole until they go.
    QImage larger = pool.make(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
    larger.fill(Qt::transparent);
    EXPECT_EQ(larger.size(), QSize(64, 64));
    EXPECT_EQ(second.pixel(15, 10), QColor(Qt::blue).rgb());
    second = QImage();
    reused = QImage();
    EXPECT_TRUE(pool.make(QSize(), QImage::Format_RGB32).isNull());
}
