// The hot-key policy: the registry follows the two switches.
#include "store_actions_fixture.h"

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

    void registerAction(Action action, std::function<void()> handler) override
    {
        const quint32 id = quint32(action) + 1;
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

    std::unique_ptr<Store> makeHotkeyStore()
    {
        StoreDependencies deps = actionDependencies();
        deps.quickFind = quickFind;
        deps.makeHotkeys = [this] {
            auto registry = std::make_unique<RecordingHotkeys>();
            registry->handlers = &handlers;
            registry->registrations = &registrations;
            registry->releases = &releases;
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
