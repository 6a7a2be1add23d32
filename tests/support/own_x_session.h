// An X server and window manager for the whole test program, started before
// Qt connects to a display: focus, moves by the window manager and window
// properties are then the program's own, whatever other suites do on the
// display they share.
#pragma once

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testing_support {

namespace own_x_session_detail {

inline bool onPath(const char *tool)
{
    const char *path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    return false;
}

inline bool listingTests()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return line.find("--gtest_list_tests") != std::string::npos;
}

inline pid_t &serverPid()
{
    static pid_t pid = 0;
    return pid;
}

inline pid_t &managerPid()
{
    static pid_t pid = 0;
    return pid;
}

inline void stop()
{
    for (pid_t *pid : {&managerPid(), &serverPid()}) {
        if (*pid > 0) {
            ::kill(*pid, SIGTERM);
            ::waitpid(*pid, nullptr, 0);
            *pid = 0;
        }
    }
}

inline bool windowManagerRuns(const std::string &display)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (atom) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            runs = reply && xcb_get_property_value_length(reply) > 0;
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return runs;
}

// Whether the window manager frames a window mapped now. openbox claims the
// screen before it has finished starting, and a window mapped in between can
// stay unmanaged (never shown, never focused): a probe window is mapped until
// the manager reparents it into a frame.
inline bool windowManagerFramesWindows(const std::string &display)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    bool framed = false;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        for (int tries = 0; tries < 20 && !framed; ++tries) {
            xcb_map_window(c, probe);
            xcb_flush(c);
            for (int wait = 0; wait < 10 && !framed; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
                framed = tree && tree->parent != screen->root;
                std::free(tree);
            }
            if (!framed) {
                xcb_unmap_window(c, probe);
                xcb_flush(c);
            }
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return framed;
}

} // namespace own_x_session_detail

// Starts Xvfb and openbox and points DISPLAY at them; returns the display
// name, or nothing when a tool is missing, the server did not start, or the
// program only lists its tests. Call it from a static initialiser.
inline std::string startOwnXSession(const char *screen = "1280x800x24")
{
    using namespace own_x_session_detail;
    if (listingTests() || !onPath("Xvfb") || !onPath("openbox"))
        return {};
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen, "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    ::close(fds[1]);
    if (server < 0) {
        ::close(fds[0]);
        return {};
    }
    serverPid() = server;
    std::atexit(stop);
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    while (::poll(&waiting, 1, 10000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty())
        return {};
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("XAUTHORITY");
    const pid_t manager = ::fork();
    if (manager == 0) {
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    managerPid() = manager;
    for (int tries = 0; tries < 200 && !windowManagerRuns(display); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    windowManagerFramesWindows(display);
    return display;
}

// The one session of the test program, started by the first caller. Each
// test file that needs it asks from a static initialiser of its own.
inline const std::string &ownXSession()
{
    static const std::string display = startOwnXSession();
    return display;
}

} // namespace testing_support
