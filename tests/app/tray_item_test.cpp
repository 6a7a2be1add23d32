// The companion's tray item follows the store's showMenuBar: never in the main
// application, in the companion exactly while it is on, also after the other
// process switched it; the user's removal is kept in the shared settings.
#include "store/store_fixture.h"
#include "support/event_wait.h"

#include "app/tray_item.h"

#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

using namespace store_testing;

namespace {

class FakeTray : public TrayItem {
public:
    void setVisible(bool visible) override
    {
        shown = visible;
        ++calls;
    }
    bool shown = false;
    int calls = 0;
};

// One pass of the poll loop is two seconds after the previous one ended.
constexpr int onePassMs = 4500;

class TrayItemTest : public StoreTest {};

TEST_F(TrayItemTest, InsertedOnlyInTheCompanionWhileTheSettingIsOn)
{
    EXPECT_FALSE(MenuBarItemBinding::isInserted(false, true));
    EXPECT_FALSE(MenuBarItemBinding::isInserted(false, false));
    EXPECT_TRUE(MenuBarItemBinding::isInserted(true, true));
    EXPECT_FALSE(MenuBarItemBinding::isInserted(true, false));

    auto store = makeStore();
    ASSERT_TRUE(store->showMenuBar());
    FakeTray main;
    MenuBarItemBinding mainBinding(*store, false, main);
    EXPECT_FALSE(main.shown);
    mainBinding.insertionChangedByUser(false);
    EXPECT_TRUE(store->showMenuBar());
}

TEST_F(TrayItemTest, FollowsTheOtherProcessWithinOnePoll)
{
    auto store = makeStore();
    FakeTray tray;
    MenuBarItemBinding binding(*store, true, tray);
    EXPECT_TRUE(tray.shown);

    // The other process switches the item off in the shared settings.
    DefaultsSuite other(suitePath);
    other.setValue(QStringLiteral("showMenuBar"), false);
    EXPECT_TRUE(testing_support::waitFor([&] { return !tray.shown; }, onePassMs));
    other.setValue(QStringLiteral("showMenuBar"), true);
    EXPECT_TRUE(testing_support::waitFor([&] { return tray.shown; }, onePassMs));
}

TEST_F(TrayItemTest, RemovalByTheUserIsWrittenOnceAndTheCompanionRuns)
{
    auto store = makeStore();
    FakeTray tray;
    MenuBarItemBinding binding(*store, true, tray);
    SignalCount writes(store.get(), &Store::showMenuBarChanged);

    binding.insertionChangedByUser(true); // equal: nothing written
    EXPECT_EQ(writes.count(), 0);
    binding.insertionChangedByUser(false);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(tray.shown);
    EXPECT_FALSE(store->settings().showMenuBar());
    DefaultsSuite reader(suitePath);
    EXPECT_EQ(reader.value(QStringLiteral("showMenuBar")), QVariant(false));
}

TEST(SystemTrayPanel, IsSizedToItsContentEachTimeItOpens)
{
    // Content whose rows come and go between openings, as the recent captures do.
    QPointer<QWidget> content;
    const auto setRows = [&](int rows) {
        auto *layout = static_cast<QVBoxLayout *>(content->layout());
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < rows; ++i) {
            auto *row = new QFrame(content);
            row->setFixedHeight(60);
            layout->addWidget(row);
        }
    };
    SystemTrayItem tray([&](QWidget *parent) {
        content = new QWidget(parent);
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return content.data();
    });
    // The content is made at the first opening.
    tray.togglePanel();
    ASSERT_TRUE(content);
    tray.closePanel();
    for (const auto &[rows, height] : std::initializer_list<std::pair<int, int>>{{2, 120}, {6, 360}, {1, 60}, {4, 240}}) {
        testing_support::spin(400); // past the guard against the click that closed it
        setRows(rows);
        tray.togglePanel();
        QApplication::processEvents();
        ASSERT_TRUE(tray.panel()->isVisible()) << rows;
        EXPECT_EQ(tray.panel()->height(), height) << rows;
        tray.closePanel();
    }
}

} // namespace

