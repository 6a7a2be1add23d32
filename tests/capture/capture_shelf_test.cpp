// The capture shelf over a headless store: where it goes, what it shows for
// each lock state, and when it hides itself.
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "capture/application_windows.h"
#include "capture/capture_shelf.h"
#include "gallery/thumb.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

// Builds a shot whose path lies under /nowhere/, where no image is written, unlike the shot that
// TheNextShotShowsNothingOfTheOneBefore writes into the test home. The OCR state, OCR text,
// sensitive kinds and filed flag are taken as given, so makeShot(7, "shot.png", true, "some text",
// {"password"}) gives a recognised, sensitive shot at /nowhere/shot.png.
Shot makeShot(qint64 id, const QString &name, bool ocrDone, const QString &ocr = {}, QStringList sensitive = {},
              bool filed = false)
{
    Shot shot;
    shot.id = id;
    shot.path = "/nowhere/" + name;
    shot.name = name;
    shot.ocrDone = ocrDone;
    shot.ocr = ocr;
    shot.sensitive = sensitive;
    shot.filed = filed;
    return shot;
}

} // namespace

// Each test gets a fresh store and one shelf. The shelf is declared after the store, so it is
// destroyed before the store it may still be following.
class ShelfTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = makeStore();
    CaptureShelf shelf;

    // Checks the five action buttons in a fixed order and keeps the titles of the enabled ones in
    // that order, so the result compares with == against the lists in the cases. view()->button
    // must find every one of the five titles.
    static QStringList enabledButtons(const CaptureShelf &on)
    {
        QStringList enabled;
        for (const char *title : {"Copy Image", "Copy Text", "Edit", "File", "Share"}) {
            if (on.view()->button(title)->isEnabled())
                enabled.append(QString::fromUtf8(title));
        }
        return enabled;
    }
};

TEST_F(ShelfTest, SitsAboveTheLowerRightCornerOfTheAvailableArea)
{
    // Both cases put the panel's left edge 24 px in from the area's right edge and its lower edge
    // 180 px above the area's lower edge. Worked: 0 + 1920 - 366 - 24 = 1530 and 0 + 1040 - 190 -
    // 180 = 670. The second case shows that the area's origin counts: 1920 + 1280 - 366 - 24 =
    // 2810 and 30 + 994 - 100 - 180 = 744.
    EXPECT_EQ(CaptureShelf::placement(QRect(0, 0, 1920, 1040), QSize(366, 190)), QPoint(1530, 670));
    EXPECT_EQ(CaptureShelf::placement(QRect(1920, 30, 1280, 994), QSize(366, 100)), QPoint(2810, 744));
}

TEST_F(ShelfTest, LockMatrixDecidesTitleThumbnailAndButtons)
{
    // The inputs are runOCR, ocrDone and sensitive; title, obscured and enabled are what the shelf
    // must show for them.
    struct Case {
        bool runOCR;
        bool ocrDone;
        bool sensitive;
        QString title;
        bool obscured;
        QStringList enabled;
    };
    const QStringList allButText = {"Copy Image", "Edit", "File", "Share"};
    const QStringList all = {"Copy Image", "Copy Text", "Edit", "File", "Share"};
    // While recognition is pending, the shelf says it is checking, hides the thumbnail and allows
    // only File. A sensitive shot keeps all five buttons but hides its image and name. Without
    // recognition, Copy Text is the only button that stays off.
    const QList<Case> cases = {
        {true, false, false, "Checking screenshot…", true, {"File"}},
        {true, true, false, "shot.png", false, all},
        {true, true, true, "Sensitive screenshot", true, all},
        {false, false, false, "shot.png", false, allButText},
        {false, true, true, "Sensitive screenshot", true, all},
    };
    for (const Case &c : cases) {
        // The setting is written before the shot is replaced, so each shelf reads this case's lock
        // state, not the previous case's.
        store->settings().setRunOCR(c.runOCR);
        const QStringList kinds = c.sensitive ? QStringList{"password"} : QStringList{};
        store->setShots({makeShot(7, "shot.png", c.ocrDone, c.ocrDone ? "some text" : "", kinds)});
        // Made ahead of the capture or at it, the shelf shows the same.
        CaptureShelf madeAhead;
        madeAhead.prepare(*store);
        for (CaptureShelf *on : {&shelf, &madeAhead}) {
            on->show(*store, store->shots().constFirst());
            // The label tells which of the two shelves failed.
            const std::string label = c.title.toStdString() + (on == &shelf ? "" : ", made ahead");
            EXPECT_EQ(on->view()->title()->text(), c.title) << label;
            EXPECT_EQ(on->view()->thumb()->obscured(), c.obscured) << label;
            EXPECT_EQ(enabledButtons(*on), c.enabled) << label;
            EXPECT_EQ(on->view()->subtitle()->text(), "Saved in Inbox");
            EXPECT_TRUE(on->view()->details()->isVisible()) << label;
        }
        EXPECT_EQ(madeAhead.panel()->geometry(), shelf.panel()->geometry()) << c.title.toStdString();
    }
}

TEST_F(ShelfTest, ACaptureShowsBeforeItsRowReachesTheLibraryAndGoesWhenUndoneOrRemoved)
{
    // With an empty library, only the last captured id ties the shelf to shot 9.
    store->setShots({});
    store->setLastCapturedID(9);
    shelf.show(*store, makeShot(9, "fresh.png", true));
    EXPECT_FALSE(shelf.view()->details()->isHidden());
    EXPECT_EQ(shelf.view()->title()->text(), "fresh.png");
    const int fullHeight = shelf.panel()->height();
    // Clearing the last captured id undoes the capture. The details then hide on a later update
    // rather than at once, and the panel shrinks to its header.
    store->setLastCapturedID(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return shelf.view()->details()->isHidden(); })) << "undone before it got there";
    EXPECT_LT(shelf.panel()->height(), fullHeight);

    // Once the library had it, the library's view counts, also its absence.
    store->setLastCapturedID(9);
    shelf.show(*store, makeShot(9, "fresh.png", true));
    // The renamed row must replace the name passed to show. Removing the row afterwards hides the
    // details even though the last captured id is still 9.
    store->setShots({makeShot(9, "renamed.png", true)});
    ASSERT_TRUE(waitFor([&] { return shelf.view()->title()->text() == "renamed.png"; }));
    store->setShots({});
    ASSERT_TRUE(waitFor([&] { return shelf.view()->details()->isHidden(); }));
}

// A scan shows the shelf for a shot whose row may reach the library a moment
// later: the details then fill it, and the panel grows to hold them with its
// lower edge where it was.
TEST_F(ShelfTest, DetailsThatArriveLaterGrowThePanelToHoldThem)
{
    store->setShots({});
    // No last captured id is set and the library is empty, so the shelf opens with only its
    // header.
    shelf.show(*store, makeShot(5, "fresh.png", true, "text"));
    ASSERT_TRUE(shelf.view()->details()->isHidden());
    const QRect headerOnly = shelf.panel()->geometry();

    store->setShots({makeShot(5, "fresh.png", true, "text")});
    ASSERT_TRUE(waitFor([&] { return shelf.view()->title()->text() == "fresh.png"; }));
    // The title can change before the panel is resized, so pending events run before any geometry
    // is read.
    QApplication::processEvents();
    EXPECT_GT(shelf.panel()->height(), headerOnly.height());
    // The same bottom with a greater height means the panel grew upward.
    EXPECT_EQ(shelf.panel()->geometry().bottom(), headerOnly.bottom());
    for (const char *title : {"Copy Image", "Copy Text", "Edit", "File", "Share"}) {
        const QPushButton *button = shelf.view()->button(title);
        // Maps each button's top-left corner into panel coordinates, so that the whole button, not
        // just its origin, must lie inside the panel.
        const QRect inPanel(button->mapTo(shelf.panel(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(shelf.panel()->rect().contains(inPanel)) << title;
    }
    // As high as a shelf shown with the shot already in the library.
    CaptureShelf atOnce;
    atOnce.show(*store, store->shots().constFirst());
    EXPECT_EQ(atOnce.panel()->height(), shelf.panel()->height());
}

TEST_F(ShelfTest, TheNextShotShowsNothingOfTheOneBefore)
{
    Shot first = makeShot(1, "first.png", true);
    // Only this shot gets a real image file, so only its thumbnail can load.
    first.path = home.path("Shots/first.png");
    ASSERT_TRUE(writeScreenshot(first.path));
    store->setShots({first, makeShot(2, "second.png", true)});
    shelf.show(*store, store->shots().at(0));
    ASSERT_TRUE(waitFor([&] { return !shelf.view()->thumb()->image().isNull(); }));
    shelf.show(*store, store->shots().at(1));
    EXPECT_EQ(shelf.view()->thumb()->shot().id, 2);
    // show must clear the thumbnail it had loaded, because the second shot's path has no file
    // whose image could replace it.
    EXPECT_TRUE(shelf.view()->thumb()->image().isNull()) << "the first shot's image on the second's shelf";
}

TEST_F(ShelfTest, FollowsTheStoreUntilTheShotIsGone)
{
    store->settings().setRunOCR(true);
    // With recognition on and ocrDone false, the shelf starts in its checking state.
    store->setShots({makeShot(3, "fresh.png", false)});
    shelf.show(*store, store->shots().constFirst());
    EXPECT_EQ(shelf.view()->title()->text(), "Checking screenshot…");

    // Recognition is done and the shot was filed: the next reload shows it.
    store->setShots({makeShot(3, "fresh.png", true, "hello", {}, true)});
    ASSERT_TRUE(waitFor([&] { return shelf.view()->title()->text() == "fresh.png"; }));
    EXPECT_EQ(shelf.view()->subtitle()->text(), "Saved in Library");
    // A filed shot reports "Saved in Library" and can no longer be filed.
    EXPECT_FALSE(shelf.view()->button("File")->isEnabled());

    const int fullHeight = shelf.panel()->height();
    store->setShots({});
    ASSERT_TRUE(waitFor([&] { return shelf.view()->details()->isHidden(); }));
    EXPECT_LT(shelf.panel()->height(), fullHeight);
}

TEST_F(ShelfTest, HidesAfterItsDelayUnlessHoveredAndEveryShowStartsAgain)
{
    // The delay is set before show, which reads it to time the dismissal.
    shelf.dismissDelayMs = 1000;
    store->setShots({makeShot(1, "one.png", true), makeShot(2, "two.png", true)});
    shelf.show(*store, store->shots().at(0));
    EXPECT_TRUE(shelf.panel()->isVisible());
    EXPECT_TRUE(shelf.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(shelf.panel()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A second show, most of the way through the first delay, replaces the
    // content and counts the full delay again: past the first one's end it is still there.
    testing_support::spin(600);
    // At 600 ms of the 1000 ms delay, the second show restarts the count. After 600 ms more, 1200
    // ms have passed since the first show, yet the panel is still up.
    shelf.show(*store, store->shots().at(1));
    EXPECT_EQ(shelf.view()->shotID(), 2);
    testing_support::spin(600);
    EXPECT_TRUE(shelf.panel()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !shelf.panel()->isVisible(); }));

    // The pointer over the shelf when the time would be up: it stays; leaving
    // starts the full delay again.
    shelf.dismissDelayMs = 150;
    shelf.show(*store, store->shots().at(0));
    // The enter event is sent straight to the view at local point (5, 5); no real pointer moves.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(shelf.view(), &enter);
    EXPECT_TRUE(shelf.hovering());
    // 400 ms is well past the 150 ms delay, so only the hover keeps the panel up.
    testing_support::spin(400);
    EXPECT_TRUE(shelf.panel()->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(shelf.view(), &leave);
    EXPECT_FALSE(shelf.hovering());
    // Leaving rearms the dismissal instead of hiding at once, even though the delay ran out long
    // before.
    EXPECT_TRUE(shelf.dismissPending());
    ASSERT_TRUE(waitFor([&] { return !shelf.panel()->isVisible(); }));
}

TEST_F(ShelfTest, AShelfThatExpiredWhileACaptureHidItStaysGone)
{
    // Hides and unhides the application's windows, as a capture does.
    WidgetApplicationWindows windows;
    store->setShots({makeShot(1, "one.png", true)});
    struct Case {
        const char *what;
        int delayMs;
        bool shownAgain;
    };
    // Over the 300 ms spin, a 100 ms delay runs out while the shelf is hidden, but a 60000 ms
    // delay does not. Only the second shelf comes back.
    const QList<Case> cases = {
        {"expired meanwhile", 100, false},
        {"still meant to be up", 60000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shelf.dismissDelayMs = c.delayMs;
        shelf.show(*store, store->shots().constFirst());
        windows.hide();
        ASSERT_FALSE(shelf.panel()->isVisible());
        testing_support::spin(300);
        windows.unhide();
        QApplication::processEvents();
        EXPECT_EQ(shelf.panel()->isVisible(), c.shownAgain);
        // And no later capture brings it back either.
        windows.hide();
        windows.unhide();
        EXPECT_EQ(shelf.panel()->isVisible(), c.shownAgain);
        // Hides the shelf so that the next case starts with no dismissal running.
        shelf.hide();
    }
}

TEST_F(ShelfTest, EscapeAndTheCloseButtonHideIt)
{
    store->setShots({makeShot(1, "one.png", true)});
    shelf.show(*store, store->shots().constFirst());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape both hides the shelf and cancels its pending dismissal, so no later timer acts on a
    // shelf that is already closed.
    QCoreApplication::sendEvent(shelf.view(), &escape);
    EXPECT_FALSE(shelf.panel()->isVisible());
    EXPECT_FALSE(shelf.dismissPending());

    shelf.show(*store, store->shots().constFirst());
    // Starts from any button in the view; the loop then settles on the one whose accessible name
    // is "Dismiss capture actions".
    auto *close = shelf.view()->findChild<QAbstractButton *>(QString(), Qt::FindChildrenRecursively);
    for (QAbstractButton *button : shelf.view()->findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == "Dismiss capture actions")
            close = button;
    }
    ASSERT_TRUE(close);
    close->click();
    EXPECT_FALSE(shelf.panel()->isVisible());
}
