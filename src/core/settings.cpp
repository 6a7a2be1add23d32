/*
 * Loads every preference from the shared defaults suite into fields when constructed and hands
 * them out through getters. Each setter goes through a put helper into one assign template, which
 * stores the field, may write the key (at once or on the suite's thread) and emits the matching
 * signal. The read helpers turn a missing or wrong-kind stored value into a default.
 * refreshFromDisk synchronizes the suite, compares re-read values with the fields and assigns only
 * the differences, without writing them back. The shared lists go through the suite's update call,
 * which writes them itself, so here they are only assigned and notified.
 */
#include "core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>

#include "core/app_identity.h"
#include "core/defaults_suite.h"

namespace {

// Inspector widths read at construction are clamped to 240…460. Thumb sizes stay as stored and are
// clamped to 120…320 only when thumbSizeForLayout asks for them.
constexpr double kMinInspectorWidth = 240;
constexpr double kMaxInspectorWidth = 460;
constexpr double kMinThumbSize = 120;
constexpr double kMaxThumbSize = 320;

// Turns an ASCII key name from settings_keys into the QString form that the suite's value,
// setValue and update calls take.
QString key(const char *name)
{
    return QLatin1String(name);
}

// Reading rules: a value of the wrong kind reads as the default.
bool readBool(const DefaultsSuite &suite, const char *name, bool fallback)
{
    return defaults_value::asBool(suite.value(key(name))).value_or(fallback);
}

double readDouble(const DefaultsSuite &suite, const char *name, double fallback)
{
    return defaults_value::asDouble(suite.value(key(name))).value_or(fallback);
}

QStringList readTextList(const DefaultsSuite &suite, const char *name, const QStringList &fallback)
{
    return defaults_value::asTextList(suite.value(key(name))).value_or(fallback);
}

// Falls back to an empty string, which readLibraryRoot tests for and which the constructor stores
// as m_syncRoot when no sync folder text is found.
QString readText(const DefaultsSuite &suite, const char *name)
{
    return defaults_value::asText(suite.value(key(name))).value_or(QString());
}

// An empty path would put the library in the process's working folder.
QString readLibraryRoot(const DefaultsSuite &suite)
{
    const QString path = readText(suite, settings_keys::libraryRoot);
    return path.isEmpty() ? Settings::defaultLibraryRoot() : path;
}

QStringList readSources(const DefaultsSuite &suite)
{
    // The fallback folder is worked out again on each read, so it checks the file system every
    // time the key holds no text list.
    return readTextList(suite, settings_keys::sources, {Settings::systemScreenshotFolder()});
}

GalleryLayout readGalleryLayout(const DefaultsSuite &suite)
{
    // Any other text, including an empty or unreadable value, reads as grid.
    return readText(suite, settings_keys::galleryLayout) == QLatin1String("gallery") ? GalleryLayout::gallery
                                                                                      : GalleryLayout::grid;
}

GallerySort readGallerySort(const DefaultsSuite &suite)
{
    return gallery_sort::fromRawValue(readText(suite, settings_keys::gallerySort)).value_or(GallerySort::newest);
}

CaptureDestination readCaptureDestination(const DefaultsSuite &suite)
{
    // Any text other than "Library" reads as inbox.
    return readText(suite, settings_keys::captureDestination) == QLatin1String("Library")
        ? CaptureDestination::library
        : CaptureDestination::inbox;
}

qint64 readCaptureDelay(const DefaultsSuite &suite)
{
    return defaults_value::asInteger(suite.value(key(settings_keys::captureDelay))).value_or(0);
}

QList<AutomationRule> readAutomationRules(const DefaultsSuite &suite)
{
    const std::optional<QByteArray> data = defaults_value::asData(suite.value(key(settings_keys::automationRules)));
    // A value that is not data gives an empty rule list, and so does data that
    // automation_rules::decode rejects.
    if (!data)
        return {};
    return automation_rules::decode(*data).value_or(QList<AutomationRule>());
}

QVariant storedRules(const QList<AutomationRule> &rules)
{
    return automation_rules::encode(rules);
}

QVariant storedPath(const QString &path)
{
    // An empty path is stored as a null QVariant rather than as an empty string.
    return path.isEmpty() ? QVariant() : QVariant(path);
}

} // namespace

QString gallery_sort::rawValue(GallerySort sort)
{
    switch (sort) {
    case GallerySort::newest:
        return QStringLiteral("newest");
    case GallerySort::oldest:
        return QStringLiteral("oldest");
    case GallerySort::name:
        return QStringLiteral("name");
    }
    // Reached only for a value outside the three enumerators. The empty string it returns matches
    // no case in fromRawValue.
    return {};
}

std::optional<GallerySort> gallery_sort::fromRawValue(const QString &raw)
{
    // A linear search over allCases, so an enumerator round-trips only when it is both listed in
    // allCases and given a case in rawValue. Unknown or empty text gives nullopt.
    for (GallerySort sort : allCases) {
        if (rawValue(sort) == raw)
            return sort;
    }
    return std::nullopt;
}

QString gallery_layout::rawValue(GalleryLayout layout)
{
    // Every value other than gallery gives "grid".
    return layout == GalleryLayout::gallery ? QStringLiteral("gallery") : QStringLiteral("grid");
}

std::optional<GalleryLayout> gallery_layout::fromRawValue(const QString &raw)
{
    for (GalleryLayout layout : allCases) {
        if (rawValue(layout) == raw)
            return layout;
    }
    return std::nullopt;
}

// Delegates to the other constructor with the suite returned by app_identity::defaults().
Settings::Settings(QObject *parent)
    : Settings(app_identity::defaults(), parent)
{
}

Settings::Settings(DefaultsSuite &suite, QObject *parent)
    : QObject(parent), m_suite(suite)
{
    m_libraryRoot = readLibraryRoot(m_suite);
    m_sources = readSources(m_suite);
    m_autoFile = readBool(m_suite, settings_keys::autoFile, false);
    m_runOCR = readBool(m_suite, settings_keys::runOCR, true);
    m_renameOnFile = readBool(m_suite, settings_keys::renameOnFile, true);
    m_captureHotkey = readBool(m_suite, settings_keys::captureHotkey, false);
    m_showMenuBar = readBool(m_suite, settings_keys::showMenuBar, true);
    m_savedSearches = readTextList(m_suite, settings_keys::savedSearches, {});
    m_quickFindHotkey = readBool(m_suite, settings_keys::quickFindHotkey, false);
    m_heicQuality = readDouble(m_suite, settings_keys::heicQuality, defaultHeicQuality);
    m_thumbSize = readDouble(m_suite, settings_keys::thumbSize, defaultThumbSize);
    m_galleryLayout = readGalleryLayout(m_suite);
    m_gallerySort = readGallerySort(m_suite);
    m_groupByDay = readBool(m_suite, settings_keys::groupByDay, true);
    // std::clamp hands NaN back unchanged because both of its comparisons with NaN are false, so
    // the NaN check has to follow it. A stored 1000 becomes 460, and a stored NaN becomes 300.
    m_inspectorWidth = std::clamp(readDouble(m_suite, settings_keys::inspectorWidth, defaultInspectorWidth),
                                  kMinInspectorWidth, kMaxInspectorWidth);
    if (std::isnan(m_inspectorWidth))
        m_inspectorWidth = defaultInspectorWidth;
    m_captureDestination = readCaptureDestination(m_suite);
    const qint64 delay = readCaptureDelay(m_suite);
    // The check runs on the 64-bit value before narrowing. A stored 4294967299 would narrow to 3
    // as an int and pass; checked as qint64 it is rejected and the delay becomes 0.
    m_captureDelay = isAcceptedCaptureDelay(delay) ? int(delay) : 0;
    m_protectSensitive = readBool(m_suite, settings_keys::protectSensitive, true);
    m_automationRules = readAutomationRules(m_suite);
    m_projects = readTextList(m_suite, settings_keys::projects, {});
    m_syncRoot = readText(m_suite, settings_keys::syncRoot);
    // Writes syncRoot back straight after reading it. A value that did not read as text therefore
    // comes back empty and is replaced by a null QVariant.
    m_suite.setValue(key(settings_keys::syncRoot), storedPath(m_syncRoot));
}

double Settings::heicQualityForEncoding() const
{
    // Finiteness is tested before clamping because clamp hands NaN through. Infinities also give
    // the default rather than a bound: 1.5 gives 1.0, and NaN or infinity give 0.9.
    if (!std::isfinite(m_heicQuality))
        return defaultHeicQuality;
    return std::clamp(m_heicQuality, 0.0, 1.0);
}

double Settings::thumbSizeForLayout() const
{
    if (!std::isfinite(m_thumbSize))
        return defaultThumbSize;
    // Stored 500 gives 320, stored 80 gives 120, and NaN gives 190.
    return std::clamp(m_thumbSize, kMinThumbSize, kMaxThumbSize);
}

template <typename T>
void Settings::assign(T &field, const T &value, const char *name, const QVariant &stored,
                      void (Settings::*changed)(), Persist persist)
{
    // The field is set before the write and the signal, so slots that read the getter see the new
    // value even when the write is handed to the suite's thread.
    field = value;
    if (persist == Persist::write) {
        if (m_writesInBackground)
            m_suite.setValueInBackground(key(name), stored);
        else
            m_suite.setValue(key(name), stored);
    }
    // Calls the signal through the member pointer. It is emitted for notifyOnly too, and also when
    // the value did not change.
    emit(this->*changed)();
}

void Settings::putLibraryRoot(const QString &value, Persist persist)
{
    assign(m_libraryRoot, value, settings_keys::libraryRoot, QVariant(value), &Settings::libraryRootChanged, persist);
}

void Settings::putSources(const QStringList &value, Persist persist)
{
    assign(m_sources, value, settings_keys::sources, QVariant(value), &Settings::sourcesChanged, persist);
}

void Settings::putBool(bool &field, bool value, const char *name, void (Settings::*changed)(), Persist persist)
{
    assign(field, value, name, QVariant(value), changed, persist);
}

void Settings::putGalleryLayout(GalleryLayout value, Persist persist)
{
    // Stored as its raw text, the form that readGalleryLayout and readGallerySort compare against.
    assign(m_galleryLayout, value, settings_keys::galleryLayout, QVariant(gallery_layout::rawValue(value)),
           &Settings::galleryLayoutChanged, persist);
}

void Settings::putGallerySort(GallerySort value, Persist persist)
{
    assign(m_gallerySort, value, settings_keys::gallerySort, QVariant(gallery_sort::rawValue(value)),
           &Settings::gallerySortChanged, persist);
}

void Settings::putCaptureDestination(CaptureDestination value, Persist persist)
{
    assign(m_captureDestination, value, settings_keys::captureDestination,
           QVariant(capture_destination::rawValue(value)), &Settings::captureDestinationChanged, persist);
}

void Settings::putCaptureDelay(int value, Persist persist)
{
    assign(m_captureDelay, value, settings_keys::captureDelay, QVariant(value), &Settings::captureDelayChanged,
           persist);
}

void Settings::putAutomationRules(const QList<AutomationRule> &value, Persist persist)
{
    assign(m_automationRules, value, settings_keys::automationRules, storedRules(value),
           &Settings::automationRulesChanged, persist);
}

void Settings::putProjects(const QStringList &value, Persist persist)
{
    assign(m_projects, value, settings_keys::projects, QVariant(value), &Settings::projectsChanged, persist);
}

void Settings::putSyncRoot(const QString &value, Persist persist)
{
    assign(m_syncRoot, value, settings_keys::syncRoot, storedPath(value), &Settings::syncRootChanged, persist);
}

void Settings::setLibraryRoot(const QString &value)
{
    putLibraryRoot(value, Persist::write);
}

void Settings::setSources(const QStringList &value)
{
    putSources(value, Persist::write);
}

void Settings::setAutoFile(bool value)
{
    putBool(m_autoFile, value, settings_keys::autoFile, &Settings::autoFileChanged, Persist::write);
}

void Settings::setRunOCR(bool value)
{
    putBool(m_runOCR, value, settings_keys::runOCR, &Settings::runOCRChanged, Persist::write);
}

void Settings::setRenameOnFile(bool value)
{
    putBool(m_renameOnFile, value, settings_keys::renameOnFile, &Settings::renameOnFileChanged, Persist::write);
}

void Settings::setCaptureHotkey(bool value)
{
    putBool(m_captureHotkey, value, settings_keys::captureHotkey, &Settings::captureHotkeyChanged, Persist::write);
}

void Settings::setShowMenuBar(bool value)
{
    putBool(m_showMenuBar, value, settings_keys::showMenuBar, &Settings::showMenuBarChanged, Persist::write);
}

void Settings::setSavedSearches(const QStringList &value)
{
    // savedSearches has no put helper, so the setter calls assign directly.
    assign(m_savedSearches, value, settings_keys::savedSearches, QVariant(value), &Settings::savedSearchesChanged,
           Persist::write);
}

void Settings::setQuickFindHotkey(bool value)
{
    putBool(m_quickFindHotkey, value, settings_keys::quickFindHotkey, &Settings::quickFindHotkeyChanged,
            Persist::write);
}

void Settings::setHeicQuality(double value)
{
    assign(m_heicQuality, value, settings_keys::heicQuality, QVariant(value), &Settings::heicQualityChanged,
           Persist::write);
}

void Settings::setThumbSize(double value)
{
    assign(m_thumbSize, value, settings_keys::thumbSize, QVariant(value), &Settings::thumbSizeChanged,
           Persist::write);
}

void Settings::setGalleryLayout(GalleryLayout value)
{
    putGalleryLayout(value, Persist::write);
}

void Settings::setGallerySort(GallerySort value)
{
    putGallerySort(value, Persist::write);
}

void Settings::setGroupByDay(bool value)
{
    putBool(m_groupByDay, value, settings_keys::groupByDay, &Settings::groupByDayChanged, Persist::write);
}

void Settings::setInspectorWidth(double value)
{
    // Stores the width as given. The 240…460 clamp and the NaN fallback apply only when the
    // constructor reads the key.
    assign(m_inspectorWidth, value, settings_keys::inspectorWidth, QVariant(value), &Settings::inspectorWidthChanged,
           Persist::write);
}

void Settings::setCaptureDestination(CaptureDestination value)
{
    putCaptureDestination(value, Persist::write);
}

void Settings::setCaptureDelay(int value)
{
    // Any int is stored here, while the constructor and refreshFromDisk keep a stored delay only
    // when it is 0, 3 or 10.
    putCaptureDelay(value, Persist::write);
}

void Settings::setProtectSensitive(bool value)
{
    putBool(m_protectSensitive, value, settings_keys::protectSensitive, &Settings::protectSensitiveChanged,
            Persist::write);
}

void Settings::setAutomationRules(const QList<AutomationRule> &value)
{
    putAutomationRules(value, Persist::write);
}

void Settings::setProjects(const QStringList &value)
{
    putProjects(value, Persist::write);
}

void Settings::setSyncRoot(const QString &value)
{
    putSyncRoot(value, Persist::write);
}

QStringList Settings::changeList(const char *name, const ListChange &change)
{
    // The lambda copies `change` into its capture. It turns a current value that is not a text
    // list into an empty list before calling `change`. The value update returns is read back as a
    // list, empty if it is not one.
    return defaults_value::asTextList(m_suite.update(key(name), [change](const QVariant &current) {
               return QVariant(change(defaults_value::asTextList(current).value_or(QStringList())));
           })).value_or(QStringList());
}

void Settings::changeSavedSearches(const ListChange &change)
{
    // The stored QVariant is never used, because notifyOnly skips the write that update has
    // already made.
    assign(m_savedSearches, changeList(settings_keys::savedSearches, change), settings_keys::savedSearches, QVariant(),
           &Settings::savedSearchesChanged, Persist::notifyOnly);
}

void Settings::changeProjects(const ListChange &change)
{
    putProjects(changeList(settings_keys::projects, change), Persist::notifyOnly);
}

Settings::RefreshResult Settings::refreshFromDisk()
{
    constexpr Persist fromSuite = Persist::notifyOnly;
    m_suite.synchronize();
    RefreshResult result;

    const QStringList sources = readSources(m_suite);
    const QString libraryRoot = readLibraryRoot(m_suite);
    // Computed before putSources and putLibraryRoot run. Once those have replaced the fields, the
    // comparisons would find them equal and report no change.
    result.watch = sources != m_sources || libraryRoot != m_libraryRoot;
    if (sources != m_sources)
        putSources(sources, fromSuite);
    if (libraryRoot != m_libraryRoot)
        putLibraryRoot(libraryRoot, fromSuite);

    const bool captureHotkey = readBool(m_suite, settings_keys::captureHotkey, false);
    const bool quickFindHotkey = readBool(m_suite, settings_keys::quickFindHotkey, false);
    // Computed before either putBool call for the same reason: each call overwrites the field it
    // is compared with.
    result.hotkeys = captureHotkey != m_captureHotkey || quickFindHotkey != m_quickFindHotkey;
    if (captureHotkey != m_captureHotkey)
        putBool(m_captureHotkey, captureHotkey, settings_keys::captureHotkey, &Settings::captureHotkeyChanged,
                fromSuite);
    if (quickFindHotkey != m_quickFindHotkey)
        putBool(m_quickFindHotkey, quickFindHotkey, settings_keys::quickFindHotkey, &Settings::quickFindHotkeyChanged,
                fromSuite);

    struct BoolField {
        bool *field;
        const char *name;
        bool fallback;
        void (Settings::*changed)();
    };
    // Compares before assigning, so keys that did not change emit nothing, unlike the setters.
    const auto refreshBool = [&](const BoolField &f) {
        const bool stored = readBool(m_suite, f.name, f.fallback);
        if (stored != *f.field)
            putBool(*f.field, stored, f.name, f.changed, fromSuite);
    };
    refreshBool({&m_showMenuBar, settings_keys::showMenuBar, true, &Settings::showMenuBarChanged});
    refreshBool({&m_autoFile, settings_keys::autoFile, false, &Settings::autoFileChanged});
    refreshBool({&m_runOCR, settings_keys::runOCR, true, &Settings::runOCRChanged});
    refreshBool({&m_renameOnFile, settings_keys::renameOnFile, true, &Settings::renameOnFileChanged});
    refreshBool({&m_protectSensitive, settings_keys::protectSensitive, true, &Settings::protectSensitiveChanged});

    if (const GallerySort sort = readGallerySort(m_suite); sort != m_gallerySort)
        putGallerySort(sort, fromSuite);
    if (const GalleryLayout layout = readGalleryLayout(m_suite); layout != m_galleryLayout)
        putGalleryLayout(layout, fromSuite);
    refreshBool({&m_groupByDay, settings_keys::groupByDay, true, &Settings::groupByDayChanged});
    if (const QList<AutomationRule> rules = readAutomationRules(m_suite); rules != m_automationRules)
        putAutomationRules(rules, fromSuite);
    if (const QStringList projects = readTextList(m_suite, settings_keys::projects, {}); projects != m_projects)
        putProjects(projects, fromSuite);
    if (const QString syncRoot = readText(m_suite, settings_keys::syncRoot); syncRoot != m_syncRoot)
        putSyncRoot(syncRoot, fromSuite);

    if (const CaptureDestination destination = readCaptureDestination(m_suite); destination != m_captureDestination)
        putCaptureDestination(destination, fromSuite);
    // A stored delay other than 0, 3 or 10 leaves the current field as it is, whereas the
    // constructor replaces such a value with 0.
    if (const qint64 delay = readCaptureDelay(m_suite); isAcceptedCaptureDelay(delay) && delay != m_captureDelay)
        putCaptureDelay(int(delay), fromSuite);

    return result;
}

QString Settings::defaultLibraryRoot()
{
    return QDir::homePath() + QStringLiteral("/Pictures/Lumbrix");
}

QString Settings::systemScreenshotFolder()
{
    // writableLocation can return an empty string. The Screenshots test is then skipped and the
    // desktop is used.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        const QString screenshots = pictures + QStringLiteral("/Screenshots");
        if (QFileInfo(screenshots).isDir())
            return screenshots;
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // When the desktop location is also unknown, the home folder's Desktop path is built by hand.
    return desktop.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : desktop;
}

QString Settings::libraryLocation(const QDateTime &date, const QString &name) const
{
    // QDate is proleptic Gregorian whatever the user's locale, and the folder
    // names are built from numbers so that they never carry local digits.
    const QDate day = date.toLocalTime().date();
    // Zero-padded to four digits, so a year of 987 gives "0987". The month is padded to two digits
    // after the year and a dash, so month 3 gives "0987-03".
    const QString year = QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1-%2").arg(year).arg(day.month(), 2, 10, QLatin1Char('0'));
    // cleanPath collapses the doubled separator that appears when libraryRoot already ends in a
    // slash.
    return QDir::cleanPath(m_libraryRoot + QLatin1Char('/') + year + QLatin1Char('/') + month + QLatin1Char('/') + name);
}
