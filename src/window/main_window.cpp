/*
 * Builds the main window around a ContentView, with the gallery installed into it and its toolbar
 * placed at the top. It then builds the application, File and Edit menus. Each item made through
 * add() is kept in m_actions, so that action() can find it by its visible title. A
 * CoalescedRefresh recomputes the MenuState from the store whenever one of the watched store
 * signals fires, and enables items by title from that state. The file chooser and the update check
 * are held as replaceable std::function members, so callers can swap them out.
 */
#include "window/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextEdit>
#include <QPlainTextEdit>

#include "core/texts.h"
#include "gallery/window_sheets.h"
#include "platform/symbols.h"
#include "store/coalesced_refresh.h"
#include "store/store.h"
#include "window/content_view.h"
#include "window/gallery_hosting.h"
#include "window/update_controller.h"
#include "window/window_chrome.h"

namespace {

// The dialog gives an empty list when the user cancels, and that becomes nullopt.
std::optional<QList<QUrl>> chooseImages(QWidget *parent)
{
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(parent, QStringLiteral("Import Files"), QUrl(),
                                                          menu_commands::importNameFilter());
    if (urls.isEmpty())
        return std::nullopt;
    return urls;
}

// The clipboard items serve the text field that has the focus.
template <typename Edit>
void onFocusedText(Edit edit)
{
    // The generic lambda is instantiated once for each of the three editor types; with any other
    // widget focused, or none, the command does nothing.
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        edit(line);
    else if (auto *text = qobject_cast<QTextEdit *>(focus))
        edit(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        edit(plain);
}

} // namespace

// By default the update hooks forward to the shared UpdateController; setUpdateChecks can replace
// them.
MainWindow::MainWindow(Store &store, QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_refresh(new CoalescedRefresh([this] { refreshMenuState(); }, this))
    , m_chooseImport(chooseImages)
    , m_updatesConfigured([] { return UpdateController::shared().isConfigured(); })
    , m_checkForUpdates([] { UpdateController::shared().checkForUpdates(); })
{
    // Icons come from the desktop's theme, else from the fallback; the shell
    // may have installed it already, which does no harm.
    symbols::installFallbackTheme(QApplication::palette());
    // The content view must exist before install, which calls its setters; its toolbar is then
    // added to this window.
    m_content = new ContentView(store, this);
    gallery_hosting::install(store, *m_content, *this);
    setWindowTitle(QStringLiteral("Lumbrix"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    setCentralWidget(m_content);
    setUnifiedTitleAndToolBarOnMac(true);
    addToolBar(Qt::TopToolBarArea, m_content->toolBar());
    m_content->toolBar()->show();

    // The menus must exist before refreshMenuState, which looks each item up by title and uses the
    // result without a null check.
    buildMenus();
    m_refresh->watch(&store, &Store::selectionChanged);
    m_refresh->watch(&store, &Store::queryChanged);
    m_refresh->watch(&store, &Store::lastRecordingURLChanged);
    // What the selected shots are depends on what is visible.
    m_refresh->watch(&store, &Store::shotsChanged);
    m_refresh->watch(&store, &Store::filterChanged);
    m_refresh->watch(&store, &Store::snippetsChanged);
    // Runs once now so that the enabled states are right before any store signal arrives.
    refreshMenuState();
}

// Using this as the connection context ties the callback's lifetime to the window; every item is
// recorded for lookup by title.
QAction *MainWindow::add(QMenu *menu, const QString &title, const QKeySequence &shortcut, std::function<void()> run)
{
    QAction *action = menu->addAction(title);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, std::move(run));
    m_actions.append(action);
    return action;
}

void MainWindow::buildMenus()
{
    QMenu *app = menuBar()->addMenu(QStringLiteral("Lumbrix"));
    add(app, QStringLiteral("About Lumbrix"), {}, [this] {
        QMessageBox::about(this, QStringLiteral("About Lumbrix"),
                           QStringLiteral("Lumbrix %1").arg(QCoreApplication::applicationVersion()));
    });
    add(app, QStringLiteral("Check for Updates\u2026"), {}, [this] {
        // Both hooks may be empty after setUpdateChecks, so each one is tested before it is
        // called.
        if (m_updatesConfigured && m_updatesConfigured() && m_checkForUpdates)
            m_checkForUpdates();
    });
    app->addSeparator();
    add(app, QStringLiteral("Settings\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { emit settingsRequested(); });
    app->addSeparator();
    add(app, QStringLiteral("Quit Lumbrix"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    // One main window per process: "New Window" brings it forward.
    add(file, QStringLiteral("New Window"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        // showNormal brings a minimized window back before it is raised and activated.
        showNormal();
        raise();
        activateWindow();
    });
    const std::pair<QString, CaptureMode> captures[] = {
        {QStringLiteral("Capture Selection\u2026"), CaptureMode::area},
        {QStringLiteral("Capture Window\u2026"), CaptureMode::window},
        {QStringLiteral("Capture Main Screen"), CaptureMode::screen},
        {QStringLiteral("Record Selection\u2026"), CaptureMode::recordArea},
        {QStringLiteral("Record Main Screen"), CaptureMode::recordScreen},
    };
    for (const auto &[title, mode] : captures) {
        // No window is hidden before a capture from the menu.
        QAction *capture = add(file, title, {}, [this, mode = mode] { m_store.capture(mode, false); });
        // Under X11, Shift+5 arrives as '%'; Qt's key mapper still matches
        // Ctrl+Shift+5 (checked with xdotool under Xvfb).
        if (mode == CaptureMode::area)
            capture->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_5));
    }
    add(file, QStringLiteral("Edit Last Recording\u2026"), {}, [this] { m_store.setShowRecordingTools(true); });
    add(file, QStringLiteral("Import Files\u2026"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { importFiles(); });
    add(file, QStringLiteral("Rescan Folders"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { m_store.rescan(); });
    file->addSeparator();
    add(file, QStringLiteral("Purge Old Shots\u2026"), {}, [this] { m_store.setShowPurge(true); });
    add(file, QStringLiteral("Find Duplicates\u2026"), {}, [this] { m_store.setShowDuplicates(true); });
    add(file, QStringLiteral("Shrink to HEIC\u2026"), {}, [this] { m_store.setShowShrink(true); });
    add(file, QStringLiteral("Review Cleanup Suggestions\u2026"), {}, [this] { m_store.setShowCleanup(true); });
    // The menu opening is the sign that a sheet may follow: the sheets not
    // made yet are made while the user picks.
    connect(file, &QMenu::aboutToShow, this, [this] {
        // Only a WindowSheets parented directly to this window is found, such as the one
        // gallery_hosting installs; if there is none, nothing happens.
        if (auto *sheets = findChild<WindowSheets *>(QString(), Qt::FindDirectChildrenOnly))
            sheets->prepareAhead();
    });

    // Edit: the clipboard for text fields, the commands on the selection, then
    // the library commands; one "Select All" only, since two equal shortcuts
    // would both be ambiguous and neither would fire.
    QMenu *edit = menuBar()->addMenu(QStringLiteral("Edit"));
    // The clipboard items reach only text fields; while the gallery has the focus they do nothing.
    add(edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { onFocusedText([](auto *e) { e->cut(); }); });
    add(edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { onFocusedText([](auto *e) { e->copy(); }); });
    add(edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { onFocusedText([](auto *e) { e->paste(); }); });
    edit->addSeparator();
    add(edit, QStringLiteral("File to Library"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
        [this] { m_store.file(m_store.selectedShots()); });
    add(edit, QStringLiteral("Copy Recognized Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] {
        // The focused shot is used, not the whole selection; with no focused shot, nothing is
        // copied.
        if (const std::optional<Shot> shot = m_store.focused())
            m_store.copyText(*shot);
    });
    add(edit, QStringLiteral("Pin to Screen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { m_store.pin(m_store.selectedShots()); });
    add(edit, QStringLiteral("Unpin All"), {}, [this] { m_store.unpinAll(); });
    add(edit, QStringLiteral("Move to Trash"), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
        [this] { m_store.trashSelection(); });
    edit->addSeparator();
    add(edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_store.selectAll(); });
    add(edit, texts::preview(), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { m_store.quickLook(); });
    add(edit, QStringLiteral("Quick Find\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        [this] { m_store.toggleQuickFind(); });
    add(edit, QStringLiteral("Save This Search"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { m_store.saveCurrentSearch(); });
}

// A linear scan over the items in the order they were added; the first title match wins, and
// nullptr comes back when no item has that title.
QAction *MainWindow::action(const QString &title) const
{
    for (QAction *action : m_actions) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MainWindow::setUpdateChecks(std::function<bool()> isConfigured, std::function<void()> checkNow)
{
    m_updatesConfigured = std::move(isConfigured);
    m_checkForUpdates = std::move(checkNow);
    // The state is recomputed because the update item's enabled state depends on the new
    // isConfigured hook.
    refreshMenuState();
}

void MainWindow::importFiles()
{
    // An unset chooser, a cancel and an empty list all leave the store untouched.
    if (!m_chooseImport)
        return;
    const std::optional<QList<QUrl>> urls = m_chooseImport(this);
    if (!urls || urls->isEmpty())
        return;
    m_store.importFiles(*urls);
}

void MainWindow::flush()
{
    m_refresh->flush();
    // The window's own pending refresh runs first, then the content view's.
    m_content->flush();
}

void MainWindow::refreshMenuState()
{
    // The result is stored so that menuState() can report the last computed state.
    m_state = menu_commands::stateOf(m_store, m_updatesConfigured && m_updatesConfigured());
    // Each title here must match, character for character (including the ellipsis), an item added
    // in buildMenus, since action() returns null for any title it cannot find.
    const std::pair<QString, bool> states[] = {
        {QStringLiteral("Check for Updates\u2026"), m_state.checkForUpdates},
        {QStringLiteral("Edit Last Recording\u2026"), m_state.editLastRecording},
        {texts::preview(), m_state.quickLook},
        {QStringLiteral("Save This Search"), m_state.saveThisSearch},
        {QStringLiteral("File to Library"), m_state.fileToLibrary},
        {QStringLiteral("Copy Recognized Text"), m_state.copyRecognizedText},
        {QStringLiteral("Pin to Screen"), m_state.pinToScreen},
        {QStringLiteral("Move to Trash"), m_state.moveToTrash},
    };
    for (const auto &[title, enabled] : states)
        action(title)->setEnabled(enabled);
}
