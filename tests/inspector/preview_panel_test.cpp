// The preview window: opening, toggling and switching lists, the clamped
// start, the keys, the re-lock, and only the newest decode shown.
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "inspector/preview_panel.h"
#include "support/event_wait.h"

using testing_support::waitFor;

namespace {

class PreviewPanelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreviewPanel panel;

    QList<QUrl> files(const QStringList &names)
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(dir.filePath(name));
            urls.append(QUrl::fromLocalFile(dir.filePath(name)));
        }
        return urls;
    }
};

} // namespace

TEST_F(PreviewPanelTest, ShowTogglesWithTheSameListAndSwitchesToAnother)
{
    const QList<QUrl> first = files({"a.png", "b.png"});
    const QList<QUrl> second = files({"c.png"});
    panel.show({}, 0);
    EXPECT_FALSE(panel.isVisible());

    panel.show(first, 0);
    EXPECT_TRUE(panel.isVisible());
    panel.show(first, 1);
    EXPECT_FALSE(panel.isVisible()) << "the same list while shown closes";
    panel.show(first, 1);
    EXPECT_TRUE(panel.isVisible()) << "the same list while hidden opens";
    panel.show(second, 0);
    EXPECT_TRUE(panel.isVisible()) << "another list switches without closing";
    EXPECT_EQ(panel.urls(), second);
    EXPECT_EQ(panel.windowTitle(), "c.png — 1 of 1");
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PreviewPanelTest, StartIsClampedAndArrowsMove)
{
    const QList<QUrl> urls = files({"a.png", "b.png", "c.png"});
    panel.show(urls, -3);
    EXPECT_EQ(panel.index(), 0);
    panel.hide();
    panel.show(urls, 10);
    EXPECT_EQ(panel.index(), 2);
    EXPECT_EQ(panel.windowTitle(), "c.png — 3 of 3");
    QTest::keyClick(&panel, Qt::Key_Left);
    EXPECT_EQ(panel.index(), 1);
    EXPECT_EQ(panel.windowTitle(), "b.png — 2 of 3");
    ASSERT_TRUE(waitFor([&] { return !panel.image().isNull(); }));
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    panel.show(urls, 0);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PreviewPanelTest, TheRelockEmptiesTheListSoTheNextShowOpens)
{
    const QList<QUrl> urls = files({"a.png"});
    panel.show(urls, 0);
    panel.closeAndForget();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.urls().isEmpty());
    // A decode that ends after the close is dropped.
    testing_support::spin(200);
    EXPECT_TRUE(panel.image().isNull());
    panel.show(urls, 0);
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(PreviewPanelTest, OnlyTheNewestDecodeIsShown)
{
    QList<QUrl> urls;
    for (int i = 0; i < 6; ++i) {
        QImage image(400 + i, 300, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir.filePath(QStringLiteral("w%1.png").arg(i));
        image.save(path);
        urls.append(QUrl::fromLocalFile(path));
    }
    int shown = 0;
    QObject::connect(&panel, &PreviewPanel::imageShown, [&] { ++shown; });
    panel.show(urls, 0);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&panel, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return !panel.image().isNull(); }));
    testing_support::spin(200);
    EXPECT_EQ(panel.image().width(), 405);
    EXPECT_EQ(shown, 1);
}
