// The hot-key policy: the registry follows the two switches.
#include "store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;

namespace {

// Records every call the store makes; the handler of the latest registration
// is the one kept here (the real registry keeps the first one, and is tested
// for that on its own), so a test sees the store's own handlers.
class RecordingHotkeys : public HotkeyRegistry {
public:
    QMap<quint32, std::function<void()>> *handlers;
    QList<quint32> *registrations;
    QList<quint32> *releases;
    // While true the desktop refuses every key, as X11 does while another client holds it.
    const bool *refused = nullptr;

    void registerAction(Action action, std::function<void()> handler) override
    {
        const quint32 id = quint32(action) + 1;
        if (refused && *refused)
            return;
        handlers->insert(id, std::move(handler));
        registrations->append(id);
    }
    void unregister(quint32 id) override
    {
        releases->append(id);
        handlers->remove(id);
    }
};

class FakeQuickFind : public QuickFindService {
public:
    bool shown = false;
    bool isOpen() const override { return shown; }
    void open(Store &) override { shown = true; }
    void close() override { shown = false; }
};

} // namespace

class HotkeyPolicyTest : public ActionsTest {
protected:
    QMap<quint32, std::function<void()>> handlers;
    QList<quint32> registrations, releases;
    std::shared_ptr<FakeQuickFind> quickFind = std::make_shared<FakeQuickFind>();
    bool refused = false;

    std::unique_ptr<Store> makeHotkeyStore(bool companion = false)
    {
        StoreDependencies deps = actionDependencies();
        deps.isMenuBarHelper = companion;
        deps.quickFind = quickFind;
        deps.makeHotkeys = [this] {
            auto registry = std::make_unique<RecordingHotkeys>();
            registry->handlers = &handlers;
            registry->registrations = &registrations;
            registry->releases = &releases;
            registry->refused = &refused;
            return registry;
        };
        return std::make_unique<Store>(deps);
    }
};

TEST_F(HotkeyPolicyTest, RegistrationFollowsTheSwitches)
{
    auto store = makeHotkeyStore();
    store->settings().setCaptureHotkey(true);
    store->settings().setQuickFindHotkey(true);
    registrations.clear();
    releases.clear();
    // Each application asks for what is switched on and releases nothing;
    // asking again is harmless, the registry keeping its first registration.
    store->applyHotkeySetting();
    store->applyHotkeySetting();
    EXPECT_EQ(registrations, (QList<quint32>{1, 2, 1, 2}));
    EXPECT_TRUE(releases.isEmpty());

    registrations.clear();
    store->settings().setCaptureHotkey(false);
    store->applyHotkeySetting();
    EXPECT_EQ(releases, QList<quint32>{1});
    EXPECT_EQ(registrations, QList<quint32>{2});
    EXPECT_FALSE(handlers.contains(1));
    EXPECT_TRUE(handlers.contains(2));

    registrations.clear();
    releases.clear();
    store->settings().setQuickFindHotkey(false);
    store->settings().setCaptureHotkey(true);
    store->applyHotkeySetting();
    EXPECT_EQ(registrations, QList<quint32>{1});
    EXPECT_EQ(releases, QList<quint32>{2});
}

TEST_F(HotkeyPolicyTest, HandlersToggleQuickFindAndAskForACapture)
{
    auto store = makeHotkeyStore();
    store->settings().setCaptureHotkey(true);
    store->settings().setQuickFindHotkey(true);
    store->applyHotkeySetting();

    handlers[2]();
    EXPECT_TRUE(quickFind->shown);
    handlers[2]();
    EXPECT_FALSE(quickFind->shown);

    // The capture key starts an area capture at once: the store turns busy.
    store->settings().setCaptureDelay(10);
    handlers[1]();
    EXPECT_TRUE(store->captureBusy());

    // Handlers hold the store weakly.
    store.reset();
    handlers[1]();
    handlers[2]();
}

namespace {
// A poll pass runs two seconds after the previous one ended.
constexpr int onePassMs = 4500;
} // namespace

TEST_F(HotkeyPolicyTest, TheCompanionAsksAgainForAKeyItWasRefused)
{
    suite->setValue("captureHotkey", true);
    refused = true;
    auto store = makeHotkeyStore(true);
    EXPECT_TRUE(registrations.isEmpty());

    // The other client let go; the next pass takes the key without any change of the switches.
    refused = false;
    EXPECT_TRUE(testing_support::waitFor([&] { return registrations == QList<quint32>{1}; }, onePassMs));
    EXPECT_FALSE(releases.contains(1)) << "the switch stayed on";
}
