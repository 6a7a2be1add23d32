// The application's windows around a capture that hides them.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "capture/application_windows.h"

namespace {

TEST(ApplicationWindows, ShownWindowsComeBackAndAnOpenPopupStaysClosed)
{
    QWidget shown;
    shown.show();
    QWidget neverShown;
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    QApplication::processEvents();
    ASSERT_TRUE(popup.isVisible());

    WidgetApplicationWindows windows;
    windows.hide();
    QApplication::processEvents();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(popup.isVisible());

    windows.unhide();
    QApplication::processEvents();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(neverShown.isVisible());
    // Shown again without taking the focus, and without keeping that for later shows.
    EXPECT_FALSE(shown.testAttribute(Qt::WA_ShowWithoutActivating));
}

} // namespace
