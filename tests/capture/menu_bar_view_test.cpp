// The tray window and its rows over a headless store: the list, the controls
// that come and go with the store's state, and what a row offers.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include "capture/elided_label.h"
#include "capture/menu_bar_row.h"
#include "capture/menu_bar_view.h"
#include "capture/recording_tools_view.h"
#include "gallery/thumb.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

// Every row shot counts as recognised and is named "Screenshot <id>.png". Its path is under
// /nowhere/ and has no file.
Shot rowShot(qint64 id, TimeStamp date, bool filed = false, QStringList sensitive = {}, QString ocr = {})
{
    Shot shot;
    shot.id = id;
    shot.name = QStringLiteral("Screenshot %1.png").arg(id);
    shot.path = "/nowhere/" + shot.name;
    shot.date = date;
    shot.filed = filed;
    shot.sensitive = sensitive;
    shot.ocr = ocr;
    shot.ocrDone = true;
    return shot;
}

// Ids rise as dates fall, one minute apart, so id 1 is the newest. For count 3: ids 1, 2 and 3 at
// noon, noon - 60 and noon - 120, all filed.
QList<Shot> newestFirst(int count)
{
    QList<Shot> shots;
    for (int i = 0; i < count; ++i)
        shots.append(rowShot(i + 1, noon - 60 * i, true));
    return shots;
}

} // namespace

class MenuBarViewTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    // Counts calls to the view's second action; the first action does nothing.
    int quits = 0;

    std::unique_ptr<MenuBarView> makeView(bool demonstration = false)
    {
        return std::make_unique<MenuBarView>(*store, demonstration,
                                             MenuBarViewActions{[] {}, [this] { ++quits; }});
    }
};

TEST_F(MenuBarViewTest, ListHeightFollowsTheScreenWithinItsBounds)
{
    // The list height grows with the available height (600 gives 285, 900 gives 378, 1200 gives
    // 470). Without a value it is a fixed 336.
    const QList<std::pair<std::optional<int>, int>> cases = {{600, 285}, {900, 378}, {1200, 470}, {std::nullopt, 336}};
    for (const auto &[available, height] : cases)
        EXPECT_EQ(MenuBarView::listHeight(available), height);
}

TEST_F(MenuBarViewTest, ListsTheTenNewestOrSaysThereAreNone)
{
    auto view = makeView();
    // isVisibleTo(view) judges visibility against the view, which is never shown here. With no
    // shots, the latest label is hidden and the empty-state label is shown.
    EXPECT_FALSE(view->latestLabel()->isVisibleTo(view.get()));
    bool saysNone = false;
    for (QLabel *label : view->findChildren<QLabel *>())
        saysNone = saysNone || (label->text() == "No shots yet" && label->isVisibleTo(view.get()));
    EXPECT_TRUE(saysNone);

    // Eleven shots are capped at ten rows; three show all three. In both cases the first row is
    // the newest, id 1.
    for (const auto &[count, shown] : QList<std::pair<int, int>>{{11, 10}, {3, 3}}) {
        store->setShots(newestFirst(count));
        view->refresh();
        ASSERT_EQ(view->rows().size(), shown);
        EXPECT_EQ(view->latestLabel()->text(), QStringLiteral("Latest %1").arg(shown));
        EXPECT_EQ(view->rows().constFirst()->shot().id, 1);
    }
}

TEST_F(MenuBarViewTest, DemonstrationListsTheSixFixturesWhateverTheCatalogueHolds)
{
    store->setShots(newestFirst(11));
    auto view = makeView(true);
    // The demonstration view shows six fixture rows, not the store's eleven shots.
    ASSERT_EQ(view->rows().size(), 6);
    EXPECT_EQ(view->latestLabel()->text(), "Latest 6");
    const QList<Shot> fixtures = MenuBarView::captureFixtures(noon);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fixtures[i].id, -(i + 1));
        // The fixtures have negative ids, -1 to -6, and are spaced 180 s apart back from the given
        // time.
        EXPECT_EQ(fixtures[i].date, noon - 180 * i);
        EXPECT_EQ(view->rows()[i]->shot().id, -(i + 1));
    }
    EXPECT_EQ(fixtures[0].path, "/private/tmp/lumbrix-website-recording/home/Desktop/Screenshot — Notes Autumn Recipes.png");
    EXPECT_EQ(view->rows()[5]->titleLabel()->text(), "Finder");
    // The counts still come from the store.
    EXPECT_EQ(view->inboxLabel()->text(), "Running in the tray · 0 in Inbox");
}

TEST_F(MenuBarViewTest, ControlsComeAndGoWithTheStore)
{
    auto view = makeView();
    const auto shown = [&](QWidget *widget) { return widget->isVisibleTo(view.get()); };
    EXPECT_FALSE(shown(view->sensitiveLabel()));
    EXPECT_FALSE(shown(view->button("File Inbox")));
    EXPECT_FALSE(shown(view->button("Stop Recording")));
    EXPECT_FALSE(shown(view->button("Show Last Recording")));
    EXPECT_FALSE(shown(view->undoButton()));
    EXPECT_FALSE(shown(view->statusLabel()));

    // One unfiled sensitive shot and one filed shot give one secret, one inbox item and a File
    // Inbox button.
    store->setShots({rowShot(1, noon, false, {"password"}), rowShot(2, noon - 60, true)});
    store->setRecording(true);
    // While capture is busy, every capture mode's button must be disabled.
    store->setCaptureBusy(true);
    store->setStatus("Recording — use Stop Recording in the tray when done");
    view->refresh();
    EXPECT_TRUE(shown(view->sensitiveLabel()));
    EXPECT_EQ(view->sensitiveLabel()->toolTip(), "1 shots may contain secrets");
    EXPECT_TRUE(shown(view->button("File Inbox")));
    EXPECT_EQ(view->inboxLabel()->text(), "Running in the tray · 1 in Inbox");
    EXPECT_TRUE(shown(view->button("Stop Recording")));
    for (const CaptureMode mode : capture_mode::allCases)
        EXPECT_FALSE(view->captureButton(mode)->isEnabled());
    EXPECT_TRUE(shown(view->statusLabel()));

    // The recording ended.
    store->setRecording(false);
    store->setCaptureBusy(false);
    store->setLastRecordingURL(QUrl::fromLocalFile("/tmp/Recording.mov"));
    // No refresh is called here, so the view must update from the store's own change, which
    // arrives later.
    ASSERT_TRUE(waitFor([&] { return shown(view->button("Show Last Recording")); }));
    EXPECT_TRUE(shown(view->button("Edit Last Recording")));
    EXPECT_FALSE(shown(view->button("Stop Recording")));
    for (const CaptureMode mode : capture_mode::allCases)
        EXPECT_TRUE(view->captureButton(mode)->isEnabled());
    // The recording tools open as a window of their own.
    view->button("Edit Last Recording")->click();
    RecordingToolsView *tools = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<RecordingToolsView *>(widget))
            tools = found;
    }
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());
    // The tools window has no parent widget, so it is a top-level window and not part of the tray
    // view.
    EXPECT_FALSE(tools->parentWidget());
    tools->close();
}

TEST_F(MenuBarViewTest, PickersWriteTheCaptureSettings)
{
    auto view = makeView();
    view->destinationPicker()->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand, as a
    // user's choice would emit it.
    emit view->destinationPicker()->activated(1);
    view->delayPicker()->setCurrentIndex(2);
    emit view->delayPicker()->activated(2);
    EXPECT_EQ(store->settings().captureDestination(), CaptureDestination::library);
    EXPECT_EQ(store->settings().captureDelay(), 10);
    EXPECT_EQ(view->destinationPicker()->itemText(0), "Inbox");
    EXPECT_EQ(view->delayPicker()->itemText(1), "3 sec");
}

TEST_F(MenuBarViewTest, AStatusOfThreeLinesShowsTwo)
{
    const QFont font;
    const QString text = QStringLiteral("first line of it ").repeated(30);
    // A long text at width 200, cut to two lines, keeps exactly one line break and ends in an
    // ellipsis. A text that already fits comes back unchanged.
    const QString shown = elided_text::lines(text, font, 200, 2);
    EXPECT_EQ(shown.count('\n'), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(elided_text::lines("short", font, 200, 2), "short");
}

class MenuBarRowTest : public ActionsTest {
protected:
    // Rows use the action store, whose settings drive the lock.
    std::unique_ptr<Store> store = makeActionStore();
};

TEST_F(MenuBarRowTest, ProtectedShotShowsNeutralTextsAndDragsNothing)
{
    // With protection on, the sensitive shot's thumbnail, title and name are all locked, and
    // dragging yields no data.
    store->settings().setProtectSensitive(true);
    Shot shot = rowShot(5, noon, false, {"password"});
    shot.appName = "Terminal";
    shot.appAttributionTrusted = true;
    store->setShots({shot});
    MenuBarRow row(*store, shot);
    EXPECT_TRUE(row.thumb()->obscured());
    EXPECT_EQ(row.titleLabel()->text(), "Sensitive screenshot");
    EXPECT_EQ(row.nameLabel()->fullText(), "Preview locked");
    EXPECT_FALSE(row.badge()->isHidden());
    EXPECT_FALSE(row.dragData().has_value());

    // Unlocked by the owner: the real texts, and the badge stays.
    store->settings().setProtectSensitive(false);
    // The row reads the changed setting only on refresh.
    row.refresh();
    EXPECT_FALSE(row.thumb()->obscured());
    EXPECT_EQ(row.nameLabel()->fullText(), "Screenshot 5.png");
    EXPECT_NE(row.titleLabel()->text(), "Sensitive screenshot");
    EXPECT_FALSE(row.badge()->isHidden());
    const auto data = row.dragData();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)->urls(), QList<QUrl>{QUrl::fromLocalFile(shot.path)});
    // The drag data is handed over as a raw pointer that the caller deletes.
    delete *data;
}

TEST_F(MenuBarRowTest, MenuAndTimeLine)
{
    const Shot plain = rowShot(1, noon, false);
    const Shot filed = rowShot(2, noon, true, {}, "text");
    // The place suffix comes from the filed flag alone.
    EXPECT_EQ(MenuBarRow::placeSuffix(plain), " · Inbox");
    EXPECT_EQ(MenuBarRow::placeSuffix(filed), " · Library");
    EXPECT_EQ(MenuBarRow::timeText(plain), QLocale().toString(dateTimeOf(noon).time(), QLocale::ShortFormat));

    // Lists each menu entry, shows separators as "-" and marks disabled entries " (off)".
    const auto titles = [&](const Shot &shot) {
        MenuBarRow row(*store, shot);
        std::unique_ptr<QMenu> menu(row.contextMenu(nullptr));
        QStringList result;
        for (QAction *action : menu->actions())
            result.append(action->isSeparator() ? "-" : action->text() + (action->isEnabled() ? "" : " (off)"));
        return result;
    };
    // The plain shot has no OCR text, so its Copy Text entry is disabled.
    EXPECT_EQ(titles(plain), (QStringList{"Open", "Reveal in File Manager", "Copy Image", "Copy Text (off)", "-",
                                          "Move to Trash"}));
    EXPECT_TRUE(titles(filed).contains("Copy Text"));
}

TEST_F(MenuBarRowTest, ALongNameIsCutInTheMiddle)
{
    Shot shot = rowShot(1, noon);
    // The name is far too wide for the row, so it must be shortened.
    shot.name = "A" + QString("very long name ").repeated(20) + "end.png";
    MenuBarRow row(*store, shot);
    row.resize(MenuBarView::width, 90);
    // The row is sized to the tray's width and shown, so the label lays out and elides at that
    // width.
    row.show();
    const QString text = row.nameLabel()->text();
    EXPECT_TRUE(text.startsWith("Avery")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("end.png")) << text.toStdString();
    // The cut keeps both the start and the ".png" end and puts the ellipsis between them.
    EXPECT_TRUE(text.contains(QChar(0x2026)));
}
