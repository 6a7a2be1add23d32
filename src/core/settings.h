// The user's preferences for one process: each one a published property,
// every assignment persisted at once in the suite shared with the other
// process, and re-read from it by the poll loop.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/automation_rule.h"
#include "core/capture_options.h"

class DefaultsSuite;

enum class GallerySort { newest, oldest, name };
enum class GalleryLayout { grid, gallery };

namespace gallery_sort {
inline const QList<GallerySort> allCases = {GallerySort::newest, GallerySort::oldest, GallerySort::name};
QString rawValue(GallerySort sort);
std::optional<GallerySort> fromRawValue(const QString &raw);
} // namespace gallery_sort

namespace gallery_layout {
inline const QList<GalleryLayout> allCases = {GalleryLayout::grid, GalleryLayout::gallery};
QString rawValue(GalleryLayout layout);
std::optional<GalleryLayout> fromRawValue(const QString &raw);
} // namespace gallery_layout

// The keys of the shared suite that Settings owns.
namespace settings_keys {
inline constexpr char libraryRoot[] = "libraryRoot";
inline constexpr char sources[] = "sources";
inline constexpr char autoFile[] = "autoFile";
inline constexpr char runOCR[] = "runOCR";
inline constexpr char renameOnFile[] = "renameOnFile";
inline constexpr char captureHotkey[] = "captureHotkey";
inline constexpr char showMenuBar[] = "showMenuBar";
inline constexpr char savedSearches[] = "savedSearches";
inline constexpr char quickFindHotkey[] = "quickFindHotkey";
inline constexpr char heicQuality[] = "heicQuality";
inline constexpr char thumbSize[] = "thumbSize";
inline constexpr char galleryLayout[] = "galleryLayout";
inline constexpr char gallerySort[] = "gallerySort";
inline constexpr char groupByDay[] = "groupByDay";
inline constexpr char inspectorWidth[] = "inspectorWidth";
inline constexpr char captureDestination[] = "captureDestination";
inline constexpr char captureDelay[] = "captureDelay";
inline constexpr char protectSensitive[] = "protectSensitive";
inline constexpr char automationRules[] = "automationRules";
inline constexpr char projects[] = "projects";
inline constexpr char syncRoot[] = "syncRoot";
} // namespace settings_keys

class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString libraryRoot READ libraryRoot WRITE setLibraryRoot NOTIFY libraryRootChanged)
    Q_PROPERTY(QStringList sources READ sources WRITE setSources NOTIFY sourcesChanged)
    Q_PROPERTY(bool autoFile READ autoFile WRITE setAutoFile NOTIFY autoFileChanged)
    Q_PROPERTY(bool runOCR READ runOCR WRITE setRunOCR NOTIFY runOCRChanged)
    Q_PROPERTY(bool renameOnFile READ renameOnFile WRITE setRenameOnFile NOTIFY renameOnFileChanged)
    Q_PROPERTY(bool captureHotkey READ captureHotkey WRITE setCaptureHotkey NOTIFY captureHotkeyChanged)
    Q_PROPERTY(bool showMenuBar READ showMenuBar WRITE setShowMenuBar NOTIFY showMenuBarChanged)
    Q_PROPERTY(QStringList savedSearches READ savedSearches WRITE setSavedSearches NOTIFY savedSearchesChanged)
    Q_PROPERTY(bool quickFindHotkey READ quickFindHotkey WRITE setQuickFindHotkey NOTIFY quickFindHotkeyChanged)
    Q_PROPERTY(double heicQuality READ heicQuality WRITE setHeicQuality NOTIFY heicQualityChanged)
    Q_PROPERTY(double thumbSize READ thumbSize WRITE setThumbSize NOTIFY thumbSizeChanged)
    Q_PROPERTY(GalleryLayout galleryLayout READ galleryLayout WRITE setGalleryLayout NOTIFY galleryLayoutChanged)
    Q_PROPERTY(GallerySort gallerySort READ gallerySort WRITE setGallerySort NOTIFY gallerySortChanged)
    Q_PROPERTY(bool groupByDay READ groupByDay WRITE setGroupByDay NOTIFY groupByDayChanged)
    Q_PROPERTY(double inspectorWidth READ inspectorWidth WRITE setInspectorWidth NOTIFY inspectorWidthChanged)
    Q_PROPERTY(CaptureDestination captureDestination READ captureDestination WRITE setCaptureDestination NOTIFY
                   captureDestinationChanged)
    Q_PROPERTY(int captureDelay READ captureDelay WRITE setCaptureDelay NOTIFY captureDelayChanged)
    Q_PROPERTY(bool protectSensitive READ protectSensitive WRITE setProtectSensitive NOTIFY protectSensitiveChanged)
    Q_PROPERTY(QList<AutomationRule> automationRules READ automationRules WRITE setAutomationRules NOTIFY
                   automationRulesChanged)
    Q_PROPERTY(QStringList projects READ projects WRITE setProjects NOTIFY projectsChanged)
    Q_PROPERTY(QString syncRoot READ syncRoot WRITE setSyncRoot NOTIFY syncRootChanged)

public:
    // Reads every key from the suite (which outlives the object) and writes
    // syncRoot back.
    explicit Settings(DefaultsSuite &suite, QObject *parent = nullptr);
    // The process's shared suite.
    explicit Settings(QObject *parent = nullptr);

    DefaultsSuite &suite() const { return m_suite; }
    // A process with a window hands each write to the suite's own thread:
    // this process reads the value at once and never waits for the file or
    // the other process's hold of its lock. Off by default, where a run's
    // result must be in the file when the call returns.
    void setWritesInBackground(bool inBackground) { m_writesInBackground = inBackground; }
    bool writesInBackground() const { return m_writesInBackground; }

    QString libraryRoot() const { return m_libraryRoot; }
    QStringList sources() const { return m_sources; }
    bool autoFile() const { return m_autoFile; }
    bool runOCR() const { return m_runOCR; }
    bool renameOnFile() const { return m_renameOnFile; }
    bool captureHotkey() const { return m_captureHotkey; }
    bool showMenuBar() const { return m_showMenuBar; }
    QStringList savedSearches() const { return m_savedSearches; }
    bool quickFindHotkey() const { return m_quickFindHotkey; }
    // As stored; code that encodes or lays out uses the clamped forms below.
    double heicQuality() const { return m_heicQuality; }
    double thumbSize() const { return m_thumbSize; }
    GalleryLayout galleryLayout() const { return m_galleryLayout; }
    GallerySort gallerySort() const { return m_gallerySort; }
    bool groupByDay() const { return m_groupByDay; }
    double inspectorWidth() const { return m_inspectorWidth; }
    CaptureDestination captureDestination() const { return m_captureDestination; }
    int captureDelay() const { return m_captureDelay; }
    bool protectSensitive() const { return m_protectSensitive; }
    QList<AutomationRule> automationRules() const { return m_automationRules; }
    QStringList projects() const { return m_projects; }
    // Empty when no sync folder is set.
    QString syncRoot() const { return m_syncRoot; }

    // heicQuality within 0…1 and thumbSize within the slider's 120…320 points;
    // a value that is not a finite number gives the default.
    double heicQualityForEncoding() const;
    double thumbSizeForLayout() const;

    // Every assignment notifies and writes its key, also when nothing changed.
    void setLibraryRoot(const QString &value);
    void setSources(const QStringList &value);
    void setAutoFile(bool value);
    void setRunOCR(bool value);
    void setRenameOnFile(bool value);
    void setCaptureHotkey(bool value);
    void setShowMenuBar(bool value);
    void setSavedSearches(const QStringList &value);
    void setQuickFindHotkey(bool value);
    void setHeicQuality(double value);
    void setThumbSize(double value);
    void setGalleryLayout(GalleryLayout value);
    void setGallerySort(GallerySort value);
    void setGroupByDay(bool value);
    void setInspectorWidth(double value);
    void setCaptureDestination(CaptureDestination value);
    void setCaptureDelay(int value);
    void setProtectSensitive(bool value);
    void setAutomationRules(const QList<AutomationRule> &value);
    void setProjects(const QStringList &value);
    void setSyncRoot(const QString &value);
    // Lists both processes add to: `change` gets the list on disk now and its
    // result is written under the same hold of the settings file's lock. When
    // the lock cannot be had, `change` is kept and applied again when the list
    // is saved, so it must hold copies rather than references.
    using ListChange = std::function<QStringList(QStringList current)>;
    void changeSavedSearches(const ListChange &change);
    void changeProjects(const ListChange &change);

    struct RefreshResult {
        bool watch = false;
        bool hotkeys = false;
        bool operator==(const RefreshResult &) const = default;
    };
    // Re-reads the suite. watch: the sources or the library root changed;
    // hotkeys: one of the two hot-key switches changed. Values that changed are
    // assigned and notified but not written back: they came from the suite, and
    // writing them again could undo a newer write of the other process.
    RefreshResult refreshFromDisk();

    QStringList sourceURLs() const { return m_sources; }
    // The XDG pictures folder's "Screenshots" when it exists, else the desktop.
    static QString systemScreenshotFolder();
    // libraryRoot / yyyy / yyyy-MM / name, in local time, Gregorian, ASCII digits.
    QString libraryLocation(const QDateTime &date, const QString &name) const;

    static QString defaultLibraryRoot();
    static constexpr double defaultHeicQuality = 0.9;
    static constexpr double defaultThumbSize = 190;
    static constexpr double defaultInspectorWidth = 300;
    static bool isAcceptedCaptureDelay(qint64 seconds) { return seconds == 0 || seconds == 3 || seconds == 10; }

signals:
    void libraryRootChanged();
    void sourcesChanged();
    void autoFileChanged();
    void runOCRChanged();
    void renameOnFileChanged();
    void captureHotkeyChanged();
    void showMenuBarChanged();
    void savedSearchesChanged();
    void quickFindHotkeyChanged();
    void heicQualityChanged();
    void thumbSizeChanged();
    void galleryLayoutChanged();
    void gallerySortChanged();
    void groupByDayChanged();
    void inspectorWidthChanged();
    void captureDestinationChanged();
    void captureDelayChanged();
    void protectSensitiveChanged();
    void automationRulesChanged();
    void projectsChanged();
    void syncRootChanged();

private:
    enum class Persist { write, notifyOnly };

    template <typename T>
    void assign(T &field, const T &value, const char *key, const QVariant &stored, void (Settings::*changed)(),
                Persist persist);

    void putLibraryRoot(const QString &value, Persist persist);
    void putSources(const QStringList &value, Persist persist);
    void putBool(bool &field, bool value, const char *key, void (Settings::*changed)(), Persist persist);
    void putGalleryLayout(GalleryLayout value, Persist persist);
    void putGallerySort(GallerySort value, Persist persist);
    void putCaptureDestination(CaptureDestination value, Persist persist);
    void putCaptureDelay(int value, Persist persist);
    void putAutomationRules(const QList<AutomationRule> &value, Persist persist);
    void putProjects(const QStringList &value, Persist persist);
    void putSyncRoot(const QString &value, Persist persist);
    QStringList changeList(const char *name, const ListChange &change);

    DefaultsSuite &m_suite;
    bool m_writesInBackground = false;
    QString m_libraryRoot;
    QStringList m_sources;
    bool m_autoFile = false;
    bool m_runOCR = true;
    bool m_renameOnFile = true;
    bool m_captureHotkey = false;
    bool m_showMenuBar = true;
    QStringList m_savedSearches;
    bool m_quickFindHotkey = false;
    double m_heicQuality = defaultHeicQuality;
    double m_thumbSize = defaultThumbSize;
    GalleryLayout m_galleryLayout = GalleryLayout::grid;
    GallerySort m_gallerySort = GallerySort::newest;
    bool m_groupByDay = true;
    double m_inspectorWidth = defaultInspectorWidth;
    CaptureDestination m_captureDestination = CaptureDestination::inbox;
    int m_captureDelay = 0;
    bool m_protectSensitive = true;
    QList<AutomationRule> m_automationRules;
    QStringList m_projects;
    QString m_syncRoot;
};
