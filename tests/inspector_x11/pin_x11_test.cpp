// Pinned windows on a real X server with a window manager: a click leaves the
// window where it is, a drag moves it, and neither counts as leaving the
// program (which would lock sensitive shots away again).
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "core/shot.h"
#include "inspector/pin_board.h"
#include "support/event_wait.h"
#include "support/own_x_session.h"

using testing_support::spin;
using testing_support::waitFor;

namespace {

const std::string &ownDisplay = testing_support::ownXSession();

// Runs xdotool on our display, the event loop turning meanwhile.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class PinX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ownDisplay.empty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs Xvfb and openbox";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        board.translucency = [] { return false; };
        board.openFile = [](const QUrl &) {};

        mainWindow.setWindowTitle(QStringLiteral("Main"));
        mainWindow.resize(400, 300);
        mainWindow.move(40, 40);
        mainWindow.show();
        mainWindow.activateWindow();
        ASSERT_TRUE(waitFor([&] { return mainWindow.isActiveWindow(); })) << "the main window did not become active";
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &mainWindow,
                         [this](Qt::ApplicationState state) { states.append(state); });

        Shot shot;
        shot.id = 1;
        shot.path = dir.filePath(QStringLiteral("pinned.png"));
        shot.sensitive = {QStringLiteral("Password")};
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(shot.path));
        QObject::connect(&board, &PinBoard::settled, &mainWindow, [this] { decoded = true; });
        board.pin(shot);
        ASSERT_TRUE(waitFor([&] { return decoded; }));
        pin = board.window(1);
        ASSERT_TRUE(pin);
        ASSERT_TRUE(waitFor([&] { return pin->isVisible() && pin->windowHandle()->isExposed(); }));
        // Settled where the window manager placed it.
        spin(300);
        states.clear();
    }

    QPoint pinCentre() const { return pin->mapToGlobal(pin->rect().center()); }

    bool leftTheProgram() const { return states.contains(Qt::ApplicationInactive); }

    QTemporaryDir dir;
    PinBoard board;
    QWidget mainWindow;
    QPointer<PinnedWindow> pin;
    QList<Qt::ApplicationState> states;
    bool decoded = false;
};

} // namespace

TEST_F(PinX11Test, AClickLeavesThePinWhereItIs)
{
    const QPoint centre = pinCentre();
    for (int i = 0; i < 3; ++i) {
        const QPoint before = pin->frameGeometry().topLeft();
        ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        spin(150);
        // A window still on the pointer would follow it here.
        ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x() - 150), QString::number(centre.y() + 120)}));
        spin(400);
        const bool followed = pin->frameGeometry().topLeft() != before;
        EXPECT_FALSE(followed) << "click " << i;
        if (followed) {
            // Ends the move the window manager still holds.
            ASSERT_TRUE(xdotool({"click", "1"}));
            spin(150);
        }
    }
    EXPECT_FALSE(leftTheProgram());
}

TEST_F(PinX11Test, ADragMovesThePinWithoutLeavingTheProgram)
{
    const QPoint centre = pinCentre();
    const QPoint before = pin->frameGeometry().topLeft();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "mousedown", "1"}));
    spin(100);
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x() - 20 * step), QString::number(centre.y() + 15 * step)}));
        spin(50);
    }
    // Held longer than the focus-out Qt waits before it reports the program inactive.
    spin(1000);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitFor([&] { return pin->frameGeometry().topLeft() != before; }, 3000)) << "the pin did not move";
    spin(600);
    EXPECT_FALSE(leftTheProgram());
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
}
