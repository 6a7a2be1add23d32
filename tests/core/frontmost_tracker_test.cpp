/*
 * Tests FrontmostTracker, which keeps a timed log of the applications whose windows came to the
 * front and answers, for a capture time, which application that capture is credited to. FakeSource
 * stands in for the window system. The fixture's start() gives it to the tracker along with a
 * clock that reads the fixture's `now`. A test then moves `now` and calls activate(), so each
 * activation is logged at that time. SetUp limits the desktop-entry search to a temporary home
 * holding two entries, so names and identifiers come only from files the tests write. Queries are
 * made after setting `now`, because the age of a capture or an entry depends on the clock at the
 * moment of the call.
 */
#include "core/frontmost_tracker.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/app_identity.h"
#include "core/shot_file.h"
#include "support/temp_home.h"

namespace {

// Holds one active window and the one handler the tracker registers. activeWindow() answers the
// tracker's question at construction, and activate() plays a later change of focus.
class FakeSource final : public ActiveWindowSource {
public:
    explicit FakeSource(std::optional<ActiveWindow> initial) : m_active(std::move(initial)) {}

    std::optional<ActiveWindow> activeWindow() override { return m_active; }
    void setActivationHandler(Handler handler) override { m_handler = std::move(handler); }

    // Stores the new window before calling the handler, so a handler that reads activeWindow()
    // sees the new one. With no handler registered, the change is only stored.
    void activate(std::optional<ActiveWindow> window)
    {
        m_active = std::move(window);
        if (m_handler)
            m_handler(m_active);
    }

private:
    std::optional<ActiveWindow> m_active;
    Handler m_handler;
};

// Fixture windows, each with its own pid. kNoEntry matches no desktop entry written in SetUp, and
// kNameless has both strings empty.
const ActiveWindow kSafari{4242, QStringLiteral("safari"), QStringLiteral("Safari")};
const ActiveWindow kEditor{4343, QStringLiteral("editor"), QStringLiteral("org.example.Editor")};
const ActiveWindow kNoEntry{4444, QStringLiteral("xterm"), QStringLiteral("XTerm")};
const ActiveWindow kNameless{4545, QString(), QString()};

// A window owned by the test process itself, identified by its pid; the rows below expect it to
// act as this application coming forward.
ActiveWindow ours()
{
    return ActiveWindow{QCoreApplication::applicationPid(), QStringLiteral("lumbrix"), QStringLiteral("Lumbrix")};
}

// The attribution expected when no application is credited: both fields are empty.
const AppAttribution kNone{QStringLiteral(""), QStringLiteral("")};
// Expected attributions pair a desktop entry's Name with its file name minus the .desktop suffix,
// as written in SetUp.
const AppAttribution kSafariApp{QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")};
const AppAttribution kEditorApp{QStringLiteral("Editor"), QStringLiteral("org.example.Editor")};

class FrontmostTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves XDG_DATA_DIRS and points it at a folder inside the temporary home, so desktop
        // entries installed on the host can't change what a window resolves to. TearDown puts the
        // saved value back.
        m_oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", home.path("system").toUtf8());
        const QString apps = home.dataHome() + "/applications/";
        ASSERT_TRUE(testing_support::writeFile(apps + "com.apple.Safari.desktop",
                                               "[Desktop Entry]\nType=Application\nName=Safari\n"
                                               "StartupWMClass=Safari\nIcon=safari\n"));
        // Name[de] is written as well, but the tests expect the plain Name in the attribution.
        ASSERT_TRUE(testing_support::writeFile(apps + "org.example.Editor.desktop",
                                               "[Desktop Entry]\nType=Application\nName=Editor\n"
                                               "Name[de]=Bearbeiter\n"));
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_oldDataDirs); }

    // Each call makes a new FakeSource and leaves `fake` pointing at it while the returned tracker
    // owns it. `fake` is therefore usable only while that tracker lives, and the next call
    // replaces it. The lambda reads `now` on every call rather than copying its value once.
    std::unique_ptr<FrontmostTracker> start(std::optional<ActiveWindow> initial)
    {
        auto source = std::make_unique<FakeSource>(std::move(initial));
        fake = source.get();
        return std::make_unique<FrontmostTracker>(std::move(source), [this] { return now; });
    }

    testing_support::TempHome home;
    QByteArray m_oldDataDirs;
    FakeSource *fake = nullptr;
    // The clock value at construction. Rows and steps move it to stamp activations and queries.
    TimeStamp now = 1000;
};

} // namespace

TEST_F(FrontmostTrackerTest, AttributesCapturesByTheLogAndItsWindow)
{
    struct Step {
        TimeStamp at;
        std::optional<ActiveWindow> window;
    };
    // `now` is the clock when app() is asked, and `capture` is the time asked about.
    struct Row {
        const char *what;
        std::optional<ActiveWindow> initial; // in front at construction, time 1000
        std::vector<Step> steps;
        TimeStamp now, capture;
        AppAttribution expected;
    };
    // Bounds traced from the rows: a capture 119 s old is still credited and one 130 s old is not.
    // A capture 4.5 s ahead of the clock is credited and one 6 s ahead is not. An activation 0.3 s
    // after the capture still wins, while one 0.6 s after does not. In the 180 s row, the append
    // at 1181 drops the entry from 1000 (181 s old), leaving nothing at or before 1100.
    const Row rows[] = {
        {"frontmost at construction, capture 10 s later", kSafari, {}, 1010, 1010, kSafariApp},
        {"this application brought forward just before the capture is a barrier",
         std::nullopt,
         {{1000, kSafari}, {1003, ours()}},
         1004,
         1004,
         kNone},
        {"activated 0.3 s after the capture still counts",
         kSafari,
         {{1010.3, kEditor}},
         1011,
         1010,
         kEditorApp},
        {"activated 0.6 s after the capture does not", kSafari, {{1010.6, kEditor}}, 1011, 1010, kSafariApp},
        {"capture 130 s ago", kSafari, {}, 1130, 1000, kNone},
        {"capture 119 s ago", kSafari, {}, 1120, 1001, kSafariApp},
        {"capture 6 s ahead", kSafari, {}, 1010, 1016, kNone},
        {"capture 4.5 s ahead", kSafari, {}, 1010, 1014.5, kSafariApp},
        {"capture before the first entry", kSafari, {}, 1010, 998, kNone},
        {"an entry older than 180 s is dropped at the next append",
         kSafari,
         {{1181, kEditor}},
         1182,
         1100,
         kNone},
        {"nothing active at construction", std::nullopt, {}, 1010, 1010, kNone},
        {"a program without desktop entry is named by its window class",
         kNoEntry,
         {},
         1010,
         1010,
         {QStringLiteral("XTerm"), QStringLiteral("")}},
        {"a window that names nothing is no activation", kSafari, {{1005, kNameless}}, 1010, 1010, kSafariApp},
        // Run from the build folder, without desktop entries: the other
        // process's windows are this application's too.
        {"the main window of this program in the other process",
         kSafari,
         {{1005, ActiveWindow{4646, QStringLiteral("lumbrix"), QStringLiteral("lumbrix")}}},
         1010,
         1010,
         kNone},
        {"a window of the companion in the other process",
         kSafari,
         {{1005, ActiveWindow{4747, QStringLiteral("lumbrix-menubar"), QStringLiteral("lumbrix-menubar")}}},
         1010,
         1010,
         kNone},
        {"the desktop in front records nothing", kSafari, {{1005, std::nullopt}}, 1010, 1010, kSafariApp},
    };
    // Each row gets a fresh tracker at 1000. Each step sets `now` before activate(), so its entry
    // carries the step's time, and the row's `now` is set only for the query.
    for (const Row &row : rows) {
        now = 1000;
        auto tracker = start(row.initial);
        for (const Step &step : row.steps) {
            now = step.at;
            fake->activate(step.window);
        }
        now = row.now;
        EXPECT_EQ(tracker->app(row.capture), row.expected) << row.what;
    }
}

// The main window and the companion are one application in two processes:
// in either process, a window of either role in front is this application
// in front, and a shot taken then was started from it, not seen in it.
TEST_F(FrontmostTrackerTest, EitherRoleOfThisProgramInFrontIsABarrierInBothProcesses)
{
    // fallbackIdentifier() serves as this application's identifier, and the companion's entry
    // appends .menubar to it.
    const QString base = app_identity::fallbackIdentifier();
    const QString apps = home.dataHome() + "/applications/";
    ASSERT_TRUE(testing_support::writeFile(apps + base + ".desktop",
                                           "[Desktop Entry]\nType=Application\nName=Lumbrix\nStartupWMClass=lumbrix\n"));
    // This entry has no StartupWMClass, yet the rows below still expect the companion's windows to
    // count as this application.
    ASSERT_TRUE(testing_support::writeFile(apps + base + ".menubar.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Lumbrix Tray\nNoDisplay=true\n"));
    // Another program whose identifier only begins like this one's.
    ASSERT_TRUE(testing_support::writeFile(apps + base + "er.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Lumbrixer\nStartupWMClass=Lumbrixer\n"));
    const ActiveWindow mainWindow{4646, QStringLiteral("lumbrix"), QStringLiteral("lumbrix")};
    const ActiveWindow companionWindow{4747, QStringLiteral("lumbrix-menubar"), QStringLiteral("lumbrix-menubar")};
    const ActiveWindow lookAlike{4848, QStringLiteral("lumbrixer"), QStringLiteral("Lumbrixer")};

    struct Row {
        const char *what;
        std::optional<QString> running; // this process's identifier
        ActiveWindow window;             // brought to the front at 1005
        AppAttribution expected;         // for a capture at 1008
    };
    // Every row but the last expects kNone at 1008, because the window brought forward at 1005 is
    // this application whichever identifier this process runs under. The look-alike row credits
    // its own entry, so sharing the identifier's prefix is not enough.
    const Row rows[] = {
        {"the main window, seen from the companion", base + ".menubar", mainWindow, kNone},
        {"the companion's window, seen from the companion", base + ".menubar", companionWindow, kNone},
        {"the companion's window, seen from the main window", base, companionWindow, kNone},
        {"the main window, seen from the main window", base, mainWindow, kNone},
        {"a window of this very process", base + ".menubar", ours(), kNone},
        {"a look-alike identifier is another application", base + ".menubar", lookAlike,
         {QStringLiteral("Lumbrixer"), base + "er"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Sets the identifier this process runs under for this row; the object ends with the loop
        // body.
        app_identity::ScopedRunningIdentifier running(row.running);
        now = 1000;
        auto tracker = start(kSafari);
        now = 1005;
        fake->activate(row.window);
        now = 1010;
        EXPECT_EQ(tracker->app(1008), row.expected);
        // A shot from before this application came forward still has Safari.
        EXPECT_EQ(tracker->app(1003), kSafariApp);
    }
}

TEST_F(FrontmostTrackerTest, KeepsThreeMinutesAndOneEntryPerActivation)
{
    auto tracker = start(kSafari);
    now = 1010;
    fake->activate(kSafari); // another window of the application in front
    // Activating the application already in front adds no entry, so only the entry made at
    // construction is there.
    EXPECT_EQ(tracker->log().size(), 1);

    now = 1020;
    fake->activate(ours());
    now = 1030;
    fake->activate(kEditor);
    ASSERT_EQ(tracker->log().size(), 3);
    // The entry for this process's window has an empty name and this application's identifier.
    EXPECT_EQ(tracker->log().at(1), (FrontmostTracker::Entry{1020, QStringLiteral(""), app_identity::fallbackIdentifier()}));
    EXPECT_EQ(tracker->log().at(2), (FrontmostTracker::Entry{1030, QStringLiteral("Editor"), QStringLiteral("org.example.Editor")}));

    // 180 s exactly is kept; older goes at the next append only.
    now = 1180;
    fake->activate(kSafari);
    // At 1180 the construction entry is exactly 180 s old and is kept, so there are 4 entries.
    EXPECT_EQ(tracker->log().size(), 4);
    now = 1500;
    // Moving the clock alone prunes nothing: the entry from 1000, now 500 s old, stays until
    // something is appended.
    EXPECT_EQ(tracker->log().size(), 4);
    fake->activate(kEditor);
    // The append at 1500 drops all four earlier entries, the newest of which (1180) is 320 s old,
    // and leaves only the new one.
    ASSERT_EQ(tracker->log().size(), 1);
    EXPECT_EQ(tracker->log().front().date, 1500);
}

TEST_F(FrontmostTrackerTest, AShotCopiedInWithAnOldDateCreditsNoApplication)
{
    // The editor is in front while an old shot is copied into a watched folder:
    // the shot's date is its capture's, long before anything the log knows.
    now = nowTimeStamp();
    const auto tracker = start(kEditor);
    ASSERT_EQ(tracker->app(now), kEditorApp);
    ASSERT_TRUE(testing_support::writeFile(home.path("copied.png"), "x"));
    // 3 × 86400 = 259200 s, three days back. Both the access and the modification time are set to
    // it.
    const time_t taken = time_t(now - 3 * 86400);
    const struct timespec times[2] = {{taken, 0}, {taken, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(home.path("copied.png")).constData(), times, 0), 0);
    const TimeStamp date = shot_file::created(home.path("copied.png"));
    // created() is allowed 2 s of slack around the time that was set.
    EXPECT_NEAR(date, now - 3 * 86400, 2);
    // The date lies three days before the first log entry, so no application is credited even
    // though the editor is in front now.
    EXPECT_EQ(tracker->app(date), kNone);
}

TEST_F(FrontmostTrackerTest, RecordsNothingWithoutASource)
{
    // A null source is accepted; nothing is logged and the query gives kNone.
    FrontmostTracker tracker(nullptr, [this] { return now; });
    EXPECT_TRUE(tracker.log().isEmpty());
    EXPECT_EQ(tracker.app(now), kNone);
}
