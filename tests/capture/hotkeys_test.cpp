// The hot-key registry against a scripted desktop: what it registers, what it keeps,
// what it logs, and how presses reach the actions.
#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "capture/hotkeys.h"
#include "support/log_capture.h"

#include <map>

namespace {

using Action = Hotkeys::Action;
using testing_support::LogCapture;

// A desktop that records every call and refuses registrations with a chosen status.
class ScriptedHotKeys : public GlobalHotKeys {
public:
    // One accepted registration, kept under the ref that registerHotKey handed out.
    struct Registered {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyId id;
    };

    // Counts every call, refused ones included. When refusing, it returns the chosen status
    // without setting ref or recording anything. Otherwise it hands out the next ref and returns
    // 0.
    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref &ref) override
    {
        ++registerCalls;
        if (refuseWith != 0)
            return refuseWith;
        ref = nextRef++;
        registered[ref] = { keyCode, modifiers, id };
        return 0;
    }
    void unregisterHotKey(Ref ref) override
    {
        ++unregisterCalls;
        registered.erase(ref);
    }
    // Handlers draw on the same counter as registrations, so no ref is ever reused. Because refs
    // only grow, the newest handler sorts last in the map.
    Ref installPressHandler(PressHandler handler) override
    {
        handlers[nextRef] = std::move(handler);
        return nextRef++;
    }
    void removePressHandler(Ref handler) override { handlers.erase(handler); }

    // Presses the key registered under `id`, as the desktop would report it: to the
    // newest handler, which handles the event.
    void press(quint32 id)
    {
        // With no handler installed, a press reaches nothing.
        if (!handlers.empty())
            handlers.rbegin()->second({ Hotkeys::signature, id });
    }

    // refuseWith is the status each registration returns; 0 lets registrations through.
    int refuseWith = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;
    Ref nextRef = 100;
    std::map<Ref, Registered> registered;
    std::map<Ref, PressHandler> handlers;
};

// Presses are delivered later, through the event loop, so each test runs pending events before it
// checks what ran.
void deliverQueued()
{
    QCoreApplication::processEvents();
}

TEST(Hotkeys, RegistersEachActionWithItsIdKeyAndModifiers)
{
    struct Case {
        Action action;
        quint32 id;
        quint32 keyCode;
        QString name;
    };
    // The key codes and the 0x1200 modifiers are the values the desktop must receive for each
    // action; idOf and nameOf must agree with the same case.
    const Case cases[] = {
        { Action::capture, 1, 23, "Ctrl+Shift+5" },
        { Action::quickFind, 2, 49, "Ctrl+Shift+Space" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ScriptedHotKeys desktop;
        Hotkeys hotkeys(desktop);
        hotkeys.registerAction(c.action, [] {});
        ASSERT_EQ(desktop.registered.size(), 1u);
        const auto &registered = desktop.registered.begin()->second;
        EXPECT_EQ(registered.keyCode, c.keyCode);
        EXPECT_EQ(registered.modifiers, 0x1200u);
        EXPECT_EQ(registered.id, (HotKeyId { 0x53484F54, c.id }));
        EXPECT_EQ(Hotkeys::idOf(c.action), c.id);
        EXPECT_EQ(Hotkeys::nameOf(c.action), c.name);
    }
}

TEST(Hotkeys, ASecondRegistrationKeepsTheFirstHandler)
{
    ScriptedHotKeys desktop;
    Hotkeys hotkeys(desktop);
    QStringList ran;
    hotkeys.registerAction(Action::capture, [&] { ran << "first"; });
    // The second call asks the desktop nothing. Its handler is dropped, and the press still runs
    // the first.
    hotkeys.registerAction(Action::capture, [&] { ran << "second"; });
    EXPECT_EQ(desktop.registerCalls, 1);

    desktop.press(1);
    deliverQueued();
    EXPECT_EQ(ran, QStringList { "first" });
}

TEST(Hotkeys, UnregisteringWhatIsNotRegisteredAsksNothing)
{
    ScriptedHotKeys desktop;
    Hotkeys hotkeys(desktop);
    // The registry must know which ids it holds and skip the desktop for any other.
    hotkeys.unregister(Hotkeys::idOf(Action::quickFind));
    EXPECT_EQ(desktop.unregisterCalls, 0);
}

TEST(Hotkeys, ARefusedKeyIsLoggedAndLeavesNoHandler)
{
    struct Case {
        Action action;
        int status;
        QString line;
    };
    // GlobalHotKeys::noDisplay is logged as error -1, the same line the real desktop gives without
    // an X display.
    const Case cases[] = {
        { Action::capture, 10, "Lumbrix: could not register Ctrl+Shift+5 (error 10)" },
        { Action::quickFind, GlobalHotKeys::noDisplay, "Lumbrix: could not register Ctrl+Shift+Space (error -1)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ScriptedHotKeys desktop;
        Hotkeys hotkeys(desktop);
        int refusedRuns = 0;
        int laterRuns = 0;
        {
            LogCapture log;
            desktop.refuseWith = c.status;
            hotkeys.registerAction(c.action, [&] { ++refusedRuns; });
            EXPECT_EQ(LogCapture::lines(), QStringList { c.line });
        }
        const quint32 id = Hotkeys::idOf(c.action);
        // The refused registration kept no callback, so this press runs nothing.
        desktop.press(id);
        deliverQueued();
        EXPECT_EQ(refusedRuns, 0);

        // A later registration starts clean: it is made, and its own handler runs.
        desktop.refuseWith = 0;
        hotkeys.registerAction(c.action, [&] { ++laterRuns; });
        // Two calls: the refused one and this one.
        EXPECT_EQ(desktop.registerCalls, 2);
        desktop.press(id);
        deliverQueued();
        EXPECT_EQ(refusedRuns, 0);
        EXPECT_EQ(laterRuns, 1);
    }
}

TEST(Hotkeys, AKeyAskedForAgainAtEveryPollIsLoggedOnceWhileRefused)
{
    ScriptedHotKeys desktop;
    Hotkeys hotkeys(desktop);
    LogCapture log;
    desktop.refuseWith = 10; // BadAccess: another client holds the key
    for (int poll = 0; poll < 3; ++poll)
        hotkeys.registerAction(Action::capture, [] {});
    // Every poll asks the desktop again, but only the first refusal is logged while the refusal
    // lasts.
    EXPECT_EQ(desktop.registerCalls, 3) << "each poll asks again";
    EXPECT_EQ(LogCapture::lines(), QStringList { "Lumbrix: could not register Ctrl+Shift+5 (error 10)" });

    // Taken at last; released; refused again: that is news, and logged.
    desktop.refuseWith = 0;
    hotkeys.registerAction(Action::capture, [] {});
    EXPECT_EQ(desktop.registered.size(), 1u);
    hotkeys.unregister(Hotkeys::idOf(Action::capture));
    desktop.refuseWith = 10;
    hotkeys.registerAction(Action::capture, [] {});
    // The success in between resets the once-only logging, so the second refusal adds one more
    // line, two in all.
    EXPECT_EQ(LogCapture::lines().size(), 2);
}

TEST(Hotkeys, TheMainProcessLeavesTheKeysToARunningCompanion)
{
    ScriptedHotKeys desktop;
    bool companion = true;
    // The predicate says whether a companion process is running. It is read at each registration
    // and at each yieldIfOthersHold.
    Hotkeys hotkeys(desktop, [&] { return companion; });
    LogCapture log;

    hotkeys.registerAction(Action::capture, [] {});
    EXPECT_EQ(desktop.registerCalls, 0) << "the companion's grab would be refused";
    EXPECT_TRUE(LogCapture::lines().isEmpty()) << "not a failure";

    companion = false;
    hotkeys.registerAction(Action::capture, [] {});
    hotkeys.registerAction(Action::quickFind, [] {});
    EXPECT_EQ(desktop.registered.size(), 2u);

    // Nothing to yield to yet; then a companion starts and gets the keys.
    hotkeys.yieldIfOthersHold();
    EXPECT_EQ(desktop.registered.size(), 2u);
    companion = true;
    // Once a companion runs, each held key is unregistered: two calls for the two actions.
    hotkeys.yieldIfOthersHold();
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_EQ(desktop.unregisterCalls, 2);
    desktop.press(1);
    deliverQueued(); // no handler left to run

    // A registry of the companion itself never yields.
    ScriptedHotKeys companionDesktop;
    // A registry built without the predicate never yields, whatever runs.
    Hotkeys own(companionDesktop);
    own.registerAction(Action::capture, [] {});
    own.yieldIfOthersHold();
    EXPECT_EQ(companionDesktop.registered.size(), 1u);
}

TEST(Hotkeys, APressRunsItsActionLaterOnTheMainThread)
{
    ScriptedHotKeys desktop;
    Hotkeys hotkeys(desktop);
    int captures = 0;
    int quickFinds = 0;
    hotkeys.registerAction(Action::capture, [&] {
        // The action must run on the application's main thread, whichever thread delivered the
        // press.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++captures;
    });
    hotkeys.registerAction(Action::quickFind, [&] { ++quickFinds; });

    // Id 2 is quickFind. It runs only after the queued events are processed.
    desktop.press(2);
    EXPECT_EQ(quickFinds, 0) << "not inside the event's dispatch";
    deliverQueued();
    EXPECT_EQ(quickFinds, 1);
    EXPECT_EQ(captures, 0);

    // Ids 0 and 7 match no action and are dropped; only id 1 runs capture, once.
    desktop.press(0); // an id that failed to read
    desktop.press(7);
    desktop.press(1);
    deliverQueued();
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(quickFinds, 1);
}

TEST(Hotkeys, APressAfterUnregisteringDoesNothing)
{
    ScriptedHotKeys desktop;
    Hotkeys hotkeys(desktop);
    int captures = 0;
    hotkeys.registerAction(Action::capture, [&] { ++captures; });
    desktop.press(1);
    // Unregistering between the press and its delivery drops the queued run as well as the desktop
    // registration.
    hotkeys.unregister(1); // between the press and its delivery
    deliverQueued();
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_EQ(desktop.unregisterCalls, 1);
}

TEST(Hotkeys, PressesGoToTheNewestRegistryAndDestructionReleasesEverything)
{
    ScriptedHotKeys desktop;
    int older = 0;
    int newer = 0;
    auto first = std::make_unique<Hotkeys>(desktop);
    first->registerAction(Action::capture, [&] { ++older; });
    {
        Hotkeys second(desktop);
        // Constructing a registry makes it the current one, and presses then reach its actions
        // rather than the first registry's.
        EXPECT_EQ(Hotkeys::current(), &second);
        second.registerAction(Action::capture, [&] { ++newer; });
        desktop.press(1);
        deliverQueued();
        EXPECT_EQ(older, 0);
        EXPECT_EQ(newer, 1);
    }
    // Destroying the newer registry leaves no current registry; it does not hand back to the
    // first.
    EXPECT_EQ(Hotkeys::current(), nullptr) << "cleared by the registry it named";
    desktop.press(1);
    deliverQueued();
    // The first registry's key is still held, yet with current() null the press runs none of its
    // actions.
    EXPECT_EQ(older, 0);

    first.reset();
    // Destroying the last registry must release its registrations and its press handler.
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_TRUE(desktop.handlers.empty());
}

TEST(Hotkeys, WithoutAnX11DisplayRegistrationFailsWithALogLine)
{
    // The suite runs on the offscreen platform, as a Wayland session would: no X connection.
    Hotkeys hotkeys;
    LogCapture log;
    hotkeys.registerAction(Action::capture, [] {});
    EXPECT_EQ(LogCapture::lines(), QStringList { "Lumbrix: could not register Ctrl+Shift+5 (error -1)" });
}

} // namespace
