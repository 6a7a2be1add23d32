#include "app/shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "app/activation_channel.h"
#include "app/companion_lock.h"
#include "app/menu_bar_host.h"
#include "app/runtime_folder.h"
#include "app/shell_dependencies.h"
#include "app/tray_item.h"
#include "app/window_activation.h"
#include "core/settings.h"
#include "core/working_files.h"
#include "gallery/preview_cache.h"
#include "gallery/thumb_cache.h"
#include "gallery/thumb_loader.h"
#include "gallery/window_sheets.h"
#include "maintenance/settings_window.h"
#include "platform/symbols.h"
#include "store/store.h"
#include "window/main_window.h"

namespace {

constexpr QSize demonstrationWindowSize(430, 860);
// Quick find's 40 rows, the tray's 10 recent rows, the shelf and a margin.
constexpr qsizetype companionThumbnails = 64;
// A running window busy with a frame or a large library answers late, but
// answers: a second one would be opened beside it in vain.
constexpr int handOverPatienceMs = 5000;

std::optional<QString> runtimeFolderOrLog()
{
    QString error;
    std::optional<QString> folder = runtime_folder::path(&error);
    if (!folder)
        qWarning("Lumbrix: no private runtime folder: %s", qUtf8Printable(error));
    return folder;
}

// Hidden working files that a killed process left in the folders the program
// writes into: the library, the watched folders (or the screenshot folder that
// takes captures when none is set), the folder of the last recording and the
// sync folder. Removed quietly, off the main thread.
void sweepWorkingFiles(const Store &store)
{
    const Settings &settings = store.settings();
    working_files::Folders folders;
    folders.trees = {settings.libraryRoot()};
    folders.flat = settings.sources();
    if (folders.flat.isEmpty())
        folders.flat.append(Settings::systemScreenshotFolder());
    if (const std::optional<QUrl> recording = store.lastRecordingURL(); recording && recording->isLocalFile())
        folders.flat.append(QFileInfo(recording->toLocalFile()).absolutePath());
    folders.flat.append(settings.syncRoot());
    const QDateTime changedBefore =
        QDateTime::currentDateTimeUtc().addSecs(-working_files::abandonedAfterSeconds);
    QThreadPool::globalInstance()->start([folders, changedBefore] { working_files::sweep(folders, changedBefore); });
}

} // namespace

std::unique_ptr<CompanionLock> Shell::takeCompanionLock(bool *failed)
{
    *failed = false;
    const std::optional<QString> folder = runtimeFolderOrLog();
    if (!folder) {
        *failed = true;
        return nullptr;
    }
    auto lock = std::make_unique<CompanionLock>();
    QString error;
    if (!lock->tryAcquire(CompanionLock::filePath(*folder), &error)) {
        if (error.isEmpty())
            qWarning("Lumbrix menu bar is already running; this one ends.");
        else
            qWarning("Lumbrix menu bar cannot take its lock: %s", qUtf8Printable(error));
        *failed = !error.isEmpty();
        return nullptr;
    }
    return lock;
}

bool Shell::handOverToRunningWindow()
{
    const std::optional<QString> folder = runtimeFolderOrLog();
    return folder && activation_channel::requestActivation(activation_channel::socketPath(*folder), handOverPatienceMs);
}

Shell::Shell(Role role, Store &store, ProcessLauncher *launcher, QObject *parent)
    : QObject(parent), m_role(role), m_store(store), m_launcher(launcher)
{
    if (!m_launcher) {
        m_ownLauncher = std::make_unique<DetachedProcessLauncher>();
        m_launcher = m_ownLauncher.get();
    }
    m_runtimeFolder = runtimeFolderOrLog();
}

Shell::~Shell()
{
    delete m_settings;
    delete m_window;
}

void Shell::start()
{
    symbols::installFallbackTheme(QApplication::palette());
    sweepWorkingFiles(m_store);
    // A file replaced in place keeps its path: what was decoded of it goes.
    connect(&m_store, &Store::thumbnailStale, &ThumbLoader::shared(), &ThumbLoader::forgetFile);
    connect(&m_store, &Store::thumbnailStale, &PreviewLoader::shared(), &PreviewLoader::forgetFile);
    if (isCompanion(m_role))
        startCompanion();
    else
        startMainWindow();
}

QWidget *Shell::window() const
{
    return m_window;
}

void Shell::makeMainWindow()
{
    auto *window = new MainWindow(m_store);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->installEventFilter(this);
    connect(window, &MainWindow::settingsRequested, this, &Shell::showSettings);
    shell_dependencies::installWindowSheets(*window, m_store);
    m_window = window;
}

void Shell::startMainWindow()
{
    if (m_runtimeFolder) {
        const QString socket = activation_channel::socketPath(*m_runtimeFolder);
        m_activation = new ActivationServer(this);
        connect(m_activation, &ActivationServer::activationRequested, this, &Shell::bringMainWindowForward);
        connect(m_activation, &ActivationServer::editRequested, this, &Shell::openEditorOn);
        QString error;
        if (!m_activation->listen(socket, &error)) {
            // Started at the same moment as another main process, which
            // listened first: its window is the one.
            if (activation_channel::requestActivation(socket, handOverPatienceMs)) {
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                return;
            }
            qWarning("Lumbrix: the companion cannot reach this window: %s", qUtf8Printable(error));
        }
        // A process on its way out answers no one: the next "Open Lumbrix"
        // or start then gets a window of its own instead of giving way to it.
        connect(qApp, &QCoreApplication::aboutToQuit, m_activation, &ActivationServer::close);
    }
    makeMainWindow();
    m_window->show();
    // The window's first paint loads its fonts, shapes and rasterises their
    // glyphs and renders the theme's icons, a frame's time and more: done
    // once here, while the window is being mapped and before the event loop
    // runs, its first frame on screen only draws.
    QImage firstFrame(m_window->size(), QImage::Format_RGB32);
    m_window->render(&firstFrame);
}

void Shell::startCompanion()
{
    // The companion works in the background whether or not a window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    // At most quick find's rows, the tray's recent rows and the shelf show at
    // once here: the main window's count of cached thumbnails, about 1 MB
    // each, would keep hundreds of megabytes in a process that mostly waits.
    ThumbCache::shared().keepAtMost(companionThumbnails);
    MenuBarHostActions actions;
    actions.openMainApp = [this] { openMainApp(); };
    actions.openSettings = [this] { showSettings(); };
    actions.quit = [] { QCoreApplication::quit(); };

    MenuBarHostActions panelActions = actions;
    panelActions.closePanel = [this] { m_tray->closePanel(); };
    m_tray = new SystemTrayItem([this, panelActions](QWidget *parent) {
        QWidget *content = makeMenuBarContent(m_store, false, panelActions, parent);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), parent);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &Shell::showSettings);
        return content;
    }, this);
    m_trayBinding = new MenuBarItemBinding(m_store, true, *m_tray, this);
    // The companion takes the capture keys while it runs: its shelf is made
    // ahead in the same quiet time after start-up as the main window's.
    QTimer::singleShot(WindowSheets::idleAfterStartMs, this, [this] { m_store.prepareShelf(); });
    // The editor is the main window's: the shelf's Edit asks it there.
    connect(&m_store, &Store::editRequestedElsewhere, this, [this](qint64 shotID, const QString &shotPath) {
        menu_bar_companion::openEditor(companionContext(), shotID, shotPath, this);
    });

    if (m_role != Role::companionWindow)
        return;
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Lumbrix"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    actions.closePanel = [] {};
    layout->addWidget(makeMenuBarContent(m_store, true, actions, window));
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), window);
    connect(shortcut, &QShortcut::activated, this, &Shell::showSettings);
    window->resize(demonstrationWindowSize);
    m_window = window;
    window->show();
}

SettingsWindow *Shell::settingsWindow() const
{
    return m_settings;
}

void Shell::showSettings()
{
    // Asked from the active window: the main window, the tray panel or the
    // companion's window.
    QWidget *origin = QApplication::activeWindow();
    if (!origin)
        origin = m_window;
    if (!m_settings)
        m_settings = new SettingsWindow(m_store);
    m_settings->present(origin);
}

void Shell::openMainApp()
{
    menu_bar_companion::openMainApp(companionContext());
}

menu_bar_companion::Context Shell::companionContext()
{
    menu_bar_companion::Context context;
    context.isMenuBarHelper = isCompanion(m_role);
    context.executableFolder = QCoreApplication::applicationDirPath();
    if (m_runtimeFolder) {
        context.lockPath = CompanionLock::filePath(*m_runtimeFolder);
        context.socketPath = activation_channel::socketPath(*m_runtimeFolder);
    }
    context.launcher = m_launcher;
    context.activateHere = [this] { bringMainWindowForward(); };
    return context;
}

void Shell::bringMainWindowForward()
{
    // Asked for the window, the user gets it: made again once it was closed.
    if (!m_window && !isCompanion(m_role))
        makeMainWindow();
    bringForward(m_window);
}

void Shell::openEditorOn(qint64 shotID, const QString &shotPath)
{
    // Forward first: a closed window is made again, with the sheets that
    // open the editor, and a refused request's status is seen.
    bringMainWindowForward();
    m_store.requestEditByID(shotID, shotPath);
}

bool Shell::eventFilter(QObject *watched, QEvent *event)
{
    // Every appearance of the main window, so that a companion that was quit
    // comes back the next time the window is shown.
    if (watched == m_window && event->type() == QEvent::Show && !isCompanion(m_role))
        menu_bar_companion::launchIfNeeded(companionContext());
    return QObject::eventFilter(watched, event);
}
