/*
 * Covers the sidebar in three layers. sidebar::build turns a SidebarSource of counts and names
 * into a flat list of rows. SidebarModel applies a new list as row inserts, removals and data
 * changes rather than a reset. SidebarView ties the model to the store's filter, selection and
 * query. Row tests compare whole lists through titlesOf and badgesOf, so any extra, missing or
 * reordered row fails; view tests seed the store, settle, then read rows, selection, signal order
 * or pixels.
 */
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/symbols.h"
#include "window/sidebar_model.h"
#include "window/sidebar_view.h"
#include "window_fixture.h"

using namespace window_testing;

namespace {

// Reduces rows to their titles so a whole section layout can be compared in one expectation.
QStringList titlesOf(const QList<SidebarRow> &rows)
{
    QStringList titles;
    for (const SidebarRow &row : rows)
        titles << row.title;
    return titles;
}

// Reduces rows to their badges, in row order, to line up with titlesOf.
QList<int> badgesOf(const QList<SidebarRow> &rows)
{
    QList<int> badges;
    for (const SidebarRow &row : rows)
        badges << row.badge;
    return badges;
}

// Builds stack i with id "stack:app:i", title "App i" and two shot ids, i*10 and i*10+1, so each
// stack row's badge is 2. The last value, 100 - i, decreases as i grows.
ShotStack stack(int i)
{
    return ShotStack{QStringLiteral("stack:app:%1").arg(i), QStringLiteral("App %1").arg(i), "square.stack.3d.up", "",
                     {i * 10, i * 10 + 1}, double(100 - i)};
}

TEST(SidebarRows, SectionsInOrderAndOnlyWhenTheirSourceIsNotEmpty)
{
    SidebarSource source;
    // An empty source still gives the five fixed rows, all with badge 0.
    EXPECT_EQ(titlesOf(sidebar::build(source)), QStringList({"Inbox", "All Shots", "Today", "Last 7 Days", "Favorites"}));
    EXPECT_EQ(badgesOf(sidebar::build(source)), QList<int>({0, 0, 0, 0, 0}));

    source.shotCount = 12;
    source.inboxCount = 3;
    source.sensitiveCount = 1;
    source.savedSearches = {"invoice"};
    source.smartCounts = {{SmartCollection::code, 4}, {SmartCollection::receipts, 0}, {SmartCollection::errors, 2}};
    for (int i = 0; i < 9; ++i)
        source.stacks << stack(i);
    source.projects = {"Alpha", "Empty"};
    source.projectCounts = {{"Alpha", 2}};
    source.contentGroups = {{ContentGroup{"app:safari", "Safari", ContentGroup::Kind::app, ""}, 5},
                            {ContentGroup::desktopGroup(), 1}};
    source.tags = {"work"};

    // Receipts has a count of 0 and gets no row. Only App 0 to App 7 of the nine stacks appear.
    // The project "Empty" is listed with badge 0, and each section heading has badge 0 too.
    const QList<SidebarRow> rows = sidebar::build(source);
    EXPECT_EQ(titlesOf(rows), QStringList({"Inbox", "All Shots", "Today", "Last 7 Days", "Favorites", "Sensitive",
                                           "Saved", "invoice",
                                           "Smart Collections", "Code", "Errors",
                                           "Recent Stacks", "App 0", "App 1", "App 2", "App 3", "App 4", "App 5", "App 6", "App 7",
                                           "Projects", "Alpha", "Empty",
                                           "Recognized Apps", "Safari", ContentGroup::desktopGroup().title,
                                           "Tags", "work"}));
    EXPECT_EQ(badgesOf(rows), QList<int>({3, 12, 0, 0, 0, 1, 0, 0, 0, 4, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 0, 5, 1, 0, 0}));
    // A saved search is removable; the app rows try the application's icon,
    // the desktop group only the question mark.
    EXPECT_TRUE(rows[7].removable);
    EXPECT_EQ(rows[7].filter, Filter::saved("invoice"));
    // Row 24 is Safari: it tries the app icon, keeps "questionmark.square" as its symbol and uses
    // its name as the tooltip. Row 25, the desktop group, has no app icon.
    EXPECT_TRUE(rows[24].appIcon.has_value());
    EXPECT_EQ(rows[24].symbol, "questionmark.square");
    EXPECT_EQ(rows[24].toolTip, "Safari");
    EXPECT_FALSE(rows[25].appIcon.has_value());
    EXPECT_EQ(rows[12].symbol, "square.stack.3d.up");
    EXPECT_EQ(rows[12].filter, Filter::stack("stack:app:0", "App 0"));
}

TEST(SidebarRows, ProjectCountsCountEachShotOnce)
{
    Shot a, b, c;
    a.tags = {"project:Alpha", "project:Alpha"};
    b.tags = {"project:Alpha", "project:Beta", "x"};
    c.tags = {"project:Gamma"};
    // Shot a names Alpha twice but counts once, so Alpha is 2, from a and b. Gamma is not in the
    // project list and "x" has no project prefix, so neither appears. Delta has no shots and is
    // left out rather than given 0.
    const QHash<QString, int> counts = sidebar::projectCounts({a, b, c}, {"Alpha", "Beta", "Delta"});
    EXPECT_EQ(counts, (QHash<QString, int>{{"Alpha", 2}, {"Beta", 1}}));
}

TEST(SidebarModelRows, FollowsNewRowsWithoutAReset)
{
    SidebarModel model;
    SidebarSource source;
    source.tags = {"a", "b"};
    model.setRows(sidebar::build(source));
    // A persistent index taken before the update shows whether the row is moved along or lost, as
    // it would be in a reset.
    const QPersistentModelIndex tagB = model.index(model.rowOf(Filter::tag("b")));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    source.sensitiveCount = 2;
    source.savedSearches = {"q"};
    source.tags = {"b", "c"};
    const QList<SidebarRow> rows = sidebar::build(source);
    // Going from [five fixed, Tags, a, b] to [five fixed, Sensitive, Saved, q, Tags, b, c] removes
    // one row and inserts four. Each new row gets its own rowsInserted, even the adjacent
    // Sensitive, Saved and q.
    model.setRows(rows);
    EXPECT_EQ(model.rows(), rows);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);  // tag a
    EXPECT_EQ(inserted.count(), 4); // Sensitive, Saved, q, tag c
    EXPECT_EQ(tagB.row(), model.rowOf(Filter::tag("b")));

    // Repeated rows collapse.
    model.setRows(sidebar::build(SidebarSource()));
    EXPECT_EQ(model.rowCount(), 5);
}

class SidebarViewTest : public WindowTest {
protected:
    SidebarView view{*store};

    // Returns the row of the first selected index, or -1 when nothing is selected.
    int selectedRow()
    {
        const QModelIndexList rows = view.selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
};

TEST_F(SidebarViewTest, AnEmptyLibraryShowsFiveRowsWithInboxSelected)
{
    EXPECT_EQ(titlesOf(view.sidebarModel()->rows()), QStringList({"Inbox", "All Shots", "Today", "Last 7 Days", "Favorites"}));
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(SidebarViewTest, CountsFollowTheLibraryOncePerTurn)
{
    // Shot b is filed, so Inbox counts 2 while All Shots counts 3; shot c makes the Sensitive row
    // appear with badge 1.
    addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png", .filed = true},
              {.name = "Screenshot c.png", .sensitive = {"password"}}});
    // The spy is connected before settle() so it sees every change the reload's turn produces.
    QSignalSpy changed(view.sidebarModel(), &QAbstractItemModel::dataChanged);
    settle();
    const QList<SidebarRow> &rows = view.sidebarModel()->rows();
    EXPECT_EQ(titlesOf(rows.mid(0, 6)), QStringList({"Inbox", "All Shots", "Today", "Last 7 Days", "Favorites", "Sensitive"}));
    EXPECT_EQ(rows[0].badge, 2);
    EXPECT_EQ(rows[1].badge, 3);
    EXPECT_EQ(rows[5].badge, 1);
    // Inbox and All Shots changed once each, though the reload assigned many fields.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SidebarViewTest, ChoosingASavedSearchSetsQuerySearchesThenFilters)
{
    addShots({{.name = "Screenshot a.png", .ocr = "invoice 42"}, {.name = "Screenshot b.png", .ocr = "other"}});
    store->settings().setSavedSearches({"invoice"});
    // A different query is searched first, so choosing the saved search has to change the query
    // and run a new search.
    store->setQuery("other");
    store->runSearch();
    settle();

    QStringList order;
    QObject::connect(store.get(), &Store::queryChanged, [&] { order << "query"; });
    QObject::connect(store.get(), &Store::snippetsChanged, [&] { order << "search"; });
    QObject::connect(store.get(), &Store::filterChanged, [&] { order << "filter:" + store->filter().title(); });
    // The recorded order shows the query is assigned first and the filter last, with the search
    // between them. Only "invoice 42" matches, so one shot stays visible.
    view.choose(view.sidebarModel()->rowOf(Filter::saved("invoice")));
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), "query");
    EXPECT_EQ(order.last(), "filter:invoice");
    EXPECT_TRUE(order.contains("search"));
    EXPECT_EQ(store->query(), "invoice");
    EXPECT_EQ(store->visible().size(), 1);

    // All Shots keeps the search text and its result.
    view.choose(view.sidebarModel()->rowOf(Filter::all()));
    EXPECT_EQ(store->filter(), Filter::all());
    EXPECT_EQ(store->query(), "invoice");
    EXPECT_EQ(store->visible().size(), 1);
}

TEST_F(SidebarViewTest, RemovingTheSelectedSavedSearchSelectsAllShots)
{
    store->settings().setSavedSearches({"invoice"});
    settle();
    const int row = view.sidebarModel()->rowOf(Filter::saved("invoice"));
    // Choosing the saved search moves the view's selection to that row.
    view.choose(row);
    settle();
    EXPECT_EQ(selectedRow(), row);

    // The menu is made without a parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> menu(view.contextMenuFor(row, nullptr));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Remove");
    // Removing the selected saved search drops its row (rowOf gives -1) and moves both the filter
    // and the selection to All Shots.
    menu->actions().first()->trigger();
    settle();
    EXPECT_EQ(store->filter(), Filter::all());
    EXPECT_EQ(selectedRow(), view.sidebarModel()->rowOf(Filter::all()));
    EXPECT_EQ(view.sidebarModel()->rowOf(Filter::saved("invoice")), -1);
    // Other rows have no context menu.
    EXPECT_EQ(view.contextMenuFor(0, nullptr), nullptr);
}

// The selected row's title turns light on the highlight; its symbol stayed
// dark beside it.
TEST_F(SidebarViewTest, TheSelectedRowsSymbolTakesItsTitlesColour)
{
    // The application palette is global, so it is saved here and restored after both passes to
    // keep it from leaking into later tests.
    const QPalette before = QApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::Highlight, QColor(53, 132, 228));
    light.setColor(QPalette::HighlightedText, Qt::white);
    QPalette dark(QColor(53, 53, 53), QColor(36, 36, 36));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
    dark.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
    view.resize(220, 260);
    view.show();
    for (const bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        const QPalette &palette = isDark ? dark : light;
        QApplication::setPalette(palette);
        symbols::installFallbackTheme(palette);
        settle();
        ASSERT_EQ(selectedRow(), 0);
        // Highlight colours can differ between the Active and Inactive groups, so the group is
        // chosen from whether the view is the active window.
        const QPalette::ColorGroup group = view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        const QColor highlight = view.palette().color(group, QPalette::Highlight);
        const QColor title = view.palette().color(group, QPalette::HighlightedText);
        // The symbol's square: after the row's inset and padding, centred.
        const QRect row = view.visualRect(view.sidebarModel()->index(0));
        const QRect square(row.left() + 16, row.center().y() - 7, 16, 16);
        const QImage drawn = view.viewport()->grab(square).toImage().convertToFormat(QImage::Format_RGB32);
        const auto distance = [](QColor a, QColor b) {
            return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
        };
        int symbolPixels = 0;
        int otherColour = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // A pixel within 24 of the highlight is treated as background.
                if (distance(pixel, highlight) < 24)
                    continue;
                ++symbolPixels;
                // Edges blend the symbol's colour into the highlight.
                otherColour += distance(pixel, highlight) + distance(pixel, title) > distance(highlight, title) + 24;
            }
        }
        // More than 20 pixels that are not background show that a symbol was actually drawn in the
        // square.
        EXPECT_GT(symbolPixels, 20) << "a symbol is drawn";
        EXPECT_EQ(otherColour, 0) << "of " << symbolPixels << " symbol pixels";
    }
    QApplication::setPalette(before);
    symbols::installFallbackTheme(before);
}

// A similarity filter has no sidebar row. The view clears its selection instead of selecting
// another row, and it leaves the store's filter as it is.
TEST_F(SidebarViewTest, AFilterWithoutARowSelectsNone)
{
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}});
    store->setFilter(Filter::similar(ids[0]));
    settle();
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(store->filter(), Filter::similar(ids[0]));
}

} // namespace
