/*
 * Builds the dependencies a process's store runs with, chosen by role. The analysers wrap text
 * recognition, barcode reading, the perceptual hash and the sensitive-text test as plain functions
 * of a path or a text. Small adapters fit the folder watcher, the frontmost tracker and the
 * encrypted sync to the store's interfaces. Outside the headless scan, forRole also adds the
 * desktop services, hot keys and panels. installWindowSheets is called once a main window exists,
 * and adds the maintenance sheets and the shelf's preparation to that window's sheet host.
 */
#include "app/shell_dependencies.h"

#include "app/companion_lock.h"
#include "app/runtime_folder.h"
#include "capture/application_windows.h"
#include "capture/capture_shelf.h"
#include "capture/hotkeys.h"
#include "capture/quick_find_panel.h"
#include "core/folder_watcher.h"
#include "core/frontmost_tracker.h"
#include "core/ocr.h"
#include "core/perceptual.h"
#include "core/sensitive.h"
#include "gallery/share_menu.h"
#include "gallery/window_sheets.h"
#include "inspector/pin_board.h"
#include "inspector/preview_panel.h"
#include "maintenance/encrypted_sync.h"
#include "maintenance/maintenance_sheets.h"
#include "platform/desktop_services.h"
#include "platform/polkit_authenticator.h"
#include "store/store.h"

namespace shell_dependencies {
namespace {

// Fits FolderWatcher to the store's FolderWatching interface: `changed` is given to the watcher as
// it is made, and watch() passes the paths straight through.
class Watcher : public FolderWatching {
public:
    explicit Watcher(std::function<void()> changed) : m_watcher(std::move(changed)) {}
    void watch(const QStringList &paths) override { m_watcher.watch(paths); }

private:
    FolderWatcher m_watcher;
};

// Runs the sync and turns its result into the store's counts. `received` is filled before the
// result is checked, so it is set whether or not the run succeeded; on failure nothing is returned
// and the reason is left in `error`.
std::optional<SyncCounts> runEncryptedSync(const QString &library, const QString &vault, const QString &passphrase,
                                           LumbrixError *error, QStringList *received)
{
    QStringList imported;
    const std::optional<encrypted_sync::SyncResult> result
        = encrypted_sync::run(library, vault, passphrase, error, &imported);
    if (received)
        *received = encrypted_sync::libraryPaths(library, imported);
    if (!result)
        return std::nullopt;
    return SyncCounts{result->exported, result->imported, result->unreadable};
}

// Fits FrontmostTracker to FrontmostTracking: a capture is attributed to whatever app the tracker
// gives for its time stamp.
class Tracker : public FrontmostTracking {
public:
    AppAttribution appForCaptureAt(TimeStamp date) override { return m_tracker.app(date); }

private:
    FrontmostTracker m_tracker;
};

} // namespace

Analysers realAnalysers()
{
    Analysers analysers;
    // A file that cannot be read gives nullopt; of a recognition only its text is kept.
    analysers.recognizeText = [](const QString &path) -> std::optional<QString> {
        const std::optional<ocr::Recognition> read = ocr::readFile(path);
        if (!read)
            return std::nullopt;
        return read->text;
    };
    analysers.barcodes = [](const QString &path) { return ocr::barcodesInFile(path); };
    analysers.perceptualHash = [](const QString &path) { return quint64(perceptual::hash(path)); };
    analysers.sensitiveKinds = [](const QString &text) { return sensitive::kinds(text); };
    return analysers;
}

std::unique_ptr<FolderWatching> folderWatching(std::function<void()> changed)
{
    return std::make_unique<Watcher>(std::move(changed));
}

// Every role gets the analysers, the watcher, the trash and the sync. The two background flags
// differ by role: the headless scan has both off, the main application both on, and any other role
// scans in the background but loads in the foreground.
StoreDependencies forRole(Role role, const QStringList &arguments)
{
    StoreDependencies dependencies;
    dependencies.arguments = arguments;
    // The main window shows at once and fills when the library is read.
    dependencies.loadInBackground = role == Role::mainApplication;
    dependencies.scanInBackground = role != Role::headlessScan;
    dependencies.analysers = realAnalysers();
    dependencies.makeWatcher = folderWatching;
    dependencies.trash = std::make_shared<desktop::LinuxTrash>();
    dependencies.encryptedSync = runEncryptedSync;
    // The headless scan has no display: no frontmost window to attribute new
    // files to, no hot keys, no shelf, no clipboard, nobody to ask for a password.
    if (role != Role::headlessScan) {
        dependencies.clipboard = std::make_shared<desktop::SystemClipboard>();
        dependencies.workspace = std::make_shared<desktop::LinuxWorkspace>();
        // The share menu gets the same workspace and clipboard objects as the store, not copies of
        // its own.
        dependencies.sharePicker = std::make_shared<ShareMenu>(dependencies.workspace, dependencies.clipboard);
        dependencies.authenticator = std::make_shared<PolkitAuthenticator>();
        dependencies.makeTracker = [] { return std::make_unique<Tracker>(); };
        if (role == Role::mainApplication) {
            // Only one X client can grab a key: the main window leaves the keys
            // to a running companion.
            dependencies.makeHotkeys = [] {
                return std::make_unique<Hotkeys>(GlobalHotKeys::platform(), [] {
                    QString error;
                    const std::optional<QString> folder = runtime_folder::path(&error);
                    return folder && CompanionLock::isHeld(CompanionLock::filePath(*folder));
                });
            };
        } else {
            // The companion's Hotkeys are made without that test.
            dependencies.makeHotkeys = [] { return std::make_unique<Hotkeys>(); };
        }
        dependencies.shelf = std::make_shared<CaptureShelf>();
        dependencies.applicationWindows = std::make_shared<WidgetApplicationWindows>();
        dependencies.quickFind = std::make_shared<QuickFindPanel>();
        dependencies.pins = std::make_shared<PinBoard>();
        dependencies.preview = std::make_shared<PreviewPanel>();
    }
    return dependencies;
}

void installWindowSheets(QWidget &window, Store &store)
{
    // Only a direct child WindowSheets counts: a window without one gets neither the maintenance
    // sheets nor the shelf's preparation.
    auto *sheets = window.findChild<WindowSheets *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sheets)
        return;
    maintenance_sheets::install(*sheets, store);
    // The capture shelf is made in the same quiet time: the first capture
    // then only fills it in and shows it.
    sheets->addPreparation([&store](QWidget *) { store.prepareShelf(); });
}

} // namespace shell_dependencies
