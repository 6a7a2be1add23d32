// The one observable model of the library in a process: every window reads its
// published properties and calls its operations. Lives on the main thread.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/capture_options.h"
#include "core/content_group.h"
#include "core/lumbrix_error.h"
#include "core/shot.h"
#include "core/shot_stack.h"
#include "core/smart_collection.h"
#include "store/filter.h"
#include "store/library_scan.h"
#include "store/library_snapshot.h"
#include "store/main_thread_task.h"
#include "store/mounted_volumes.h"
#include "store/search_snippets.h"
#include "store/shot_list.h"
#include "store/store_dependencies.h"

class Database;
class DefaultsSuite;
class QProcess;
class QThreadPool;
class Settings;

enum class MoveDirection { up, down, left, right, none };

// The catalogue could not be opened: the store cannot exist without it.
class StoreStartupError : public std::runtime_error {
public:
    explicit StoreStartupError(const LumbrixError &error);
    LumbrixError error;
};

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Shot> shots READ shots WRITE setShots NOTIFY shotsChanged)
    Q_PROPERTY(QSet<qint64> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(QList<ContentGroupCount> contentGroups READ contentGroups NOTIFY contentGroupsChanged)
    Q_PROPERTY(SmartCounts smartCounts READ smartCounts NOTIFY smartCountsChanged)
    Q_PROPERTY(QList<ShotStack> shotStacks READ shotStacks NOTIFY shotStacksChanged)
    Q_PROPERTY(int ocrRemaining READ ocrRemaining WRITE setOcrRemaining NOTIFY ocrRemainingChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool captureBusy READ captureBusy WRITE setCaptureBusy NOTIFY captureBusyChanged)
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(std::optional<qint64> lastCapturedID READ lastCapturedID WRITE setLastCapturedID NOTIFY lastCapturedIDChanged)
    Q_PROPERTY(QUuid editRequestNonce READ editRequestNonce WRITE setEditRequestNonce NOTIFY editRequestNonceChanged)
    Q_PROPERTY(QSet<qint64> unlockedSensitiveIDs READ unlockedSensitiveIDs NOTIFY unlockedSensitiveIDsChanged)
    Q_PROPERTY(std::optional<QUrl> lastRecordingURL READ lastRecordingURL WRITE setLastRecordingURL NOTIFY lastRecordingURLChanged)
    Q_PROPERTY(bool showPurge READ showPurge WRITE setShowPurge NOTIFY showPurgeChanged)
    Q_PROPERTY(bool showDuplicates READ showDuplicates WRITE setShowDuplicates NOTIFY showDuplicatesChanged)
    Q_PROPERTY(bool showShrink READ showShrink WRITE setShowShrink NOTIFY showShrinkChanged)
    Q_PROPERTY(bool showCleanup READ showCleanup WRITE setShowCleanup NOTIFY showCleanupChanged)
    Q_PROPERTY(bool showRecordingTools READ showRecordingTools WRITE setShowRecordingTools NOTIFY showRecordingToolsChanged)
    Q_PROPERTY(bool showMenuBar READ showMenuBar WRITE setShowMenuBar NOTIFY showMenuBarChanged)
    Q_PROPERTY(SearchSnippets snippets READ snippets NOTIFY snippetsChanged)

public:
    using SmartCounts = LibrarySnapshot::SmartCounts;

    // Start-up. Throws StoreStartupError when the catalogue cannot be opened;
    // the shell reports it and ends the process (see runOrExit).
    explicit Store(StoreDependencies dependencies, QObject *parent = nullptr);
    ~Store() override;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Creates the store of the process; a catalogue that cannot be opened ends
    // the process with the message on standard error and exit status 1.
    static std::unique_ptr<Store> createOrExit(StoreDependencies dependencies);

    // Published fields. Every assignment notifies, also of an equal value.
    const QList<Shot> &shots() const { return m_library->shots(); }
    void setShots(QList<Shot> shots);
    const QSet<qint64> &selection() const { return m_selection; }
    void setSelection(QSet<qint64> selection);
    const Filter &filter() const { return m_filter; }
    void setFilter(Filter filter);
    const QString &query() const { return m_query; }
    void setQuery(QString query);
    const QStringList &tags() const { return m_library->tags(); }
    const QList<ContentGroupCount> &contentGroups() const { return m_library->contentGroups(); }
    const SmartCounts &smartCounts() const { return m_library->smartCounts(); }
    const QList<ShotStack> &shotStacks() const { return m_library->shotStacks(); }
    int ocrRemaining() const { return m_ocrRemaining; }
    void setOcrRemaining(int remaining);
    const QString &status() const { return m_status; }
    void setStatus(QString status);
    // A status that holds only until something else happens to its topic
    // (an action's failure, a search just saved): `withdrawStatus` with the
    // same topic empties it then, unless another status has replaced it.
    void setStatus(QString status, const QString &topic);
    void withdrawStatus(const QString &topic);
    // An action's failure: it stands until another status replaces it or a
    // later action succeeds without a text of its own (actionSucceeded).
    void setFailureStatus(QString status, const QString &topic = QString());
    bool captureBusy() const { return m_captureBusy; }
    void setCaptureBusy(bool busy);
    bool recording() const { return m_recording; }
    void setRecording(bool recording);
    std::optional<qint64> lastCapturedID() const { return m_lastCapturedID; }
    void setLastCapturedID(std::optional<qint64> id);
    QUuid editRequestNonce() const { return m_editRequestNonce; }
    void setEditRequestNonce(QUuid nonce);
    const QSet<qint64> &unlockedSensitiveIDs() const { return m_unlockedSensitiveIDs; }
    std::optional<QUrl> lastRecordingURL() const { return m_lastRecordingURL; }
    void setLastRecordingURL(std::optional<QUrl> url);
    bool showPurge() const { return m_showPurge; }
    void setShowPurge(bool shown);
    bool showDuplicates() const { return m_showDuplicates; }
    void setShowDuplicates(bool shown);
    bool showShrink() const { return m_showShrink; }
    void setShowShrink(bool shown);
    bool showCleanup() const { return m_showCleanup; }
    void setShowCleanup(bool shown);
    bool showRecordingTools() const { return m_showRecordingTools; }
    void setShowRecordingTools(bool shown);
    bool showMenuBar() const { return m_showMenuBar; }
    void setShowMenuBar(bool shown);
    const SearchSnippets &snippets() const { return m_snippets; }

    // Plain fields the views read and write.
    std::optional<qint64> editRequestShotID;
    // How long an unlock answered while the application is not active waits
    // for the focus to come back before everything locks again.
    int reactivationWaitMs = 1500;
    int gridColumns = 1;
    // Select All's set is made ahead, on a worker, for gallery lists from
    // this long; shorter ones cost less to walk when asked than the round trip.
    qsizetype selectAllAheadFrom = 4096;
    Settings &settings() const { return *m_settings; }

    // False until the library was first published: until then the store holds
    // the empty library whatever the catalogue holds.
    bool libraryLoaded() const { return m_publications > 0; }
    // False while the published library still waits for its content groups
    // and collections (the first read in the background shows the shots first).
    bool libraryGrouped() const { return m_library->grouped(); }

    // Reload: the catalogue into the published state, at once.
    void reload();
    // The same, read and worked out on a worker thread and published at a
    // later turn of the main thread; a write of this process published
    // meanwhile makes it start over.
    void reloadInBackground();

    // The process's clock (a test's clock in tests).
    TimeStamp now() const;

    // The published record of one shot; nothing when it is not catalogued.
    std::optional<Shot> shotWithID(qint64 id) const;

    // Filter membership of one shot under the current filter.
    bool matchesFilter(const Shot &shot) const;

    // Search, visible set, gallery order and day sections. The derived lists
    // are kept until something they read changes.
    void runSearch();
    // The same, the catalogue asked on a worker thread: each search is
    // published at a later turn of the main thread, in the order they were
    // asked for, unless a search run at once overtook it.
    void runSearchInBackground();
    // Readies the background search before its first keystroke: its thread,
    // its connection, its statements and their memory (a search field that
    // takes the focus calls it). Once per store; harmless to repeat.
    void prepareSearch();
    QList<Shot> matching(const QString &text) const;
    // The same on the background search's thread and connection: `done` gets
    // the shots at a later turn of the main thread while `context` exists, in
    // the order they were asked for; within this call when the worker's
    // connection cannot be opened. A later call supersedes an unanswered
    // earlier one: its work is skipped and its `done` never called.
    // `limit`: at most that many shots, the first in the library's order
    // (the rest are let go of on the worker); -1 for all.
    void matchInBackground(const QString &text, QObject *context, std::function<void(const QList<Shot> &)> done,
                           qsizetype limit = -1);
    const ShotList &visible() const;
    // The bytes of the visible shots' files.
    qint64 visibleBytes() const;
    const QList<ShotSection> &sections() const;
    const ShotList &ordered() const;
    int inboxCount() const;
    int sensitiveCount() const;

    // Selection and keyboard movement.
    void selectAll();
    // The selected shots the gallery shows, counted: what the menus and the
    // multiple-selection pane read, worked out once per change of the
    // selection or of the gallery's list rather than once per reader.
    struct SelectionSummary {
        qsizetype shown = 0;
        qint64 bytes = 0;
        bool someUnfiled = false;
    };
    const SelectionSummary &selectionSummary() const;
    QList<Shot> selectedShots() const;
    std::optional<Shot> focused() const;
    void move(MoveDirection direction, bool extend);

    // Saved searches.
    void saveCurrentSearch();
    void removeSaved(const QString &query);

    // Privacy gate.
    bool isProtected(const Shot &shot) const;
    void withAccess(const QList<Shot> &shots, std::function<void()> then);
    void lockSensitive();

    // The catalogue connection, for the views that write small edits directly
    // and then reload.
    Database &database() const { return *m_db; }

    // Keeping the library current: scanning (store_scan.cpp), the analysis
    // pipelines and automation rules (store_pipelines.cpp), filing
    // (store_filing.cpp), the sync trigger and hot keys (store_hotkeys.cpp).
    void restartWatching();
    // A scan of the watched folders, at once.
    void scan();
    // The same with the listing, the comparison and the writes on a worker
    // with its own connection, published at later turns of the main thread.
    // A request while one runs makes it run again once it ends.
    void rescan();
    // A scan on the worker is under way.
    bool isScanning() const { return m_scanning; }
    int hashAllPending(bool log);
    int rescanSensitive();
    void startOCR();
    // How many shots the text pipeline reads at once.
    static int textReaders();
    void startHashing();
    void startCodes();
    void applyAutomationRules(const std::optional<QList<Shot>> &shots = std::nullopt);
    // The same over the whole library, worked out on a worker thread and
    // carried out at a later turn of the main thread.
    void applyAutomationRulesInBackground();
    // The files move on a worker; the outcome is told in the status. With
    // `toldAs` (the rules pass's own message, already shown) that text stands
    // for the success, and only the shots that could not be filed are added.
    void file(const QList<Shot> &shots, const QString &toldAs = QString());
    void fileAll(bool inbox);
    QString libraryName(const Shot &shot) const;
    // The passphrase's characters are overwritten once the run no longer needs them, in
    // the caller's string too: it serves one run.
    void syncEncrypted(const QString &passphrase);
    void applyHotkeySetting();

    // Capturing (store_capture.cpp). Requests while a capture runs are ignored;
    // outcomes are told through `status` only.
    void capture(CaptureMode mode, bool dismissPanel);
    // Interrupts the running recording, which then ends as any capture does.
    void stopRecording();
    void revealLastRecording();
    // Shows a file the program wrote (an export beside a recording) in the file manager.
    void revealFile(const QString &path);
    std::optional<Shot> lastCapturedShot() const;
    // Trashes the last capture, but only while the shot under the remembered
    // id is still the file that was captured.
    void undoLastCapture();

    // Actions on shots (store_actions.cpp and neighbours).
    // `told`, when given, hears what became of the move once the Trash
    // answers, for a window that tells a failure in full.
    void trash(const QList<Shot> &shots, std::function<void(const desktop::TrashOutcome &)> told = {});
    // The same for the selected shots the gallery shows (what selectedShots()
    // gives), without copying their records: a selection of the whole
    // library is gathered on a worker.
    void trashSelection();
    void forget(const QList<Shot> &shots);
    // Catalogues the files where they lie; once that is done, the status says
    // how many were imported, or `doneStatus` when one is given (the caller's
    // own message, which the import must not replace).
    void importFiles(const QList<QUrl> &urls, const QString &doneStatus = QString());
    // After a capture inserted its shot: at the next turn of the main thread,
    // reload and start the three pipelines.
    void refreshAfterCapture();
    // `named`, when given, hears the name the file has once the rename is
    // over: the new one, or the one it kept when the rename was refused or
    // failed.
    void rename(const Shot &shot, const QString &name, std::function<void(const QString &)> named = {});
    void addTag(const QString &tag, const QList<Shot> &shots);
    void assignProject(const QString &project, const QList<Shot> &shots);
    void removeTag(const QString &tag, const Shot &shot);
    void setNote(const QString &note, const Shot &shot);
    void setShownName(const QString &name, const Shot &shot);
    void toggleFavorite(const Shot &shot);
    void recompress(const QList<Shot> &shots);
    void copyString(const QString &text, const QString &what);
    void copyText(const Shot &shot);
    void copyImage(const Shot &shot);
    void copyAsTable(const Shot &shot);
    void reveal(const Shot &shot);
    void open(const Shot &shot);
    void share(const Shot &shot);
    void requestEdit(const Shot &shot);
    // The same asked by the companion for the shot it knows by this id and
    // file: the catalogue decides whether that shot is still there, once the
    // library is loaded; when it is not, the status says so.
    void requestEditByID(qint64 id, const QString &path);
    void quickLook();
    // The process's shared panels: pinning passes the privacy gate once for
    // the whole list, then pins the shots in its order.
    void pin(const QList<Shot> &shots);
    void unpinAll();
    void toggleQuickFind();
    // The capture shelf made ahead, while the program idles.
    void prepareShelf();
    void showSimilar(const Shot &shot);
    void translateText(const Shot &shot);
    void createCalendarEvent(const Shot &shot, TimeStamp date);

signals:
    void shotsChanged();
    void selectionChanged();
    void filterChanged();
    void queryChanged();
    void tagsChanged();
    void contentGroupsChanged();
    void smartCountsChanged();
    void shotStacksChanged();
    void ocrRemainingChanged();
    void statusChanged();
    // A picture cached under `path` is no longer the file's: shrinking moved
    // the shot to a new file, or a sync wrote a newer copy in its place.
    void thumbnailStale(const QString &path);
    void captureBusyChanged();
    void recordingChanged();
    void lastCapturedIDChanged();
    void editRequestNonceChanged();
    // In the companion, which has no editor: an edit request for the main
    // window, which asks for access to the shot itself.
    void editRequestedElsewhere(qint64 id, const QString &path);
    void unlockedSensitiveIDsChanged();
    void lastRecordingURLChanged();
    void showPurgeChanged();
    void showDuplicatesChanged();
    void showShrinkChanged();
    void showCleanupChanged();
    void showRecordingToolsChanged();
    void showMenuBarChanged();
    void snippetsChanged();

private:
    // Start-up steps (store_startup.cpp).
    void readInitialDefaults();
    void openCatalogue();
    void observeResignActive();
    void forgetMissingRecording();
    void startBackgroundWork();
    void startPollLoop();
    // The catalogue checked and the library read on a worker, which then
    // hands over its connection (store_startup.cpp).
    void openAndLoadInBackground();
    // False while the store reads through a connection that cannot write,
    // until the worker's check of the catalogue passed.
    bool m_catalogueChecked = true;
    // The check passed: `db` becomes the store's connection.
    void catalogueChecked(std::shared_ptr<Database> db);
    // The store reads through the connection of the first read.
    bool m_firstReader = false;
    // Writes on the writing worker asked for before the check passed.
    QList<std::function<void()>> m_writesBeforeCheck;

    // One pass of the poll loop (store_poll.cpp); the delayed rescan and the
    // indexing of one file (store_scan.cpp).
    void pollOnce();
    // The other process's last recording, assigned without writing it back.
    void followLastRecordingURL(std::optional<QUrl> url);
    void scheduleRescan();
    bool index(const QString &path, bool filed);

    // Scanning and the pipelines (store_scan.cpp, store_pipelines.cpp).
    QStringList watchedRoots() const;
    void attribute(Shot &shot);
    library_scan::Request scanRequest();
    void finishScan(const library_scan::Writes &written, bool inBackground);
    // Files every unfiled shot of the published library and of `unpublished`
    // (rows a scan wrote that a reload still on its way will publish).
    void fileUnfiled(const QList<Shot> &unpublished);
    // A scan on a worker where the process has a window to keep responsive.
    void scanNow();
    void confirmVanishedLater();
    bool m_scanning = false;
    bool m_scanAgain = false;
    QThreadPool *m_scanPool = nullptr;
    // The scanning worker's connection, used by one scan at a time.
    std::shared_ptr<Database> m_scanner;
    QList<Shot> pendingBatch(QList<Shot> (Database::*query)(int), int limit, const QSet<qint64> &skip) const;
    // A text-recognition batch under way: several shots are read at once,
    // each written as it comes, and new ones are started in batch order.
    struct OcrRun {
        QList<Shot> batch;
        qsizetype next = 0;    // the first shot not taken up yet
        QSet<qint64> reading;  // shots whose reading is under way
        int writing = 0;       // results on their way to the catalogue
        bool unavailable = false;
        bool ending = false;
    };
    void readMoreText(const std::shared_ptr<OcrRun> &run);
    void readText(const std::shared_ptr<OcrRun> &run, qint64 id, const QString &path);
    // The threads that read text, at a low priority (made at the first batch).
    QThreadPool *m_recognitionPool = nullptr;
    // Reads a new capture's text before any backlog (the shelf waits for it).
    void recognizeFirst(const Shot &shot);
    void finishOCRBatch(bool readAll);
    void countDownOCR();
    // Recognition switched on in this process reads what waited for it; the
    // other process's switch, seen by the poll loop, is left to that process.
    void followRecognitionSwitch();
    bool m_followingOtherProcess = false;
    // `settled`: the batch's shots written or put aside so far.
    void readCodesNext(const QList<Shot> &batch, qsizetype index,
                       const std::shared_ptr<std::atomic<int>> &settled);
    // Another batch of a pipeline, while shots wait for it. Only after a batch
    // that settled a shot at least: one whose every write failed would be read
    // again and again.
    void chainBatch(QList<Shot> (Database::*query)(int), const QSet<qint64> &skip, bool &reading,
                    void (Store::*start)());
    // The pipelines' reads of pending rows and their writes: on the writing
    // worker where the process keeps a window responsive (scanInBackground),
    // else at once. `then` and `done` run on the main thread.
    void readPending(QList<Shot> (Database::*query)(int), int limit, const QSet<qint64> &skip,
                     std::function<void(const QList<Shot> &)> then);
    void writeResults(std::function<void(Database &)> work, std::function<void()> done = {});
    bool m_ocrReading = false;
    bool m_hashReading = false;
    bool m_codesReading = false;

    // The rules' effects (store_pipelines.cpp), carried out on the main thread.
    struct RulePlan;
    void carryOut(const RulePlan &plan, bool inBackground);

    // Reload (store_reload.cpp): publishing a snapshot of the library, and
    // this process's own edits of a few shots applied to the published one.
    // `ahead`: what the worker that built `library` worked out beside it.
    struct Ahead;
    void publish(std::shared_ptr<LibrarySnapshot> library, Ahead ahead);
    void publish(std::shared_ptr<LibrarySnapshot> library);
    void refreshShots(const QList<qint64> &ids);
    // The result of an action of this process that wrote many rows or added
    // or took away some: the rows of `changed`, read again now, join the
    // published library or take the place of their records, the `gone` ones
    // leave it. The new snapshot is built from the published one on a worker
    // and published through the same swap, with no read of the whole
    // catalogue; overtaken by another publication meanwhile, the catalogue is
    // read again on a worker instead. `shown(id)` runs once a published
    // library holds the shot `id`.
    void publishChanges(const QList<qint64> &gone, const QList<qint64> &changed);
    // The same with the changed rows as read already.
    void publishRows(const QList<qint64> &gone, const QList<Shot> &rows);
    // The same for rows that only go, given as a set made off the main thread.
    void publishGone(QSet<qint64> gone);
    void addPatchRows(const QList<Shot> &rows);
    // Moves the files to the Trash, then takes their rows out in one commit.
    void trashFiles(const QStringList &paths, const QList<qint64> &ids,
                    std::function<void(const desktop::TrashOutcome &)> told = {});
    void whenPublished(qint64 id, std::function<void()> shown);
    // Writes of one action that take longer than a frame (hundreds of rows,
    // files moved under the write lock) run in the order asked on a thread of
    // their own, through a connection of their own; `done` follows on the
    // main thread. Without that connection they run here, at once
    // (store_writes.cpp).
    void writeInBackground(std::function<void(Database &)> work, std::function<void()> done);
    QThreadPool *m_writeWorker = nullptr;
    std::shared_ptr<std::unique_ptr<Database>> m_writer;
    int m_writesInFlight = 0;
    void startPatch();
    bool m_patching = false;
    QSet<qint64> m_patchGone;
    QHash<qint64, Shot> m_patchRows;
    qint64 m_patchChanges = -1;
    QList<std::pair<qint64, std::function<void()>>> m_whenPublished;
    void reprotect();
    LibrarySnapshot::Protection protection() const;
    LibrarySnapshot::View view() const;
    // The library read through `db` into a snapshot, with the gallery's lists
    // for `view` at `now` worked out: a worker's part of a reload in the
    // background (`previous` null: nothing to share texts with).
    // With `headlines`, the shots keep only each text's headline and no
    // groups are worked out (see m_headlinesOnly).
    static std::shared_ptr<LibrarySnapshot> readLibrary(Database &db, const LibrarySnapshot *previous,
                                                        const LibrarySnapshot::Protection &protection,
                                                        const LibrarySnapshot::View &view, TimeStamp now,
                                                        bool headlines);
    // The companion shows no more of a shot's recognised text than a row's
    // headline, nor any content group or collection: its library keeps only
    // the headlines, is never grouped, and whatever reads a shot's text reads
    // it from the catalogue. A library's worth of texts is hundreds of
    // megabytes that a process waiting for a hot key would keep resident.
    bool m_headlinesOnly = false;
    // The companion's edit requests go to the main window (requestEdit).
    bool m_editsElsewhere = false;
    LibrarySnapshot::Grouping grouping() const;
    // `shot` with its whole recognised text.
    Shot withWholeText(const Shot &shot) const;
    static Shot wholeTextFrom(Database &db, Shot shot);
    // `rows` read from the catalogue, as the published library keeps them.
    QList<Shot> asKept(QList<Shot> rows) const;
    void setUnlockedSensitiveIDs(QSet<qint64> ids);
    void setSnippets(SearchSnippets snippets);

    // Copies of images decode on a thread of their own, one after another, so that the last
    // one asked for is the last to reach the clipboard; made at the first copy (store_share.cpp).
    QThreadPool *m_imageCopies = nullptr;

    // Search (store_search.cpp).
    QList<qint64> galleryNeighbours(qint64 id) const;
    QList<qint64> galleryTop() const;
    void showSearch(quint64 serial, const QString &query, std::optional<IdSet> matched,
                    SearchSnippets::Fetched known = {});
    // Searches asked for and the last one published; the worker's thread and
    // its catalogue connection, made at the first search in the background.
    quint64 m_searchesAsked = 0;
    quint64 m_searchShown = 0;
    QThreadPool *m_searchWorker = nullptr;
    std::shared_ptr<Database> m_searchReader;
    // False when the background search's connection cannot be opened.
    bool startSearchWorker();
    bool m_searchPrepared = false;
    // matchInBackground's calls so far; its workers compare their own number
    // with it to find that a newer one was asked for.
    std::shared_ptr<std::atomic<quint64>> m_matchesAsked = std::make_shared<std::atomic<quint64>>(0);
    // A worker's reading connection could not be opened, so its work runs on
    // the main thread: the log says why, once per store.
    void readerFailed(const QString &reason);
    bool m_readerFailureTold = false;

    // Saved searches (store_selection.cpp).
    QStringList readStoredList(const char *key) const;

    // Every shot the gallery shows as a set of ids, with its summary, made on
    // a worker once the list has rested a moment: Select All then takes it
    // without a walk of a large library on this thread (store_selection.cpp).
    struct AllShown {
        // The list it was made of, in the library of that publication: it
        // holds while the gallery shows the same one.
        ShotList::Identity shown;
        quint64 publication = 0;
        QSet<qint64> ids;
        SelectionSummary summary;
    };
    // Every shot of `shown` as a set, with its summary; made on a worker.
    static std::shared_ptr<AllShown> allShownOf(const ShotList &shown, quint64 publication);
    std::shared_ptr<const AllShown> m_allShown;
    bool allShownHolds(const ShotList &shown) const;
    // The selection is Select All's set `m_selectedAll` since the selection's
    // assignment `m_selectedAllAt`.
    std::shared_ptr<const AllShown> m_selectedAll;
    quint64 m_selectedAllAt = 0;

    // A worker that builds a library to publish works out beside it the set
    // of the gallery's list and what the new library leaves of the
    // selection, so that publishing a large library walks neither here. It
    // starts from the selection as it is when it starts...
    struct SelectionBefore {
        QSet<qint64> selection;
        quint64 serial = 0;
        // ...and, when that is not Select All's set, from that set too: Select
        // All may take it while the worker runs.
        std::shared_ptr<const AllShown> allShown;
        qsizetype aheadFrom = 0;
    };
    SelectionBefore selectionBefore() const;
    // What the new library leaves of one of them.
    struct SelectionAfter {
        bool unchanged = true;
        QSet<qint64> kept;
        // Every shot of the new gallery's list and no other: Select All's new set.
        bool allShown = false;
        // Over the new gallery's list; unknown for a few shots, which cost
        // little to look up here.
        std::optional<SelectionSummary> summary;
    };
    struct Ahead {
        // Null when the list is short.
        std::shared_ptr<AllShown> allShown;
        // The list the summaries are counted over.
        std::optional<ShotList::Identity> shown;
        // Of the selection of that assignment, and of Select All's set of
        // the library it was built from.
        quint64 selectionSerial = 0;
        std::optional<SelectionAfter> ofSelection;
        std::shared_ptr<const AllShown> allShownBefore;
        std::optional<SelectionAfter> ofAllShown;
    };
    // Worker side; `library` has its lists for `view` at `now` worked out.
    static Ahead workAhead(const LibrarySnapshot &library, const LibrarySnapshot::View &view, TimeStamp now,
                           const SelectionBefore &before);
    // For a library of the same shots as the published one.
    Ahead sameShots() const;
    // Takes what the worker worked out for the library just published (before
    // its observers hear of it): true when it was worked out for the list
    // the gallery shows.
    bool takeAhead(Ahead &ahead);
    // The worker's answer for the selection as it is now; null when it has none.
    const SelectionAfter *selectionAfter(const Ahead &ahead) const;
    // Assigns the selection, with its summary when `after` counted it for the
    // list the gallery shows.
    void assignSelection(QSet<qint64> selection, const Ahead *ahead = nullptr, const SelectionAfter *after = nullptr);
    void rememberSummary(const Ahead &ahead, const SelectionAfter *after);
    // Assigns the set of `all` as the selection.
    void selectAllOf(std::shared_ptr<const AllShown> all, const Ahead *ahead = nullptr,
                     const SelectionAfter *after = nullptr);
    // After the gallery's list may have changed.
    void readyAllShownLater();
    void readyAllShown();
    TaskHandle m_allShownTask;
    bool m_allShownBuilding = false;
    // The summary and what it was counted for.
    struct SummaryMemo {
        quint64 selection = 0;
        quint64 publication = 0;
        ShotList::Identity shown;
        SelectionSummary summary;
    };
    mutable std::optional<SummaryMemo> m_summary;
    // Assignments of the selection so far.
    quint64 m_selections = 0;

    // Privacy (store_privacy.cpp).
    void resignedActive();
    void finishAccess(const QList<qint64> &ids, OwnerAuthenticator::Outcome outcome, const std::function<void()> &then);

    bool applicationIsActive() const;

    // The capture run (store_capture.cpp).
    AppAttribution currentCaptureApplication() const;
    std::optional<QString> makeCaptureURL(CaptureMode mode, CaptureDestination destination, QString *error) const;
    void runCapture(CaptureMode mode, const QString &path, const AppAttribution &app, bool dismissPanel);
    // `written`: the file the tool reported with a success, else empty;
    // `error`: what it said when it failed.
    void captureEnded(CaptureMode mode, const QString &written, const QString &error, const AppAttribution &app,
                      bool dismissPanel, bool failed);
    // The row is written on the writing worker; `then` runs once the shot is
    // on the shelf, or the failure told.
    void presentFreshCapture(const QString &path, const AppAttribution &app, std::function<void()> then);
    void unhideAfterCapture(bool dismissPanel);
    void finishRecordingAtQuit();

    StoreDependencies m_deps;
    DefaultsSuite *m_suite = nullptr;

    // The fields of the store, in their order.
    // 1 shots, 5 tags, 6 contentGroups, 7 smartCounts, 8 shotStacks,
    // 32 contentByID and 33 stackByID: the library as last published.
    std::shared_ptr<LibrarySnapshot> m_library = std::make_shared<LibrarySnapshot>();
    QSet<qint64> m_selection;                          // 2
    Filter m_filter = Filter::inbox();                 // 3
    QString m_query;                                   // 4
    int m_ocrRemaining = 0;                            // 9
    QString m_status;                                  // 10
    QString m_statusTopic;
    bool m_statusIsFailure = false;
    // An action succeeded that tells nothing of its own: a failure told
    // before it no longer says what happened last.
    void actionSucceeded();
    bool m_captureBusy = false;                        // 11
    bool m_recording = false;                          // 12
    std::optional<qint64> m_lastCapturedID;            // 13
    QUuid m_editRequestNonce = QUuid::createUuid();    // 14
    // 15 editRequestShotID is public above.
    QSet<qint64> m_unlockedSensitiveIDs;               // 16
    std::optional<QUrl> m_lastRecordingURL;            // 17
    bool m_showPurge = false;                          // 18
    bool m_showDuplicates = false;                     // 19
    bool m_showShrink = false;                         // 20
    bool m_showCleanup = false;                        // 21
    bool m_showRecordingTools = false;                 // 22
    bool m_showMenuBar = true;                         // 23
    SearchSnippets m_snippets;                         // 24
    // 25 gridColumns is public above.
    std::unique_ptr<Settings> m_settings;              // 26
    std::shared_ptr<Database> m_db;                    // 27
    std::unique_ptr<FrontmostTracking> m_tracker;      // 28
    std::unique_ptr<FolderWatching> m_watcher;         // 29
    std::unique_ptr<HotkeyRegistry> m_hotkeys;         // 30
    std::shared_ptr<const IdSet> m_matchedIDs;         // 31 (null: no search)
    TaskHandle m_ocrTask;                              // 34
    QList<Shot> m_ocrFirst;                            // read before the rest of the batch
    TaskHandle m_hashTask;                             // 35
    TaskHandle m_codesTask;                            // 36
    TaskHandle m_pendingRescan;                        // 37
    QPointer<QProcess> m_recordingProcess;             // 38
    QMetaObject::Connection m_privacyObserver;         // 39
    bool m_didInitialScan = false;                     // 40
    bool m_isBackgroundWorker = false;                 // 41
    qint32 m_catalogueVersion = 0;                     // 42
    TaskHandle m_syncTask;                             // 43

    // The capture waiting for its delay.
    TaskHandle m_captureTask;
    // The file of lastCapturedID when it was captured: an id alone may name
    // another shot once the row is gone and SQLite hands the id out again.
    QString m_lastCapturedPath;

    // An encrypted sync runs: a second one is refused until it ends.
    bool m_syncRunning = false;
    // The rows of files that a sync replaced are read again (store_sync.cpp);
    // `done` runs on the main thread once they are written.
    void readReplacedFilesAgain(const QStringList &paths, std::function<void()> done);
    // Rows whose files were written again in their place were reset: what
    // this process kept of the older contents goes.
    void filesRewritten(const QList<qint64> &ids, const QStringList &paths);
    // A library read from the catalogue shows these rows' files written again
    // since the one published before it, by either process: what was decoded
    // of the older files goes, unless this process has told so already.
    void picturesChanged(const QList<Shot> &rows);
    // What this process found of a file written again, and told.
    struct FileStamp {
        QString path;
        qint64 bytes = 0;
        int width = 0;
        int height = 0;
        qint64 modifiedNs = 0;
        static FileStamp of(const Shot &shot)
        {
            return {shot.path, shot.bytes, shot.width, shot.height, shot.modifiedNs};
        }
        bool operator==(const FileStamp &) const = default;
    };
    QHash<qint64, FileStamp> m_rewritesTold;
    // Scans, then sets the status to `text`, replacing what the scan said.
    void scanThenSay(const QString &text);
    // A scan, numbered by when it started, has been published.
    void scanEnded(quint64 started);
    quint64 m_scansStarted = 0;
    struct SayAfterScan {
        quint64 fromScan = 0;
        QString text;
    };
    std::optional<SayAfterScan> m_sayAfterScan;
    // Shots being shrunk; a second request leaves them to the first.
    QSet<qint64> m_shrinking;

    // Where the last arrow-key move went.
    std::optional<qint64> m_moveAnchor;

    // Owner-authentication requests of this process still waiting for a reply.
    int m_pendingAuthentications = 0;
    bool m_focusLostWhileAsking = false;

    // Shots this process could not hash (unreadable images) or whose files are
    // out of reach (an unmounted drive): later batches go past them instead of
    // retrying them first every time.
    QSet<qint64> m_hashFailures;
    QSet<qint64> m_outOfReach;
    // When the first row that scans found missing may be forgotten, and the
    // volumes the watched folders lie on.
    std::optional<TimeStamp> m_nextMissDue;
    MountedVolumes m_volumes{m_deps.mountTable};

    // The catalogue as of the last reload (the other process's commits, this
    // connection's changes): a pass that changed nothing need not reload.
    struct CatalogueMark {
        qint32 version = 0;
        qint64 changes = -1;
        bool operator==(const CatalogueMark &) const = default;
    };
    CatalogueMark catalogueMark() const;
    CatalogueMark m_reloadedAt;
    // Committed writes of this process handed to a patch so far, and how many
    // of them the last whole read of the catalogue published came after: a
    // library read then holds them.
    quint64 m_patchedWrites = 0;
    quint64 m_readAfterWrites = 0;
    void reloadIfChanged();

    // Library snapshots published so far: one built on a worker is dropped
    // when another was published after it started.
    quint64 m_publications = 0;
    // The catalogue connection of the worker that builds snapshots, used by
    // one build at a time.
    QString m_cataloguePath;
    std::shared_ptr<Database> m_reader;
    // Snapshots that workers read now: they are copied, not changed.
    QHash<const LibrarySnapshot *, int> m_readByWorkers;
    std::shared_ptr<LibrarySnapshot> ownLibrary();
    // Shots this process changed while a worker read the published library:
    // they are put into it once the worker is done.
    QList<qint64> m_pendingRefresh;
    void refreshPending();
    void lendToWorker(const LibrarySnapshot *library, int change);
    bool m_building = false;
    bool m_buildAgain = false;
    // A library published before its content groups and collections were
    // worked out (the first read) gets them on a worker, and they are
    // published on their own.
    void groupInBackground();
    void publishGroups(std::shared_ptr<LibrarySnapshot> library, Ahead ahead);
    bool m_grouping = false;
    // A text batch ended: the rules pass follows the reload it asked for.
    bool m_rulesAfterReload = false;

    friend class StoreTestAccess;
};
