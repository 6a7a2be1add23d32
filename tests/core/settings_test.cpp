/*
 * Exercises Settings, which reads and writes its values through a DefaultsSuite backed by a JSON
 * file in a temporary home. Each test builds a Settings over the fixture's suite, then checks what
 * it reads, what it writes back to the file, which change signals fire, and what refreshFromDisk
 * picks up after another handle on the same file has written. Table tests store a raw value under
 * one key and read it back through the Qt property of the same name. Each row shows how a stored
 * form that is wrong in type, range or spelling falls back.
 */
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "core/defaults_suite.h"
#include "support/temp_home.h"

namespace {

// Fixture owning a temporary home with a suite file inside it; tests compare the in-memory
// Settings against fresh DefaultsSuite handles opened on the same path.
class SettingsTest : public ::testing::Test {
protected:
    QString suitePath() const { return home.path("config/lumbrix/suite.json"); }

    // A second handle on the same file, standing in for the other process.
    DefaultsSuite &other()
    {
        // Created on first use only, so tests that never need a second writer never open one.
        if (!otherSuite)
            otherSuite = std::make_unique<DefaultsSuite>(suitePath());
        return *otherSuite;
    }

    // Declared before suite because members initialise in declaration order and suitePath() reads
    // home.
    testing_support::TempHome home;
    DefaultsSuite suite{suitePath()};
    std::unique_ptr<DefaultsSuite> otherSuite;
};

// Returns 0 when stat fails.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Reading defaults from an empty suite does not store them: the last check opens a new handle and
// finds no syncRoot key.
TEST_F(SettingsTest, FreshSuiteGivesEveryDefault)
{
    Settings settings(suite);
    EXPECT_EQ(settings.libraryRoot(), QDir::homePath() + "/Pictures/Lumbrix");
    // With nothing stored, sources is a one-element list holding the system screenshot folder.
    EXPECT_EQ(settings.sources(), QStringList{Settings::systemScreenshotFolder()});
    EXPECT_FALSE(settings.autoFile());
    EXPECT_TRUE(settings.runOCR());
    EXPECT_TRUE(settings.renameOnFile());
    EXPECT_FALSE(settings.captureHotkey());
    EXPECT_TRUE(settings.showMenuBar());
    EXPECT_TRUE(settings.savedSearches().isEmpty());
    EXPECT_FALSE(settings.quickFindHotkey());
    EXPECT_EQ(settings.heicQuality(), 0.9);
    EXPECT_EQ(settings.thumbSize(), 190);
    EXPECT_EQ(settings.galleryLayout(), GalleryLayout::grid);
    EXPECT_EQ(settings.gallerySort(), GallerySort::newest);
    EXPECT_TRUE(settings.groupByDay());
    EXPECT_EQ(settings.inspectorWidth(), 300);
    EXPECT_EQ(settings.captureDestination(), CaptureDestination::inbox);
    EXPECT_EQ(settings.captureDelay(), 0);
    EXPECT_TRUE(settings.protectSensitive());
    EXPECT_TRUE(settings.automationRules().isEmpty());
    EXPECT_TRUE(settings.projects().isEmpty());
    EXPECT_TRUE(settings.syncRoot().isEmpty());
    EXPECT_FALSE(DefaultsSuite(suitePath()).contains("syncRoot"));
}

TEST_F(SettingsTest, ReadingRules)
{
    // Each row names the key written raw, the property read back by name through Qt's property
    // system, and the value that read must give.
    struct Row {
        const char *key;
        QVariant stored;
        const char *property;
        QVariant expected;
    };
    const QVariant grid = QVariant::fromValue(GalleryLayout::grid);
    const QVariant gallery = QVariant::fromValue(GalleryLayout::gallery);
    // The rows show clamping for inspectorWidth (100 rises to 240, 900.5 falls to 460) and exact,
    // case-sensitive matching for enum strings ("Gallery" falls back to grid, "Library" is the
    // accepted capitalised spelling). They also show whole-list rejection for sources when any
    // element is not a string, and type checks that refuse convertible forms such as the string
    // "true" or "3" while taking integers 1 and 2 as true. A captureDelay of 5 is refused and 10
    // accepted.
    const Row rows[] = {
        {"inspectorWidth", 100, "inspectorWidth", 240.0},
        {"inspectorWidth", 900.5, "inspectorWidth", 460.0},
        {"inspectorWidth", 333, "inspectorWidth", 333.0},
        {"thumbSize", "large", "thumbSize", 190.0},
        {"thumbSize", 250, "thumbSize", 250.0},
        {"heicQuality", true, "heicQuality", 0.9},
        {"captureDelay", 5, "captureDelay", 0},
        {"captureDelay", 10, "captureDelay", 10},
        {"captureDelay", "3", "captureDelay", 0},
        {"sources", QVariantList{}, "sources", QStringList{}},
        {"sources", QVariantList{"/a", 3}, "sources", QStringList{Settings::systemScreenshotFolder()}},
        {"sources", "/a", "sources", QStringList{Settings::systemScreenshotFolder()}},
        {"sources", QStringList{"/a", "/b"}, "sources", QStringList{"/a", "/b"}},
        {"galleryLayout", "Gallery", "galleryLayout", grid},
        {"galleryLayout", "gallery", "galleryLayout", gallery},
        {"gallerySort", "size", "gallerySort", QVariant::fromValue(GallerySort::newest)},
        {"gallerySort", "name", "gallerySort", QVariant::fromValue(GallerySort::name)},
        {"captureDestination", "library", "captureDestination", QVariant::fromValue(CaptureDestination::inbox)},
        {"captureDestination", "Library", "captureDestination", QVariant::fromValue(CaptureDestination::library)},
        {"autoFile", "true", "autoFile", false},
        {"autoFile", 1, "autoFile", true},
        {"runOCR", 0, "runOCR", false},
        {"runOCR", 2, "runOCR", true},
        {"showMenuBar", false, "showMenuBar", false},
        {"libraryRoot", "/lib", "libraryRoot", "/lib"},
        {"libraryRoot", "", "libraryRoot", QDir::homePath() + "/Pictures/Lumbrix"},
        {"syncRoot", "/vault", "syncRoot", "/vault"},
        {"syncRoot", 7, "syncRoot", ""},
        {"projects", QVariantList{"Alpha"}, "projects", QStringList{"Alpha"}},
        {"automationRules", "[]", "automationRules", QVariant::fromValue(QList<AutomationRule>())},
    };
    for (const Row &row : rows) {
        // Each row gets its own home and suite, so a value written by one row cannot leak into the
        // next.
        testing_support::TempHome rowHome;
        DefaultsSuite rowSuite(rowHome.path("config/suite.json"));
        rowSuite.setValue(QLatin1String(row.key), row.stored);
        Settings settings(rowSuite);
        const QVariant read = settings.property(row.property);
        EXPECT_EQ(read, row.expected) << row.key << " stored as " << qPrintable(row.stored.toString());
    }
}

TEST_F(SettingsTest, AutomationRulesAreStoredAsJsonData)
{
    AutomationRule rule;
    rule.name = "Receipts";
    rule.containsText = "total";
    rule.tag = "receipt";
    {
        Settings settings(suite);
        settings.setAutomationRules({rule});
        const QVariant stored = DefaultsSuite(suitePath()).value("automationRules");
        // The rules are kept as a QByteArray of JSON rather than a variant list;
        // automation_rules::decode turns the bytes back into the same list.
        ASSERT_EQ(stored.typeId(), QMetaType::QByteArray);
        EXPECT_EQ(automation_rules::decode(stored.toByteArray()), QList<AutomationRule>{rule});
    }
    EXPECT_EQ(Settings(suite).automationRules(), QList<AutomationRule>{rule});

    // One bad element makes the whole stored list read as no rules; the data stays.
    const QByteArray bad = R"([{"id":"00000000-0000-0000-0000-000000000001"}])";
    suite.setValue("automationRules", bad);
    EXPECT_TRUE(Settings(suite).automationRules().isEmpty());
    EXPECT_EQ(DefaultsSuite(suitePath()).value("automationRules").toByteArray(), bad);
}

// Assigning writes and notifies even when the value equals what this Settings last read: projects
// was empty here, yet setProjects({}) overwrites the list another handle stored and fires
// projectsChanged.
TEST_F(SettingsTest, EveryAssignmentNotifiesAndWritesAlsoWhenUnchanged)
{
    Settings settings(suite);
    int notified = 0;
    QObject::connect(&settings, &Settings::projectsChanged, [&] { ++notified; });
    QObject::connect(&settings, &Settings::captureDestinationChanged, [&] { ++notified; });
    QObject::connect(&settings, &Settings::syncRootChanged, [&] { ++notified; });

    other().setValue("projects", QStringList{"Changed elsewhere"});
    settings.setProjects({});
    EXPECT_EQ(DefaultsSuite(suitePath()).value("projects").toList(), QVariantList{});
    settings.setCaptureDestination(CaptureDestination::library);
    // The destination is written in its capitalised form.
    EXPECT_EQ(DefaultsSuite(suitePath()).value("captureDestination"), QVariant("Library"));
    settings.setSyncRoot("/vault");
    EXPECT_EQ(DefaultsSuite(suitePath()).value("syncRoot"), QVariant("/vault"));
    // Assigning an empty sync root removes the key instead of storing an empty string.
    settings.setSyncRoot({});
    EXPECT_FALSE(DefaultsSuite(suitePath()).contains("syncRoot"));
    // Four signals: one for projects, one for the destination and two for the two syncRoot
    // assignments.
    EXPECT_EQ(notified, 4);
}

// Pins the stored type of each kind of value as another handle reading the file sees it.
TEST_F(SettingsTest, WrittenFormsOfEveryKind)
{
    Settings settings(suite);
    settings.setLibraryRoot("/lib");
    settings.setSources({"/a"});
    settings.setAutoFile(true);
    settings.setHeicQuality(0.75);
    settings.setThumbSize(200);
    settings.setGalleryLayout(GalleryLayout::gallery);
    settings.setGallerySort(GallerySort::oldest);
    settings.setCaptureDelay(3);
    DefaultsSuite fresh(suitePath());
    EXPECT_EQ(fresh.value("libraryRoot"), QVariant("/lib"));
    EXPECT_EQ(fresh.value("sources").toList(), QVariantList{"/a"});
    EXPECT_EQ(fresh.value("autoFile"), QVariant(true));
    EXPECT_EQ(fresh.value("heicQuality"), QVariant(0.75));
    // thumbSize is stored as a double although it was set from an int, while captureDelay below is
    // stored as a 64-bit integer.
    EXPECT_EQ(fresh.value("thumbSize"), QVariant(200.0));
    EXPECT_EQ(fresh.value("galleryLayout"), QVariant("gallery"));
    EXPECT_EQ(fresh.value("gallerySort"), QVariant("oldest"));
    EXPECT_EQ(fresh.value("captureDelay"), QVariant(qint64(3)));
}

// refreshFromDisk returns a two-flag RefreshResult; the second flag is set here because a hotkey
// changed, and a second refresh with nothing new returns both false.
TEST_F(SettingsTest, RefreshReportsHotkeysThenNothing)
{
    Settings settings(suite);
    int notified = 0;
    QObject::connect(&settings, &Settings::captureHotkeyChanged, [&] { ++notified; });
    other().setValue("captureHotkey", true);
    EXPECT_EQ(settings.refreshFromDisk(), (Settings::RefreshResult{false, true}));
    EXPECT_TRUE(settings.captureHotkey());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(settings.refreshFromDisk(), (Settings::RefreshResult{false, false}));
    EXPECT_EQ(notified, 1) << "a refresh that finds nothing new notifies nobody";
}

TEST_F(SettingsTest, RefreshTable)
{
    struct Row {
        const char *key;
        QVariant stored;
        Settings::RefreshResult result;
        const char *property;
        QVariant expected;
    };
    // The rows show which keys are re-read: sources and libraryRoot set the first flag,
    // quickFindHotkey the second, and the others change silently. captureDelay 10 is taken up,
    // while 5 is refused and the 3 set before the refresh stays.
    const Row rows[] = {
        {"projects", QStringList{"P"}, {false, false}, "projects", QStringList{"P"}},
        {"sources", QStringList{"/x"}, {true, false}, "sources", QStringList{"/x"}},
        {"libraryRoot", "/elsewhere", {true, false}, "libraryRoot", "/elsewhere"},
        {"quickFindHotkey", true, {false, true}, "quickFindHotkey", true},
        {"showMenuBar", false, {false, false}, "showMenuBar", false},
        {"gallerySort", "oldest", {false, false}, "gallerySort", QVariant::fromValue(GallerySort::oldest)},
        {"captureDestination", "Library", {false, false}, "captureDestination",
         QVariant::fromValue(CaptureDestination::library)},
        {"captureDelay", 10, {false, false}, "captureDelay", 10},
        {"captureDelay", 5, {false, false}, "captureDelay", 3},
        {"syncRoot", "/vault", {false, false}, "syncRoot", "/vault"},
        // Not re-read: they change only in the process that sets them.
        {"thumbSize", 250, {false, false}, "thumbSize", 190.0},
        {"savedSearches", QStringList{"q"}, {false, false}, "savedSearches", QStringList{}},
        {"inspectorWidth", 400, {false, false}, "inspectorWidth", 300.0},
        {"heicQuality", 0.5, {false, false}, "heicQuality", 0.9},
    };
    for (const Row &row : rows) {
        testing_support::TempHome rowHome;
        const QString path = rowHome.path("config/suite.json");
        DefaultsSuite mine(path);
        Settings settings(mine);
        // Setting a valid non-default delay first lets the captureDelay rows tell a refused value,
        // which keeps 3, from a reset to the default 0.
        settings.setCaptureDelay(3);
        // A separate handle writes the row's value, so neither mine nor settings has seen it
        // before the refresh.
        DefaultsSuite(path).setValue(QLatin1String(row.key), row.stored);
        EXPECT_EQ(settings.refreshFromDisk(), row.result) << row.key;
        EXPECT_EQ(settings.property(row.property), row.expected) << row.key;
    }
}

TEST_F(SettingsTest, RefreshNotifiesButWritesNothingBack)
{
    Settings settings(suite);
    int notified = 0;
    QObject::connect(&settings, &Settings::projectsChanged, [&] { ++notified; });
    QObject::connect(&settings, &Settings::sourcesChanged, [&] { ++notified; });
    other().setValue("projects", QStringList{"From the companion"});
    other().setValue("sources", QStringList{"/new"});
    // Comparing inodes before and after detects the suite file being replaced by a new one during
    // the refresh.
    const ino_t before = inodeOf(suitePath());
    settings.refreshFromDisk();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(inodeOf(suitePath()), before) << "the suite file was rewritten by a refresh";
    EXPECT_EQ(settings.projects(), QStringList{"From the companion"});
}

// Only the ...ForEncoding and ...ForLayout accessors clamp: quality to 0..1 and thumbnail size to
// 120..320, with NaN and infinity falling back to 0.9 and 190. The same Settings takes every row,
// so each assignment overwrites the previous one.
TEST_F(SettingsTest, ClampedWhereUsed)
{
    struct Row {
        double stored;
        double quality;
        double thumb;
    };
    const Row rows[] = {
        {0.5, 0.5, 120},
        {-3, 0, 120},
        {7, 1, 120},
        {400, 1, 320},
        {250, 1, 250},
        {std::numeric_limits<double>::quiet_NaN(), 0.9, 190},
        {std::numeric_limits<double>::infinity(), 0.9, 190},
    };
    Settings settings(suite);
    for (const Row &row : rows) {
        settings.setHeicQuality(row.stored);
        settings.setThumbSize(row.stored);
        EXPECT_EQ(settings.heicQualityForEncoding(), row.quality) << row.stored;
        EXPECT_EQ(settings.thumbSizeForLayout(), row.thumb) << row.stored;
    }
}

// The folder is Pictures/Screenshots under home when that directory exists and Desktop under home
// otherwise. Pictures is created first so rmdir removes only Screenshots, and the last rmdir takes
// Screenshots away again.
TEST_F(SettingsTest, SystemScreenshotFolder)
{
    const QString home = QDir::homePath();
    QDir(home).mkpath("Pictures");
    QDir(home).rmdir("Pictures/Screenshots");
    EXPECT_EQ(Settings::systemScreenshotFolder(), home + "/Desktop");
    ASSERT_TRUE(QDir(home).mkpath("Pictures/Screenshots"));
    EXPECT_EQ(Settings::systemScreenshotFolder(), home + "/Pictures/Screenshots");
    QDir(home).rmdir("Pictures/Screenshots");
}

TEST_F(SettingsTest, LibraryLocationUsesLocalYearAndMonth)
{
    // TZ is set and tzset called so local-time conversion uses New York; the old TZ is put back at
    // the end.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    Settings settings(suite);
    // The trailing slash is not doubled in the built paths.
    settings.setLibraryRoot("/lib/");
    // 04:30 UTC on 1 January is still 23:30 on 31 December in New York.
    const QDateTime lateNewYearsEve(QDate(2025, 1, 1), QTime(4, 30), Qt::UTC);
    // The path is root/year/year-month/name, with year and month taken in local time.
    EXPECT_EQ(settings.libraryLocation(lateNewYearsEve, "Report.png"), "/lib/2024/2024-12/Report.png");
    const QDateTime march(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(settings.libraryLocation(march, "Report.png"), "/lib/2025/2025-03/Report.png");
    qputenv("TZ", oldTz);
    tzset();
}
