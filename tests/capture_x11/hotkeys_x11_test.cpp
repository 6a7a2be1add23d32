// Global hot keys against a real X server: key presses sent with xdotool reach the
// actions, with or without the lock keys, and keys held by another client are refused.
// Each scenario runs in a copy of this program on a private Xvfb, so that its grabs
// and key presses never meet the suites sharing the session's display.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include "capture/hotkeys.h"
#include "support/event_wait.h"
#include "support/log_capture.h"
#include "support/private_x_server.h"

#include <cstdlib>
#include <vector>

namespace {

using Action = Hotkeys::Action;
using testing_support::LogCapture;
using testing_support::PrivateXServer;
using testing_support::waitFor;

constexpr char kChildVariable[] = "LUMBRIX_HOTKEYS_PRIVATE_DISPLAY";

// ---- The scenarios, run in the child on the private display ----

bool inChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

void key(const char *keys)
{
    ASSERT_EQ(QProcess::execute("xdotool", { "key", keys }), 0) << keys;
}

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// A second X client, to hold or probe grabs.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_5);
        m_five = codes ? codes[0] : 0;
        std::free(codes);
        codes = xcb_key_symbols_get_keycode(symbols, XK_space);
        m_space = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    xcb_keycode_t five() const { return m_five; }
    xcb_keycode_t space() const { return m_space; }

    // Whether this client could grab control-shift + `code` with the given lock modifiers.
    bool grab(xcb_keycode_t code, uint16_t locks)
    {
        const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | locks;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    void ungrabAll()
    {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(m_connection);
        roundTrip();
    }

    // Every combination of Caps Lock (Lock) and Num Lock (Mod2 on Xvfb) free to grab.
    bool allVariantsFree(xcb_keycode_t code)
    {
        bool free = true;
        for (const int locks : { 0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 })
            free = grab(code, uint16_t(locks)) && free;
        ungrabAll();
        return free;
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_five = 0;
    xcb_keycode_t m_space = 0;
};

void PressesReachTheirActionsWhateverTheLockKeys()
{
    Hotkeys hotkeys;
    int captures = 0;
    int quickFinds = 0;
    {
        LogCapture log;
        hotkeys.registerAction(Action::capture, [&] { ++captures; });
        hotkeys.registerAction(Action::quickFind, [&] { ++quickFinds; });
        EXPECT_EQ(LogCapture::lines(), QStringList {});
    }

    key("ctrl+shift+5");
    ASSERT_TRUE(waitFor([&] { return captures == 1; }));
    key("ctrl+shift+space");
    ASSERT_TRUE(waitFor([&] { return quickFinds == 1; }));

    for (const char *lock : { "Caps_Lock", "Num_Lock" }) {
        SCOPED_TRACE(lock);
        key(lock);
        key("ctrl+shift+5");
        key(lock);
        ASSERT_TRUE(waitFor([&] { return captures == 2; }));
        captures = 1;
    }

    // Other combinations of the same keys are not the hot keys. Events arrive in order, so
    // once the last press has been handled the earlier ones have been seen.
    for (const char *other : { "5", "shift+5", "ctrl+5", "ctrl+shift+alt+5", "ctrl+space" })
        key(other);
    key("ctrl+shift+space");
    ASSERT_TRUE(waitFor([&] { return quickFinds == 2; }));
    EXPECT_EQ(captures, 1);

    hotkeys.unregister(Hotkeys::idOf(Action::capture));
    key("ctrl+shift+5");
    key("ctrl+shift+space");
    ASSERT_TRUE(waitFor([&] { return quickFinds == 3; }));
    EXPECT_EQ(captures, 1);
}

void AKeyHeldByAnotherClientIsRefusedAndReleasedKeysAreFree()
{
    OtherClient other;
    ASSERT_NE(other.five(), 0);
    ASSERT_TRUE(other.grab(other.five(), 0));

    auto hotkeys = std::make_unique<Hotkeys>();
    int captures = 0;
    {
        LogCapture log;
        hotkeys->registerAction(Action::capture, [&] { ++captures; });
        EXPECT_EQ(LogCapture::lines(), QStringList { "Lumbrix: could not register Ctrl+Shift+5 (error 10)" });
    }
    other.ungrabAll();
    EXPECT_TRUE(other.allVariantsFree(other.five())) << "a refused registration keeps none of its grabs";

    hotkeys->registerAction(Action::capture, [&] { ++captures; });
    hotkeys->registerAction(Action::quickFind, [] {});
    EXPECT_FALSE(other.grab(other.five(), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
    key("ctrl+shift+5");
    ASSERT_TRUE(waitFor([&] { return captures == 1; }));

    hotkeys->unregister(Hotkeys::idOf(Action::capture));
    EXPECT_TRUE(other.allVariantsFree(other.five()));
    EXPECT_FALSE(other.allVariantsFree(other.space()));
    hotkeys.reset();
    EXPECT_TRUE(other.allVariantsFree(other.space())) << "destroying the registry releases its keys";
}

void AHeldCombinationRunsItsActionOnce()
{
    Hotkeys hotkeys;
    int captures = 0;
    int quickFinds = 0;
    hotkeys.registerAction(Action::capture, [&] { ++captures; });
    hotkeys.registerAction(Action::quickFind, [&] { ++quickFinds; });

    // Held down, the key repeats: the server sends its press again and again.
    xdotool({ "keydown", "ctrl+shift+space", "sleep", "1.5", "keyup", "space", "keyup", "ctrl+shift" });
    // Presses are handled in order: once this one arrived, the held key has been seen.
    key("ctrl+shift+5");
    ASSERT_TRUE(waitFor([&] { return captures == 1; }));
    EXPECT_EQ(quickFinds, 1);

    // Once released, the next press counts again.
    key("ctrl+shift+space");
    ASSERT_TRUE(waitFor([&] { return quickFinds == 2; }));
}

// The scenarios exist as tests only in the child: in the parent they would
// show as tests that never run.
class Scenario : public ::testing::Test {
public:
    explicit Scenario(void (*body)()) : m_body(body) {}
    void TestBody() override { m_body(); }

private:
    void (*m_body)();
};

[[maybe_unused]] const bool kScenariosRegistered = [] {
    if (!inChild())
        return false;
    const std::pair<const char *, void (*)()> scenarios[] = {
        {"PressesReachTheirActionsWhateverTheLockKeys", PressesReachTheirActionsWhateverTheLockKeys},
        {"AKeyHeldByAnotherClientIsRefusedAndReleasedKeysAreFree", AKeyHeldByAnotherClientIsRefusedAndReleasedKeysAreFree},
        {"AHeldCombinationRunsItsActionOnce", AHeldCombinationRunsItsActionOnce},
    };
    for (const auto &[name, body] : scenarios) {
        ::testing::RegisterTest("HotkeysOnPrivateDisplay", name, nullptr, nullptr, __FILE__, __LINE__,
                                [body = body]() -> ::testing::Test * { return new Scenario(body); });
    }
    return true;
}();

// ---- The parent: a private Xvfb for each scenario ----

// The parent only starts servers and children; it needs no display of its own, so the
// scenarios run wherever Xvfb is installed.
[[maybe_unused]] const bool kParentIsOffscreen = [] {
    if (!inChild())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

class HotkeysX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (inChild())
            GTEST_SKIP() << "the child runs the scenarios only";
        const QString missing = PrivateXServer::missingTool({ "Xvfb", "xdotool" });
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        display = server.start();
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    }

    void runScenario(const QString &name)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLatin1(display));
        environment.insert(kChildVariable, "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { "--gtest_filter=HotkeysOnPrivateDisplay." + name });
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }

    PrivateXServer server;
    QByteArray display;
};

TEST_F(HotkeysX11, PressesReachTheirActionsWhateverTheLockKeys)
{
    runScenario("PressesReachTheirActionsWhateverTheLockKeys");
}

TEST_F(HotkeysX11, AKeyHeldByAnotherClientIsRefusedAndReleasedKeysAreFree)
{
    runScenario("AKeyHeldByAnotherClientIsRefusedAndReleasedKeysAreFree");
}

TEST_F(HotkeysX11, AHeldCombinationRunsItsActionOnce)
{
    runScenario("AHeldCombinationRunsItsActionOnce");
}

} // namespace
