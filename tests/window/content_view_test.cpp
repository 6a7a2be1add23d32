/*
 * Tests ContentView against a fixture store: the starting pane sizes, dividers that resize panes,
 * the thumbnail slider, and the view options and more options menus. Also the inspector page
 * chosen for each selection, filing the inbox, how many searches the search field starts, and
 * opening the editor. The view reads and writes the store's settings, filter, selection and query.
 * Changes made on the store reach the view through queued work, so a test settles the event loop,
 * or waits for the store's writes, before checking. Menus are rebuilt through their rebuild
 * methods before their entries are read.
 */
#include <QActionGroup>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/event_wait.h"
#include "inspector/inspector_actions.h"
#include "inspector/inspector_view.h"
#include "window/content_view.h"
#include "window/header_view.h"
#include "window/pane_divider.h"
#include "window/search_field.h"
#include "window/thumbnail_size_control.h"
#include "window_fixture.h"
#include "support/store_settle.h"

using namespace window_testing;

namespace {

// The fixture supplies the store, the temporary home, settle() and addShots().
class ContentViewTest : public WindowTest {
protected:
    // Declared after the fixture's members, so the store it is given exists before the view is
    // built.
    ContentView view{*store};

    // The view is sized and shown, and the loop settled, so pane geometry is laid out before any
    // test reads it.
    ContentViewTest()
    {
        view.resize(1120, 680);
        view.show();
        settle();
    }

    // The titles of the menu's entries in order, separators left out.
    QStringList titles(QMenu *menu)
    {
        QStringList list;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                list << action->text();
        }
        return list;
    }

    // The first entry whose text matches exactly, or null.
    QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // Drags from the middle of a divider by dx in steps, as a pointer would.
    static void drag(PaneDivider *divider, int dx)
    {
        // The press lands in the middle of the divider's hit area, half its height down.
        const QPoint start(PaneDivider::hitWidth / 2, divider->height() / 2);
        QTest::mousePress(divider, Qt::LeftButton, {}, start);
        // Four moves of a quarter of dx each; for dx=-500 the pointer passes -125, -250 and -375
        // before reaching -500.
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            // Only the global position carries the offset; the local one stays at the press point.
            QMouseEvent move(QEvent::MouseMove, QPointF(start), QPointF(divider->mapToGlobal(start) + QPoint(dx * i / steps, 0)),
                             Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(divider, &move);
        }
        // The release carries the full offset, and no button is still held after it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), QPointF(divider->mapToGlobal(start) + QPoint(dx, 0)),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(divider, &release);
    }
};

// With no stored choices, the sidebar is 220 wide and the inspector 300, and the header has its
// fixed height.
TEST_F(ContentViewTest, PanesHaveTheirStartingGeometry)
{
    EXPECT_EQ(view.header()->height(), HeaderView::fixedHeight);
    EXPECT_EQ(view.sidebarPane()->width(), 220);
    EXPECT_EQ(view.inspectorPane()->width(), 300);
    EXPECT_EQ(view.sidebarToggle()->text(), "Hide Sidebar");
    EXPECT_EQ(view.sidebarToggle()->toolTip(), "Hide Sidebar");
    EXPECT_EQ(view.searchField()->placeholderText(), "Search text in shots");
}

// Hiding a pane also hides its divider, and showing the inspector again restores its stored width.
TEST_F(ContentViewTest, HidingPanesTakesTheirDividersAndKeepsTheInspectorWidth)
{
    // 380 differs from the starting 300, so the check at the end shows the stored width was used.
    store->settings().setInspectorWidth(380);
    settle();
    view.sidebarToggle()->trigger();
    EXPECT_FALSE(view.sidebarPane()->isVisible());
    EXPECT_FALSE(view.sidebarDivider()->isVisible());
    EXPECT_EQ(view.sidebarToggle()->text(), "Show Sidebar");

    // The menu is rebuilt before each use, because its entry reads Hide or Show Details according
    // to the current state.
    view.rebuildViewOptionsMenu();
    item(view.viewOptionsMenu(), "Hide Details")->trigger();
    EXPECT_FALSE(view.inspectorPane()->isVisible());
    EXPECT_FALSE(view.inspectorDivider()->isVisible());
    view.rebuildViewOptionsMenu();
    item(view.viewOptionsMenu(), "Show Details")->trigger();
    settle();
    EXPECT_TRUE(view.inspectorPane()->isVisible());
    EXPECT_EQ(view.inspectorPane()->width(), 380);
}

// Per the cases, sidebar width is start plus dx kept within 180 to 300, and inspector width is
// start minus dx kept within 240 to 460. For example 220+200 is capped at 300, and 300-(-500)=800
// is capped at 460.
TEST(DividerWidth, FollowsTheDragFromItsStartWithinLimits)
{
    using divider::Side;
    struct Case {
        Side side;
        double start, dx, expected;
    } const cases[] = {
        {Side::sidebar, 220, 200, 300}, {Side::sidebar, 220, 0, 220},   {Side::sidebar, 220, -100, 180},
        {Side::sidebar, 220, 30, 250},  {Side::inspector, 300, -500, 460}, {Side::inspector, 300, 500, 240},
        {Side::inspector, 300, -40, 340},
    };
    // The failure message shows the start and dx of the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(divider::dragWidth(c.side, c.start, c.dx), c.expected) << c.start << " " << c.dx;
}

// Width comes from the offset since the press, so a drag past the limit and back returns to 220
// rather than staying capped.
TEST_F(ContentViewTest, SidebarDragPastTheLimitAndBackReturnsToTheStart)
{
    PaneDivider *divider = view.sidebarDivider();
    const QPoint start(PaneDivider::hitWidth / 2, 100);
    const QPoint global = divider->mapToGlobal(start);
    QTest::mousePress(divider, Qt::LeftButton, {}, start);
    // The offsets give 270, then 340 and 420, both capped at 300.
    for (int dx : {50, 120, 200}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start), QPointF(global + QPoint(dx, 0)), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(divider, &move);
    }
    EXPECT_EQ(view.sidebarWidth(), 300);
    QMouseEvent back(QEvent::MouseMove, QPointF(start), QPointF(global), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &back);
    // Moving back to the press point gives the start width, 220.
    EXPECT_EQ(view.sidebarWidth(), 220);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, start);
    EXPECT_FALSE(divider->isDragging());
}

// Each drag starts from the width the previous one stored: 300 becomes 460 (capped), 460 becomes
// 360, and 360 becomes 240, since 360-400 is below the minimum.
TEST_F(ContentViewTest, InspectorDragsClampAndTheSecondStartsWhereTheFirstLeft)
{
    drag(view.inspectorDivider(), -500);
    settle();
    EXPECT_EQ(store->settings().inspectorWidth(), 460);
    EXPECT_EQ(view.inspectorPane()->width(), 460);
    drag(view.inspectorDivider(), 100);
    settle();
    EXPECT_EQ(store->settings().inspectorWidth(), 360);
    drag(view.inspectorDivider(), 400);
    settle();
    EXPECT_EQ(store->settings().inspectorWidth(), 240);
}

TEST_F(ContentViewTest, SliderWritesTheSizeWithinItsRangeAndPresetsMoveIt)
{
    QSlider *slider = view.thumbnailSizeControl()->slider();
    // 400 and 10 fall outside the slider's range, so the stored size is the nearest end, 320 or
    // 120; 205 lies inside and is kept.
    slider->setValue(400);
    EXPECT_EQ(store->settings().thumbSize(), 320);
    slider->setValue(10);
    EXPECT_EQ(store->settings().thumbSize(), 120);
    slider->setValue(205);
    EXPECT_EQ(store->settings().thumbSize(), 205);

    view.rebuildViewOptionsMenu();
    // Each preset entry moves the slider to its size: 140, 190 or 270.
    for (const auto &[title, size] : {std::pair{"Small Thumbnails", 140}, {"Medium Thumbnails", 190}, {"Large Thumbnails", 270}}) {
        item(view.viewOptionsMenu(), title)->trigger();
        EXPECT_EQ(slider->value(), size) << title;
    }
}

// The gallery layout drops the size control and the three preset entries from the menu; the grid
// brings them back.
TEST_F(ContentViewTest, GalleryLayoutRemovesTheSizeControlAndThePresets)
{
    store->settings().setGalleryLayout(GalleryLayout::gallery);
    EXPECT_FALSE(view.isSizeControlShown());
    view.rebuildViewOptionsMenu();
    EXPECT_EQ(titles(view.viewOptionsMenu()), QStringList({"View As", "Sort", "Group by Day", "Hide Details"}));
    store->settings().setGalleryLayout(GalleryLayout::grid);
    EXPECT_TRUE(view.isSizeControlShown());
    view.rebuildViewOptionsMenu();
    EXPECT_EQ(titles(view.viewOptionsMenu()),
              QStringList({"View As", "Sort", "Group by Day", "Small Thumbnails", "Medium Thumbnails",
                           "Large Thumbnails", "Hide Details"}));
}

// Layout and size presets are exclusive checkable groups marking the current choice; a size
// between presets, or the gallery layout, marks no preset.
TEST_F(ContentViewTest, ViewOptionsMarkTheCurrentChoices)
{
    struct Case {
        const char *what;
        GalleryLayout layout;
        double thumbSize;
        bool groupByDay;
        const char *layoutMarked;
        const char *sizeMarked; // null: none
    } cases[] = {
        {"grid, small", GalleryLayout::grid, 140, true, "Grid", "Small Thumbnails"},
        {"grid, large, days off", GalleryLayout::grid, 270, false, "Grid", "Large Thumbnails"},
        {"grid, a size between the presets", GalleryLayout::grid, 205, true, "Grid", nullptr},
        {"gallery", GalleryLayout::gallery, 190, true, "Gallery", nullptr},
    };
    // The one checked entry of an exclusive group, or null.
    const auto marked = [](const QList<QAction *> &entries) -> QAction * {
        // Each entry must be checkable and in an exclusive group, and at most one may be checked;
        // a list with no checked entry gives null.
        QAction *checked = nullptr;
        for (QAction *entry : entries) {
            EXPECT_TRUE(entry->isCheckable()) << entry->text().toStdString();
            EXPECT_TRUE(entry->actionGroup() && entry->actionGroup()->isExclusive()) << entry->text().toStdString();
            if (entry->isChecked()) {
                EXPECT_EQ(checked, nullptr) << "two marked";
                checked = entry;
            }
        }
        return checked;
    };
    // The settings are changed directly and the menu rebuilt, so the menu reflects the new state
    // of each case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings &settings = store->settings();
        settings.setGalleryLayout(c.layout);
        settings.setThumbSize(c.thumbSize);
        settings.setGroupByDay(c.groupByDay);
        view.rebuildViewOptionsMenu();
        QMenu *menu = view.viewOptionsMenu();

        QMenu *viewAs = item(menu, "View As")->menu();
        ASSERT_TRUE(viewAs);
        QAction *layout = marked(viewAs->actions());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->text(), c.layoutMarked);
        // A style that draws the icon in the mark's place would hide it.
        for (QAction *entry : viewAs->actions())
            EXPECT_FALSE(entry->isIconVisibleInMenu()) << entry->text().toStdString();

        QList<QAction *> presets;
        for (const char *title : {"Small Thumbnails", "Medium Thumbnails", "Large Thumbnails"}) {
            if (QAction *preset = item(menu, title))
                presets << preset;
        }
        // Presets exist only in the grid, so in the gallery marked() receives an empty list and
        // returns null.
        EXPECT_EQ(presets.size(), c.layout == GalleryLayout::grid ? 3 : 0);
        QAction *size = marked(presets);
        // An expected mark of null becomes an empty string, so both sides compare as QStrings.
        EXPECT_EQ(size ? size->text() : QString(), c.sizeMarked ? QString::fromLatin1(c.sizeMarked) : QString());

        // Days group the grid only: in the gallery the stored choice shows, greyed.
        QAction *days = item(menu, "Group by Day");
        EXPECT_TRUE(days->isCheckable());
        EXPECT_EQ(days->isChecked(), c.groupByDay);
        // The entry is enabled only in the grid; its check mark still shows the stored value.
        EXPECT_EQ(days->isEnabled(), c.layout == GalleryLayout::grid);
    }
}

// The inspector pane shows the inspector page for a single shot, the multiple selection page for
// two ids, and the no selection page otherwise.
TEST_F(ContentViewTest, InspectorPaneFollowsTheSelection)
{
    // Shot b is marked filed, so the two shots differ in filing state.
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png", .filed = true}});
    using Page = ContentView::InspectorPage;
    struct Case {
        const char *name;
        Filter filter;
        QSet<qint64> selection;
        Page expected;
    } const cases[] = {
        {"nothing selected", Filter::all(), {}, Page::noSelection},
        {"one shot", Filter::all(), {ids[0]}, Page::inspector},
        {"one id without a shot", Filter::all(), {9999}, Page::noSelection},
        {"two shots", Filter::all(), {ids[0], ids[1]}, Page::multipleSelection},
        // The inbox hides the filed shot; two hidden ids still make a multiple selection.
        {"two hidden ids", Filter::favorites(), {ids[0], ids[1]}, Page::multipleSelection},
    };
    // Each case sets the filter and then the selection, and settles, before reading the page.
    for (const Case &c : cases) {
        store->setFilter(c.filter);
        store->setSelection(c.selection);
        settle();
        // Per the cases, the id 9999 matches no shot and gives no selection, while two selected
        // ids that the filter hides still give the multiple selection page.
        EXPECT_EQ(view.inspectorPage(), c.expected) << c.name;
    }
}

// With an empty store the menu offers only Trash, disabled; with inbox shots a filing entry
// appears, worded by whether the filter shows the selection.
TEST_F(ContentViewTest, MoreOptionsOffersFilingOnlyWithAnInbox)
{
    view.rebuildMoreOptionsMenu();
    EXPECT_EQ(titles(view.moreOptionsMenu()), QStringList({"Move Selection to Trash"}));
    EXPECT_FALSE(item(view.moreOptionsMenu(), "Move Selection to Trash")->isEnabled());

    // Both shots are unfiled, so the inbox is not empty.
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png"}});
    // Both selected but hidden by the filter: nothing visible is selected.
    store->setFilter(Filter::favorites());
    // The selection still counts while the filter hides it, which is why Trash becomes enabled.
    store->setSelection({ids[0], ids[1]});
    view.rebuildMoreOptionsMenu();
    EXPECT_EQ(titles(view.moreOptionsMenu()), QStringList({"File All Inbox Screenshots", "Move Selection to Trash"}));
    EXPECT_TRUE(item(view.moreOptionsMenu(), "Move Selection to Trash")->isEnabled());

    // With the filter showing the selected shots, the entry files the selection rather than the
    // whole inbox.
    store->setFilter(Filter::all());
    view.rebuildMoreOptionsMenu();
    EXPECT_EQ(titles(view.moreOptionsMenu()), QStringList({"File Selection to Library", "Move Selection to Trash"}));
}

// Filing the whole inbox also files a shot the filter hides, so the inbox ends empty.
TEST_F(ContentViewTest, FilingAllTheInboxFilesShotsTheFilterHides)
{
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png", .favorite = true}});
    // Placeholder bytes give each shot a file on disk to move.
    for (const Shot &shot : store->shots())
        testing_support::writeFile(shot.path, "png");
    // The library root is under the temporary home, so filing never leaves it.
    store->settings().setLibraryRoot(home.path("Filed"));
    store->setFilter(Filter::favorites());
    // Shot a is not a favourite, so the favourites filter hides it while it stays selected.
    store->setSelection({ids[0]}); // selected, but hidden
    view.rebuildMoreOptionsMenu();
    QAction *file = item(view.moreOptionsMenu(), "File All Inbox Screenshots");
    ASSERT_TRUE(file);
    file->trigger();
    // Filing writes on a worker; settleWrites waits until those rows are written and the library
    // is published.
    ASSERT_TRUE(testing_support::settleWrites(*store));
    settle();
    // Both shots must be filed: a, hidden by the filter, and b, the visible favourite.
    EXPECT_EQ(store->inboxCount(), 0);
    for (const Shot &shot : store->shots())
        EXPECT_TRUE(shot.filed) << shot.name.toStdString();
}

// The search count goes up by one for each change of the field's text or the store's query, and
// not when a new view merely shows the current query.
TEST_F(ContentViewTest, EachChangeOfTheSearchTextRunsOneSearch)
{
    {
        // The field shows the query and searches for it.
        SignalCount first(store.get(), &Store::snippetsChanged);
        // A first search with "x" runs before counting starts, so the second view below finds a
        // query already set.
        store->setQuery("x");
        ASSERT_TRUE(testing_support::waitFor([&] { return first.count() == 1; }));
    }
    // Counting starts after that first search, so only later searches are counted.
    SignalCount searches(store.get(), &Store::snippetsChanged);
    {
        // A second view on the same store shows the existing query without starting a search.
        ContentView another(*store);
        EXPECT_EQ(another.searchField()->text(), "x");
        EXPECT_EQ(searches.count(), 0);
    }

    // Settling lets any queued search run, so a count of 0 afterwards rules out a delayed one too.
    settle();
    EXPECT_EQ(searches.count(), 0);

    // The searches run on a worker: each shows at a later turn.
    const auto searchesAfterAWhile = [&](int expected) {
        // Waits until the expected count is reached, then a further 50 ms, so an extra search
        // would still raise the count.
        testing_support::waitFor([&] { return searches.count() >= expected; });
        testing_support::spin(50);
        return searches.count();
    };
    // Clearing "x" is one change and starts the first counted search.
    view.searchField()->clear();
    EXPECT_EQ(searchesAfterAWhile(1), 1);
    // Three typed characters make three changes, bringing the total to 4.
    QTest::keyClicks(view.searchField(), "abc");
    EXPECT_EQ(searchesAfterAWhile(4), 4);
    EXPECT_EQ(store->query(), "abc");

    // The store setting the query shows it and searches once.
    store->setQuery("xyz");
    // The field shows the store's query at once; the search it starts brings the total to 5.
    EXPECT_EQ(view.searchField()->text(), "xyz");
    EXPECT_EQ(searchesAfterAWhile(5), 5);
}

} // namespace

// Selecting one shot puts it in the inspector, and its Edit or Redact button sets the view's
// editing state to that shot.
TEST_F(ContentViewTest, TheInspectorPaneShowsTheFocusedShotAndItsEditOpensTheEditor)
{
    const QList<qint64> ids = addShots({{.name = "one.png"}});
    store->setSelection({ids.constFirst()});
    // flush() is called here instead of settle(), to bring the view up to date before the page is
    // read.
    view.flush();
    ASSERT_EQ(view.inspectorPage(), ContentView::InspectorPage::inspector);
    // The inspector is looked up as a child of the pane; the test fails if none is found.
    auto *inspector = view.inspectorPane()->findChild<InspectorView *>();
    ASSERT_TRUE(inspector);
    inspector->flush();
    EXPECT_EQ(inspector->shotID(), ids.constFirst());
    // The button is found by its label among the inspector's actions.
    inspector->actions()->button("Edit or Redact")->click();
    ASSERT_TRUE(view.editing().has_value());
    EXPECT_EQ(view.editing()->id, ids.constFirst());
    // The editor's decode and text recognition end before the window and the
    // store they report to go away.
    view.setEditing(std::nullopt);
    // Clearing editing first means no new editor work starts; waitForDone then lets running work
    // finish, and processEvents delivers its results while the view and store still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}
