// The tracker against a real X server and window manager: a private Xvfb with openbox, windows
// of other processes (this program started again as a window helper) and one of our own,
// activated with xdotool.
#include "core/frontmost_tracker.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "support/event_wait.h"
#include "support/temp_home.h"

namespace {

using testing_support::spin;
using testing_support::waitFor;

constexpr char kHelperVariable[] = "LUMBRIX_TEST_WINDOW_CLASS";
const char kTitle[] = "Secret Title";

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// A top-level window with the given WM_CLASS ("instance\0class\0"), a title and this process's pid.
xcb_window_t createWindow(xcb_connection_t *c, const std::string &instance, const std::string &windowClass)
{
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string wmClass = instance + '\0' + windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(kTitle)), kTitle);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

// Started again with kHelperVariable set, this program only shows one window of another
// process and keeps it until its standard input closes.
const bool kRanAsHelper = [] {
    const char *spec = std::getenv(kHelperVariable);
    if (!spec)
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        std::_Exit(2);
    const std::string windowClass(spec);
    const xcb_window_t window = createWindow(c, "helper", windowClass);
    std::printf("%u\n", unsigned(window));
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
    std::_Exit(0);
}();

class FrontmostTrackerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session's display is shared with other suites running at the same time; a window
        // manager and activations of our own need a server of their own.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        for (const char *tool : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        server.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        ASSERT_TRUE(waitFor([this] { return server.canReadLine() || server.state() == QProcess::NotRunning; }));
        const QByteArray number = server.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        display = ":" + number;

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(display));
        windowManager.setProcessEnvironment(environment);
        windowManager.start("openbox", {"--sm-disable"});
        own = xcb_connect(display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(own));
        ASSERT_TRUE(waitFor([this] { return windowManagerRuns(); })) << "openbox did not start";

        oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", home.path("system").toUtf8());
        ASSERT_TRUE(testing_support::writeFile(home.dataHome() + "/applications/org.example.Editor.desktop",
                                               "[Desktop Entry]\nType=Application\nName=Editor\n"
                                               "StartupWMClass=ExampleEditor\n"));
    }

    void TearDown() override
    {
        for (QProcess *helper : helpers) {
            helper->closeWriteChannel();
            helper->waitForFinished(3000);
            delete helper;
        }
        if (own)
            xcb_disconnect(own);
        windowManager.kill();
        windowManager.waitForFinished(3000);
        server.kill();
        server.waitForFinished(3000);
        if (!display.isEmpty())
            qputenv("XDG_DATA_DIRS", oldDataDirs);
    }

    bool windowManagerRuns()
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            own, xcb_get_property(own, 0, screen->root, atom(own, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const bool runs = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return runs;
    }

    // A window of another process; returns its id.
    QString foreignWindow(const QString &windowClass)
    {
        auto *helper = new QProcess;
        helpers.append(helper);
        QProcessEnvironment env = environment;
        env.insert(kHelperVariable, windowClass);
        helper->setProcessEnvironment(env);
        helper->start(QCoreApplication::applicationFilePath(), {});
        if (!waitFor([helper] { return helper->canReadLine() || helper->state() == QProcess::NotRunning; }))
            return {};
        return QString::fromLatin1(helper->readLine().trimmed());
    }

    bool activate(const QString &window)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment);
        xdotool.start("xdotool", {"windowactivate", "--sync", window});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }

    QProcess server, windowManager;
    QList<QProcess *> helpers;
    QProcessEnvironment environment;
    QByteArray display;
    xcb_connection_t *own = nullptr;
    testing_support::TempHome home;
    QByteArray oldDataDirs;
};

} // namespace

TEST_F(FrontmostTrackerX11Test, FollowsTheActiveWindowToItsApplication)
{
    ASSERT_FALSE(kRanAsHelper);
    TimeStamp now = 5000;
    FrontmostTracker tracker(makeX11ActiveWindowSource(display), [&now] { return now; });
    const auto lastName = [&tracker]() -> QString {
        return tracker.log().isEmpty() ? QStringLiteral("<none>") : tracker.log().back().name;
    };

    const QString editor = foreignWindow("ExampleEditor");
    const QString other = foreignWindow("NoEntryTool");
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const xcb_window_t ownWindow = createWindow(own, "lumbrix", "Lumbrix");

    now = 5010;
    ASSERT_TRUE(activate(editor));
    ASSERT_TRUE(waitFor([&] { return lastName() == "Editor"; })) << lastName().toStdString();
    EXPECT_EQ(tracker.log().back().bundleID, "org.example.Editor");
    EXPECT_EQ(tracker.app(5011), (AppAttribution{"Editor", "org.example.Editor"}));

    now = 5020;
    ASSERT_TRUE(activate(other));
    ASSERT_TRUE(waitFor([&] { return lastName() == "NoEntryTool"; })) << lastName().toStdString();
    EXPECT_EQ(tracker.app(5021), (AppAttribution{"NoEntryTool", ""}));

    // Our own window is recorded without a name, so a capture right after it is not attributed.
    now = 5030;
    ASSERT_TRUE(activate(QString::number(ownWindow)));
    ASSERT_TRUE(waitFor([&] { return lastName().isEmpty(); })) << lastName().toStdString();
    EXPECT_EQ(tracker.app(5031), (AppAttribution{"", ""}));
    EXPECT_EQ(tracker.app(5025), (AppAttribution{"NoEntryTool", ""}));

    for (const FrontmostTracker::Entry &entry : tracker.log())
        EXPECT_NE(entry.name, kTitle);
}

TEST(FrontmostTrackerNoDisplayTest, RecordsNothingWhereNoDisplayAnswers)
{
    FrontmostTracker tracker(makeX11ActiveWindowSource(":4097"));
    EXPECT_TRUE(tracker.log().isEmpty());
    EXPECT_EQ(tracker.app(nowTimeStamp()), (AppAttribution{"", ""}));
}
