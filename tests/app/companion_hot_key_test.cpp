// The companion as it is started: the real program under its second name on a
// private X server, its capture hot key pressed with xdotool.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include "core/app_identity.h"
#include "core/defaults_suite.h"
#include "support/event_wait.h"
#include "support/private_x_server.h"

#include <cstdlib>

namespace {

using testing_support::PrivateXServer;
using testing_support::waitFor;

// Fixture holding a private X server, the test's own xcb connection to it, and the companion
// process with everything it has printed so far.
class CompanionHotKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips rather than fails when either tool is absent, so the test only runs where both
        // Xvfb and xdotool can be found.
        const QString missing = PrivateXServer::missingTool({ "Xvfb", "xdotool" });
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        display = server.start();
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        // This connection is used only by captureKeyIsHeld, to probe the key grab as a second
        // client.
        connection = xcb_connect(display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
    }

    void TearDown() override
    {
        // Asks the companion to quit first and kills it only if it is still running after five
        // seconds; the second wait reaps a killed process.
        if (companion.state() != QProcess::NotRunning) {
            companion.terminate();
            if (!companion.waitForFinished(5000))
                companion.kill();
            companion.waitForFinished(5000);
        }
        if (connection)
            xcb_disconnect(connection);
    }

    void startCompanion()
    {
        const QString config = home.filePath("config");
        // The captureHotkey setting goes into the suite under the config home that the companion
        // is given below, so the hot key is on when it starts.
        DefaultsSuite suite(app_identity::suitePath(config + "/lumbrix", app_identity::fallbackIdentifier()));
        suite.setValue("captureHotkey", true);

        // Starts from an empty environment, not the system's, so the companion sees only the
        // temporary home, the private display and the logging rule; PATH alone is carried over.
        QProcessEnvironment environment;
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", config);
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.insert("DISPLAY", QString::fromLatin1(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_LOGGING_RULES", "lumbrix.hotkeys.info=true");
        companion.setProcessEnvironment(environment);
        // Merges stderr into stdout, so readAll in output() sees log messages on either channel.
        companion.setProcessChannelMode(QProcess::MergedChannels);
        companion.start(QStringLiteral(LUMBRIX_BINARY_DIR "/src/") + app_identity::companionExecutableName);
        ASSERT_TRUE(companion.waitForStarted());
    }

    // Whether another client holds control-shift-5: a grab of ours is then refused.
    bool captureKeyIsHeld()
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_5);
        // Takes the first keycode bound to the 5 keysym on this server, or 0 when none is bound.
        const xcb_keycode_t five = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Tries the same Ctrl+Shift grab on the root window; X refuses a passive grab that another
        // client already holds, so an error here means the key is taken.
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, five,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        // When our own grab succeeded, it is released at once so the probe leaves the key free.
        if (!error)
            std::free(xcb_request_check(connection, xcb_ungrab_key_checked(connection, five, root,
                                                                          XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT)));
        return error != nullptr;
    }

    QString output()
    {
        // readAll returns only what arrived since the last call, so the text is appended to log
        // and every call returns all output so far.
        log += QString::fromLocal8Bit(companion.readAll());
        return log;
    }

    QTemporaryDir home;
    PrivateXServer server;
    QProcess companion;
    QByteArray display;
    xcb_connection_t *connection = nullptr;
    QString log;
};

TEST_F(CompanionHotKey, ControlShiftFiveReachesTheCaptureHandler)
{
    startCompanion();
    // Its own word that the key is registered: a probe grabbing the key while
    // the companion registers it would make the companion's grab fail.
    ASSERT_TRUE(waitFor([&] {
        // Also stops waiting if the companion has exited, so a crash fails at the next assertion
        // with its output instead of running out the 30 seconds.
        return output().contains("Lumbrix: registered Ctrl+Shift+5") || companion.state() == QProcess::NotRunning;
    }, 30000)) << output().toStdString();
    ASSERT_EQ(companion.state(), QProcess::Running) << output().toStdString();
    EXPECT_TRUE(captureKeyIsHeld());

    const QString pressed = "Lumbrix: Ctrl+Shift+5 pressed";
    // Checked before the key press, so any later "pressed" line can only come from it.
    EXPECT_FALSE(output().contains(pressed));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLatin1(display));
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool", { "key", "ctrl+shift+5" });
    ASSERT_TRUE(xdotool.waitForFinished());
    ASSERT_EQ(xdotool.exitCode(), 0);

    ASSERT_TRUE(waitFor([&] { return output().contains(pressed); })) << output().toStdString();
    // Exactly one line: a single press must reach the handler once, not twice.
    EXPECT_EQ(output().count(pressed), 1) << output().toStdString();
}

} // namespace
