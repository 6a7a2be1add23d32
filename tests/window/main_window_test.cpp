/*
 * Drives MainWindow against a store seeded through the window fixture: menu titles, order and
 * shortcuts, enabled states, key routing, pinning behind owner authentication, file import and
 * background loading. MainWindowTest builds the window on the fixture's store, shows it and waits
 * for it to become active so key clicks reach its shortcuts. Store changes reach the window's menu
 * state and header only after settle() turns the event loop, so most tests change the store,
 * settle, and then read. The trash, clipboard, pins and authenticator objects record the calls the
 * window makes, and the assertions read those records.
 */
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "gallery/gallery_view.h"
#include "support/event_wait.h"
#include "window/content_view.h"
#include "window/header_view.h"
#include "window/main_window.h"
#include "window/search_field.h"
#include "window_fixture.h"
#include "support/store_settle.h"

using namespace window_testing;

namespace {

class MainWindowTest : public WindowTest {
protected:
    // Base classes are built before members, so the fixture's store already exists when this
    // window is built on it.
    MainWindow window{*store};

    MainWindowTest()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A menu entry reduced to its text and shortcut. The defaulted == lets EXPECT_EQ compare whole
    // lists in one step.
    struct Item {
        QString title;
        QKeySequence shortcut;
        bool operator==(const Item &) const = default;
    };

    // Collects the entries of every top-level menu with this title, and shows each separator as
    // "-". Two menus with the same title would add up to one list; an unknown title gives an empty
    // list.
    QList<Item> items(const QString &menuTitle)
    {
        QList<Item> list;
        for (QAction *menuAction : window.menuBar()->actions()) {
            if (menuAction->text() != menuTitle)
                continue;
            for (QAction *action : menuAction->menu()->actions())
                list << Item{action->isSeparator() ? QStringLiteral("-") : action->text(), action->shortcut()};
        }
        return list;
    }
};

TEST_F(MainWindowTest, SizesOfTheWindow)
{
    EXPECT_EQ(window.size(), QSize(1120, 720));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 600));
}

TEST_F(MainWindowTest, MenusHaveTheirTitlesOrderAndShortcuts)
{
    // Wraps a combination such as Qt::CTRL | Qt::Key_Comma in a QKeySequence so it compares with
    // action->shortcut(). Entries written as {} expect no shortcut at all.
    const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };
    EXPECT_EQ(items("Lumbrix"), (QList<Item>{{"About Lumbrix", {}},
                                             {"Check for Updates\u2026", {}},
                                             {"-", {}},
                                             {"Settings\u2026", key(Qt::CTRL | Qt::Key_Comma)},
                                             {"-", {}},
                                             {"Quit Lumbrix", key(Qt::CTRL | Qt::Key_Q)}}));
    EXPECT_EQ(items("File"), (QList<Item>{{"New Window", key(Qt::CTRL | Qt::Key_N)},
                                          {"Capture Selection\u2026", key(Qt::CTRL | Qt::SHIFT | Qt::Key_5)},
                                          {"Capture Window\u2026", {}},
                                          {"Capture Main Screen", {}},
                                          {"Record Selection\u2026", {}},
                                          {"Record Main Screen", {}},
                                          {"Edit Last Recording\u2026", {}},
                                          {"Import Files\u2026", key(Qt::CTRL | Qt::Key_I)},
                                          {"Rescan Folders", key(Qt::CTRL | Qt::Key_R)},
                                          {"-", {}},
                                          {"Purge Old Shots\u2026", {}},
                                          {"Find Duplicates\u2026", {}},
                                          {"Shrink to HEIC\u2026", {}},
                                          {"Review Cleanup Suggestions\u2026", {}}}));
    EXPECT_EQ(items("Edit"), (QList<Item>{{"Cut", key(Qt::CTRL | Qt::Key_X)},
                                          {"Copy", key(Qt::CTRL | Qt::Key_C)},
                                          {"Paste", key(Qt::CTRL | Qt::Key_V)},
                                          {"-", {}},
                                          {"File to Library", key(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
                                          {"Copy Recognized Text", key(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
                                          {"Pin to Screen", key(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
                                          {"Unpin All", {}},
                                          {"Move to Trash", key(Qt::CTRL | Qt::Key_Backspace)},
                                          {"-", {}},
                                          {"Select All", key(Qt::CTRL | Qt::Key_A)},
                                          {"Preview", key(Qt::CTRL | Qt::Key_Y)},
                                          {"Quick Find\u2026", key(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                                          {"Save This Search", key(Qt::CTRL | Qt::Key_D)}}));
}

// Walks every shortcut of every action, not just the primary one, across all menus. A sequence
// bound in both File and Edit therefore fails, and the message names the second action to claim
// it.
TEST_F(MainWindowTest, NoShortcutIsBoundTwice)
{
    QList<QKeySequence> seen;
    for (QAction *menuAction : window.menuBar()->actions()) {
        for (QAction *action : menuAction->menu()->actions()) {
            for (const QKeySequence &shortcut : action->shortcuts()) {
                EXPECT_FALSE(seen.contains(shortcut)) << action->text().toStdString();
                seen << shortcut;
            }
        }
    }
}

// "one visible" enables Copy Recognized Text but "two visible" does not, so that command needs
// exactly one shot. A query of only spaces still enables Save This Search, and a last recording
// URL enables Edit Last Recording.
TEST_F(MainWindowTest, EnabledStatesFollowTheStore)
{
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png", .favorite = true}});
    struct Case {
        const char *name;
        Filter filter;
        QSet<qint64> selection;
        QString query;
        bool recording;
        MenuState expected;
    } const cases[] = {
        {"nothing", Filter::all(), {}, "", false, {}},
        {"one visible", Filter::all(), {ids[0]}, "", false,
         {.quickLook = true, .fileToLibrary = true, .copyRecognizedText = true, .pinToScreen = true, .moveToTrash = true}},
        {"two visible", Filter::all(), {ids[0], ids[1]}, "", false,
         {.quickLook = true, .fileToLibrary = true, .pinToScreen = true, .moveToTrash = true}},
        // The favourites filter hides the first shot: only Quick Look stays.
        {"all selected hidden", Filter::favorites(), {ids[0]}, "", false,
         {.quickLook = true, .copyRecognizedText = true}},
        {"blank query", Filter::all(), {}, "  ", false, {.saveThisSearch = true}},
        {"recording", Filter::all(), {}, "", true, {.editLastRecording = true}},
    };
    for (const Case &c : cases) {
        store->setFilter(c.filter);
        store->setSelection(c.selection);
        store->setQuery(c.query);
        // Both branches yield std::optional<QUrl>. The cases run one after another on the same
        // store, so the branches that are not recording clear the URL left by an earlier case.
        store->setLastRecordingURL(c.recording ? std::optional(QUrl::fromLocalFile(home.path("r.mov"))) : std::nullopt);
        settle();
        // The whole MenuState is compared, then two QActions are checked directly to show the
        // state reached the menu items themselves.
        EXPECT_EQ(window.menuState(), c.expected) << c.name;
        EXPECT_EQ(window.action("Move to Trash")->isEnabled(), c.expected.moveToTrash) << c.name;
        EXPECT_EQ(window.action("Preview")->isEnabled(), c.expected.quickLook) << c.name;
    }
}

// With nothing configured the action is disabled. With a predicate that returns false it stays
// disabled, and a disabled QAction ignores trigger(), so checks stays 0. With a predicate that
// returns true, one trigger runs the second callable once.
TEST_F(MainWindowTest, UpdateCheckIsEnabledOnlyWhenConfigured)
{
    EXPECT_FALSE(window.action("Check for Updates\u2026")->isEnabled());
    int checks = 0;
    window.setUpdateChecks([] { return false; }, [&checks] { ++checks; });
    window.action("Check for Updates\u2026")->trigger();
    EXPECT_EQ(checks, 0);
    window.setUpdateChecks([] { return true; }, [&checks] { ++checks; });
    EXPECT_TRUE(window.action("Check for Updates\u2026")->isEnabled());
    window.action("Check for Updates\u2026")->trigger();
    EXPECT_EQ(checks, 1);
}

TEST_F(MainWindowTest, EnabledStatesAreComputedOncePerChange)
{
    addShots({{.name = "Screenshot a.png"}});
    int computed = 0;
    // The predicate is used only as a probe that counts how often the menu state is computed. The
    // check callable is nullptr because it is never triggered here.
    window.setUpdateChecks([&computed] { ++computed; return false; }, nullptr);
    // The query is the field's already: assigning it again searches no more,
    // and the search field's search, on a worker, ends before counting.
    SignalCount searches(store.get(), &Store::snippetsChanged);
    // The query is primed and its one search is awaited, so the counted section below starts from
    // a quiet store.
    store->setQuery("a");
    ASSERT_TRUE(testing_support::waitFor([&] { return searches.count() == 1; }));
    settle();
    // Resetting after the priming work means only the work that follows is counted: a reload plus
    // two assignments in one turn must give exactly one computation.
    computed = 0;
    // A reload assigns several fields in one turn.
    store->reload();
    store->setSelection({});
    store->setQuery("a");
    settle();
    EXPECT_EQ(computed, 1);
}

TEST_F(MainWindowTest, EditingKeysInTheSearchFieldStayWithTheField)
{
    // One shot is selected so that Move to Trash and Copy Recognized Text are enabled. If the
    // field's keys leaked to the window, those commands would fire.
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png"}});
    store->setFilter(Filter::all());
    store->setSelection({ids[0]});
    settle();
    SearchField *field = window.contentView()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "foo bar");

    // Ctrl+Backspace deletes the word before the cursor: "foo bar" becomes "foo ". The window also
    // binds this sequence to Move to Trash.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "foo ");
    // Ctrl+A is also Select All in the menu, and Ctrl+Shift+C is also Copy Recognized Text.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "foo ");
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Settling lets any queued work caused by these keys run before the store and the recorders
    // are checked.
    settle();

    // No trash, no select all, no copy of the shot's text reached the store.
    EXPECT_TRUE(trash->calls.isEmpty());
    EXPECT_EQ(store->selection(), QSet<qint64>({ids[0]}));
    EXPECT_TRUE(clipboard->texts.isEmpty());
    EXPECT_EQ(store->status(), "");
}

TEST_F(MainWindowTest, OutsideTheSearchFieldTheShortcutsActOnTheStore)
{
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png"}});
    store->setFilter(Filter::all());
    settle();
    // With focus on the header rather than the search field, the keys go to the window's
    // shortcuts.
    window.contentView()->header()->setFocus();
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(store->selection(), QSet<qint64>({ids[0], ids[1]}));
    // The settle lets the menu state catch up with the two-shot selection before Move to Trash is
    // pressed. The trash then receives one call that carries both ids.
    settle();
    QTest::keyClick(&window, Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(trash->calls.size(), 1);
    EXPECT_EQ(trash->calls[0].size(), 2);

    store->setSelection({ids[1]});
    settle();
    // With a single shot selected, Ctrl+Shift+C copies that shot's text, and one clipboard entry
    // is expected.
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->texts.size(), 1);
}

TEST_F(MainWindowTest, PinPassesTheGateOnceThenPinsInOrder)
{
    // Shot b carries a sensitive match, which sends the pin through the authenticator. Shot a gets
    // an earlier date so the two shots sort apart.
    const QList<qint64> ids = addShots({{.name = "Screenshot a.png", .date = noon - 60},
                                        {.name = "Screenshot b.png", .sensitive = {"password"}}});
    store->setFilter(Filter::all());
    store->setSelection({ids[0], ids[1]});
    settle();
    // The expected order is taken from the store's own selectedShots(), not from insertion order.
    const QList<qint64> order = idsOf(store->selectedShots());
    // One authentication request covers the whole selection, and nothing is pinned until the
    // answer arrives.
    window.action("Pin to Screen")->trigger();
    EXPECT_EQ(env.authenticator->requests, 1);
    EXPECT_TRUE(pins->pinned.isEmpty());
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    EXPECT_EQ(pins->pinned, order);
    window.action("Unpin All")->trigger();
    EXPECT_EQ(pins->unpinnedAll, 1);
}

TEST_F(MainWindowTest, ImportPassesTheChosenFilesAndNothingOnCancel)
{
    int asked = 0;
    // A chooser that returns an empty optional stands for a cancelled dialog: it is asked once,
    // and the status stays empty.
    window.setImportChooser([&asked](QWidget *) {
        ++asked;
        return std::optional<QList<QUrl>>();
    });
    window.importFiles();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store->status(), "");

    // A real picture, whose upper-case extension still counts: it is catalogued.
    const QString png = home.path("in/Picture.PNG");
    ASSERT_TRUE(QDir().mkpath(home.path("in")));
    // Writes a real 40x30 PNG, so the import reads an actual image file.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(png, "PNG"));
    const qsizetype before = store->shots().size();
    window.setImportChooser([png](QWidget *) { return std::optional<QList<QUrl>>({QUrl::fromLocalFile(png)}); });
    window.importFiles();
    // The import finishes asynchronously. The test first waits for the store's writes, then polls
    // until the status reports the count.
    ASSERT_TRUE(testing_support::settleWrites(*store));
    EXPECT_TRUE(testing_support::waitFor([&] { return store->status() == "Imported 1"; })) << store->status().toStdString();
    EXPECT_EQ(store->shots().size(), before + 1);
}

// Uses the bare fixture because it needs its own Store that loads in the background. This window
// is only shown, not activated.
TEST_F(WindowTest, TheWindowShowsBeforeTheLibraryIsReadAndThenFills)
{
    addShots({{.name = "Screenshot a.png"}, {.name = "Screenshot b.png"}});
    StoreDependencies deps = dependencies();
    deps.loadInBackground = true;
    Store loading(std::move(deps));
    MainWindow window(loading);
    window.show();
    auto *gallery = window.findChild<GalleryView *>();
    ASSERT_TRUE(gallery);

    // The worker's library arrives at a later turn of the event loop. Until
    // then neither a count nor the empty gallery shows: both would say the
    // library holds nothing.
    window.flush();
    ASSERT_FALSE(loading.libraryLoaded());
    EXPECT_EQ(window.contentView()->header()->subtitle(), QString());
    EXPECT_FALSE(gallery->isVisible());

    // Wait for the worker's load, settle to deliver it, then flush the window. Now the count
    // appears and the gallery shows, without its placeholder, because the library is not empty.
    ASSERT_TRUE(testing_support::waitFor([&] { return loading.libraryLoaded(); }));
    settle();
    window.flush();
    EXPECT_EQ(window.contentView()->header()->subtitle(), "2 shots");
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_FALSE(gallery->placeholder().isVisible());
}

// Each lower-case extension must be followed by a space or ")" so it appears as a whole pattern.
// For example, "Images (*.png *.jpg)" passes png through the space and jpg through the bracket.
// The upper-case form only has to appear.
TEST(ImportFilter, ListsEveryImageExtensionInBothCases)
{
    const QString filter = menu_commands::importNameFilter();
    for (const char *extension : {"png", "jpg", "jpeg", "heic", "tiff", "gif", "webp"}) {
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + extension + ' ') || filter.contains(QStringLiteral("*.") + extension + ')')) << extension;
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + QString(extension).toUpper())) << extension;
    }
}

} // namespace
