/*
 * Checks what the main window paints around its content: the sidebar material switches to the
 * palette's inactive Window colour when another window takes focus, and the toolbar draws no
 * dividing line at its edges, even after the sidebar is hidden and shown. Each test builds a
 * MainWindow over the fixture's store and reads colours from grabbed images.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "window/content_view.h"
#include "window/main_window.h"
#include "window/window_chrome.h"
#include "window/window_style.h"
#include "window_fixture.h"

using namespace window_testing;

namespace {

class WindowChromeTest : public WindowTest {};

TEST_F(WindowChromeTest, TheSidebarTakesTheInactiveColourWhileTheWindowIsInactive)
{
    MainWindow window(*store);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *material = qobject_cast<SidebarMaterial *>(window.contentView()->sidebarPane());
    ASSERT_TRUE(material);
    const QColor inactive = material->palette().color(QPalette::Inactive, QPalette::Window);
    EXPECT_NE(material->currentColor().rgb(), inactive.rgb());
    // Pixel (50, 400) lies in the sidebar; the grab proves the painted colour matches
    // currentColor, not just the property.
    EXPECT_EQ(material->grab().toImage().pixelColor(50, 400).rgb(), material->currentColor().rgb());

    // Activating another top-level window deactivates the main one, which must turn the sidebar to
    // the Inactive Window colour.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(material->currentColor().rgb(), inactive.rgb());
    EXPECT_EQ(material->grab().toImage().pixelColor(50, 400).rgb(), inactive.rgb());
}

TEST_F(WindowChromeTest, NoLineUnderTheToolbar)
{
    MainWindow window(*store);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hiding and showing panes changes nothing about the toolbar.
    window.contentView()->setSidebarShown(false);
    window.contentView()->setSidebarShown(true);
    QWidget *toolBar = window.contentView()->toolBar();
    const QImage image = toolBar->grab().toImage();
    const QColor background = toolBar->palette().color(QPalette::Window);
    // The bottom two rows and the top row, sampled every 7 pixels, must all be the toolbar's
    // background colour.
    for (int y : {image.height() - 1, image.height() - 2, 0})
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y).rgb(), background.rgb()) << x << "," << y;
}

} // namespace
