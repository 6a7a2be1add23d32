// Everything a Store takes from the process around it: its role, where the
// catalogue lives, the shared defaults suite, a clock and the desktop services.
// The shell passes the real ones; tests build a store headless with fakes.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "core/frontmost_tracker.h"
#include "core/lumbrix_error.h"
#include "core/shot.h"
#include "platform/desktop_services.h"
#include "platform/owner_authenticator.h"
#include "store/mounted_volumes.h"

class DefaultsSuite;
class Store;

// The floating capture shelf of this process.
class ShelfService {
public:
    virtual ~ShelfService() = default;
    virtual void show(Store &store, const Shot &shot) = 0;
    virtual void hide() = 0;
    // Makes what show() needs, hidden, ahead of the first capture.
    virtual void prepare(Store &) {}
};

// The board of shots pinned to the screen.
class PinService {
public:
    virtual ~PinService() = default;
    virtual void pin(const Shot &shot) = 0;
    virtual void unpin(qint64 id) = 0;
    virtual void unpinAll() = 0;
    // Unpins every shot that had sensitive kinds when it was pinned, also one
    // gone from the library since, and stops such pins still loading.
    virtual void unpinSensitive() {}
};

// The shared preview panel.
class PreviewService {
public:
    virtual ~PreviewService() = default;
    virtual void show(const QList<QUrl> &urls, int startIndex) = 0;
    // Orders the panel out and forgets the list it showed.
    virtual void closeAndForget() = 0;
};

// The quick-find panel of this process.
class QuickFindService {
public:
    virtual ~QuickFindService() = default;
    virtual bool isOpen() const = 0;
    virtual void open(Store &store) = 0;
    virtual void close() = 0;
};

// The global hot-key registry the store owns. Ids are the action's raw value + 1.
class HotkeyRegistry {
public:
    enum class Action { capture = 0, quickFind = 1 };

    virtual ~HotkeyRegistry() = default;
    // Does nothing when the action is registered already.
    virtual void registerAction(Action action, std::function<void()> handler) = 0;
    virtual void unregister(quint32 id) = 0;
};

// The application's windows while a capture that asked for it runs: hidden
// first, shown again afterwards without taking the focus.
class ApplicationWindows {
public:
    virtual ~ApplicationWindows() = default;
    virtual void hide() = 0;
    virtual void unhide() = 0;
};

// Which application was frontmost when a screenshot was taken.
class FrontmostTracking {
public:
    virtual ~FrontmostTracking() = default;
    virtual AppAttribution appForCaptureAt(TimeStamp date) = 0;
};

// Watches folders; the owner's callback runs on the main thread once per batch.
class FolderWatching {
public:
    virtual ~FolderWatching() = default;
    virtual void watch(const QStringList &paths) = 0;
};

// The stateless analysers the pipelines run. They may be called on worker
// threads and must not touch the store.
struct Analysers {
    // Nothing when the recogniser cannot start at all, as opposed to an image without text.
    std::function<std::optional<QString>(const QString &path)> recognizeText;
    std::function<QStringList(const QString &path)> barcodes;
    std::function<quint64(const QString &path)> perceptualHash;
    std::function<QStringList(const QString &text)> sensitiveKinds;
};

// The counts of one encrypted sync run.
struct SyncCounts {
    int exported = 0; // files sealed into the sync folder
    int imported = 0; // files restored into the library
    int unreadable = 0; // files in the sync folder that could not be read

    bool operator==(const SyncCounts &) const = default;
};

// One run of the encrypted folder sync: library folder, sync folder,
// passphrase. Blocks; called on a worker thread. On failure returns nothing
// and fills the error. `received` gets the paths of the files it wrote into
// the library (`library` joined with the path under it), however it ends.
using SyncRunner = std::function<std::optional<SyncCounts>(const QString &library, const QString &vault,
                                                           const QString &passphrase, LumbrixError *error,
                                                           QStringList *received)>;

struct StoreDependencies {
    // Role: whether this process is the companion (absent: ask the process's
    // identity), and the process arguments ("--scan" makes a background worker).
    std::optional<bool> isMenuBarHelper;
    QStringList arguments;

    // The catalogue file; empty means the user's data folder.
    QString cataloguePath;
    // The catalogue is opened, checked and first read on worker threads: the
    // store starts empty, not yet loaded, touches no catalogue file during
    // its creation and publishes the library at a later turn of the main
    // thread, so that a window can show meanwhile. Otherwise it is opened and
    // read during start-up.
    bool loadInBackground = false;
    // Scans of the watched folders (the watcher's, the poll's, the delayed
    // one that forgets missing files) run on a worker and are published at a
    // later turn, and the analysis pipelines read their batches and write
    // their results on a worker; otherwise at once, as a headless run needs.
    bool scanInBackground = false;

    // The shared defaults suite; null means the process's own suite.
    DefaultsSuite *suite = nullptr;

    // Wall clock, seconds since 1970; null means the system clock.
    std::function<TimeStamp()> now;

    // Whether this application is the active one, and how to learn that it
    // stopped being so. Null means the GUI application's state.
    std::function<bool()> isApplicationActive;
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> resigned)> observeResignActive;

    // Desktop services; any may be null, and is then simply not used.
    std::shared_ptr<desktop::Trash> trash;
    std::shared_ptr<desktop::Clipboard> clipboard;
    std::shared_ptr<desktop::Workspace> workspace;
    std::shared_ptr<desktop::SharePicker> sharePicker;
    std::shared_ptr<OwnerAuthenticator> authenticator;
    std::shared_ptr<ShelfService> shelf;
    std::shared_ptr<PinService> pins;
    std::shared_ptr<PreviewService> preview;
    std::shared_ptr<QuickFindService> quickFind;
    std::shared_ptr<ApplicationWindows> applicationWindows;

    // The screenshot tool, an absolute path; empty means lumbrix-screencapture
    // in the program's own folder.
    QString captureTool;

    // Long-lived helpers the store creates and owns.
    std::function<std::unique_ptr<HotkeyRegistry>()> makeHotkeys;
    std::function<std::unique_ptr<FrontmostTracking>()> makeTracker;
    std::function<std::unique_ptr<FolderWatching>(std::function<void()> changed)> makeWatcher;

    Analysers analysers;
    // The mount points mounted now and those the system mounts; null: the
    // system's own tables. They tell an unmounted volume from an emptied folder.
    MountedVolumes::TableReader mountTable;

    // The encrypted sync engine; null: syncing does nothing.
    SyncRunner encryptedSync;
};
