// Edit on the companion's shelf: the companion has no editor, so its request
// goes over the activation socket to the main process, which opens its editor
// on the shot, or is started first and asked once it listens.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include "app/activation_channel.h"
#include "app/menu_bar_companion.h"
#include "app/role.h"
#include "app/runtime_folder.h"
#include "app/shell.h"
#include "gallery/window_sheets.h"
#include "store/store_actions_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

// Reports a successful start without starting anything, for main processes that must never launch
// another.
class NothingLaunched : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

// Stands in for starting the main program: `started` runs a moment later, as
// a process that takes its time to come up.
class DelayedLauncher : public ProcessLauncher {
public:
    QStringList programs;
    std::function<void()> started;
    // Records each program so tests can count starts; the main program must be started with no
    // arguments.
    bool startDetached(const QString &program, const QStringList &arguments, QString *) override
    {
        programs << program;
        EXPECT_TRUE(arguments.isEmpty());
        QTimer::singleShot(600, [this] {
            if (started)
                started();
        });
        return true;
    }
};

} // namespace

// Runs the main store from ActionsTest beside a companion store with its own defaults suite and
// environment, both sharing the fixture's shelf and folder.
class CompanionEdit : public ActionsTest {
protected:
    // Read at construction, before SetUp changes it, so TearDown can restore it.
    QByteArray m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    DefaultsSuite companionSuite{suitePath};
    Environment companionEnv;

    void SetUp() override
    {
        // A socket of this test's own, whatever else runs beside it.
        QDir().mkpath(home.path("runtime"));
        qputenv("XDG_RUNTIME_DIR", home.path("runtime").toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    std::unique_ptr<Store> makeCompanionStore()
    {
        StoreDependencies deps = dependencies(&companionSuite, &companionEnv);
        // Marks the store as the companion's; sharing the fixture's shelf lets tests count
        // shelf->hidden across both stores.
        deps.isMenuBarHelper = true;
        deps.shelf = shelf;
        return std::make_unique<Store>(std::move(deps));
    }

    // A shot with a real picture, catalogued by the companion only: the main
    // process has not read it yet.
    Shot captured(Store &companion, const QString &name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
        // Inserted into the companion's database and reloaded there only.
        const qint64 id = insert(companion.database(), folder, {.name = name});
        companion.reload();
        return shotWithID(companion, id);
    }

    static QString socket()
    {
        QString error;
        const std::optional<QString> folder = runtime_folder::path(&error);
        EXPECT_TRUE(folder) << error.toStdString();
        // The empty fallback is reached only after the expectation above has already failed.
        return activation_channel::socketPath(folder.value_or(QString()));
    }

    static WindowSheets *sheetsOf(Shell &shell)
    {
        return shell.window() ? shell.window()->findChild<WindowSheets *>() : nullptr;
    }

    static bool editorOpenOn(Shell &shell, qint64 id)
    {
        WindowSheets *sheets = sheetsOf(shell);
        // True only when the main window exists, holds the sheets and edits exactly this shot id.
        return sheets && sheets->editing() && sheets->editing()->id == id;
    }
};

TEST_F(CompanionEdit, TheShelfsEditOpensTheMainWindowsEditorOnThatShot)
{
    auto main = makeActionStore();
    NothingLaunched noLauncher;
    Shell mainShell(Role::mainApplication, *main, &noLauncher);
    mainShell.start();
    // This favourites filter must come back as all, showing that the edit request clears it so the
    // shot can be shown.
    main->setFilter(Filter::favorites());

    auto companion = makeCompanionStore();
    DelayedLauncher launcher;
    Shell companionShell(Role::companion, *companion, &launcher);
    companionShell.start();
    const Shot shot = captured(*companion, "fresh.png");
    // The main store does not know the shot yet, so an editor opening on it shows the main process
    // read it in on request.
    ASSERT_FALSE(main->shotWithID(shot.id));

    companion->requestEdit(shot);
    // The shared shelf hides once on the request.
    EXPECT_EQ(shelf->hidden, 1);
    ASSERT_TRUE(waitFor([&] { return editorOpenOn(mainShell, shot.id); }));
    EXPECT_EQ(main->editRequestShotID, shot.id);
    EXPECT_EQ(main->selection(), QSet<qint64>{shot.id});
    EXPECT_EQ(main->filter(), Filter::all());
    EXPECT_TRUE(mainShell.window()->isVisible());
    // The main process already listens, so the companion starts no program.
    EXPECT_TRUE(launcher.programs.isEmpty());
    // The companion has no editor of its own to open.
    EXPECT_FALSE(companion->editRequestShotID);
}

TEST_F(CompanionEdit, WithNoMainWindowRunningOneIsStartedAndOpensTheEditorOnceUp)
{
    auto companion = makeCompanionStore();
    DelayedLauncher launcher;
    Shell companionShell(Role::companion, *companion, &launcher);
    companionShell.start();
    const Shot shot = captured(*companion, "fresh.png");

    std::unique_ptr<Store> main;
    std::unique_ptr<Shell> mainShell;
    NothingLaunched noLauncher;
    // Builds the main store and shell only when the delayed launcher fires, as a freshly started
    // process would.
    launcher.started = [&] {
        main = makeActionStore();
        mainShell = std::make_unique<Shell>(Role::mainApplication, *main, &noLauncher);
        mainShell->start();
    };
    // Clicked twice before the window is up: one main process is started.
    companion->requestEdit(shot);
    // Both requests wait on one start: the program list below has exactly one entry.
    companion->requestEdit(shot);
    ASSERT_TRUE(waitFor([&] { return mainShell && editorOpenOn(*mainShell, shot.id); }));
    EXPECT_EQ(launcher.programs,
              QStringList{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lumbrix"))});
    EXPECT_EQ(main->selection(), QSet<qint64>{shot.id});
}

TEST_F(CompanionEdit, AShotNoLongerCataloguedGetsNoEditorButAStatus)
{
    auto main = makeActionStore();
    NothingLaunched noLauncher;
    Shell mainShell(Role::mainApplication, *main, &noLauncher);
    mainShell.start();
    const Shot kept = add(*main, "kept.png", 1);
    const Shot gone = add(*main, "gone.png", 1);
    main->forget({gone});
    // Waits until the shot is gone from both the store and its database, so each case below meets
    // a truly absent shot.
    ASSERT_TRUE(waitFor([&] { return !main->shotWithID(gone.id) && !main->database().shot(gone.id); }));

    struct Case {
        const char *what;
        qint64 id;
        QString path;
    };
    // Each case sends an id and path that do not name one catalogued shot together: a forgotten
    // shot, an unused id (987654), and a live id with another shot's path.
    const Case cases[] = {
        {"forgotten", gone.id, gone.path},
        {"never catalogued", 987654, QDir(folder).filePath(QStringLiteral("other.png"))},
        // An id handed out again names another file.
        {"id of another file", kept.id, gone.path},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case so the wait below sees this case's status, not the previous
        // one's.
        main->setStatus(QString());
        bool answered = false;
        // A raw request straight to the socket with a 5000 ms limit, not going through the
        // companion.
        auto *request = new PendingRequest(socket(),
                                           activation_channel::editRequest(c.id, c.path), 5000);
        // ok means the main process answered the request, not that an editor opened.
        QObject::connect(request, &PendingRequest::finished, [&](bool ok) { answered = ok; });
        request->start();
        ASSERT_TRUE(waitFor([&] { return answered; }));
        ASSERT_TRUE(waitFor([&] { return !main->status().isEmpty(); }));
        EXPECT_EQ(main->status(), QStringLiteral("The screenshot to edit is no longer in the library"));
        // A short spin gives a late editor time to appear before the negative checks.
        testing_support::spin(50);
        EXPECT_FALSE(main->editRequestShotID);
        ASSERT_TRUE(sheetsOf(mainShell));
        EXPECT_FALSE(sheetsOf(mainShell)->editing());
        // The window is shown even for a refused request.
        EXPECT_TRUE(mainShell.window()->isVisible());
    }
    // The window still takes a good request afterwards.
    auto *request = new PendingRequest(socket(),
                                       activation_channel::editRequest(kept.id, kept.path), 5000);
    request->start();
    EXPECT_TRUE(waitFor([&] { return editorOpenOn(mainShell, kept.id); }));
}

TEST_F(CompanionEdit, TheMainWindowsOwnShelfStillOpensItsEditor)
{
    auto main = makeActionStore();
    NothingLaunched noLauncher;
    Shell mainShell(Role::mainApplication, *main, &noLauncher);
    mainShell.start();
    const Shot shot = add(*main, "own.png", 1);
    // The main store's own request opens its editor locally and still hides the shared shelf once.
    main->requestEdit(shot);
    EXPECT_EQ(shelf->hidden, 1);
    EXPECT_TRUE(waitFor([&] { return editorOpenOn(mainShell, shot.id); }));
}

TEST_F(CompanionEdit, AProtectedShotAsksForAccessOnceInTheMainWindowOnly)
{
    auto main = makeActionStore();
    auto companion = makeCompanionStore();
    // Protection is on in both stores, so the companion's not asking is not down to a setting.
    main->settings().setProtectSensitive(true);
    companion->settings().setProtectSensitive(true);
    // Inserted into the main database with OCR text and a "Password" sensitivity mark, which makes
    // the shot protected.
    const qint64 id = insert(main->database(), folder, {.name = "secret.png", .ocr = "hunter2", .sensitive = {"Password"}});
    main->reload();
    companion->reload();
    const Shot shot = shotWithID(*companion, id);
    ASSERT_TRUE(companion->isProtected(shot));

    // Collects each request the companion forwards instead of handling it.
    QList<std::pair<qint64, QString>> asked;
    QObject::connect(companion.get(), &Store::editRequestedElsewhere,
                     [&](qint64 shotID, const QString &path) { asked.append({shotID, path}); });
    companion->requestEdit(shot);
    settle();
    // Exactly one forward with the shot's id and path, and the companion asked its own
    // authenticator nothing.
    EXPECT_EQ(asked, (QList<std::pair<qint64, QString>>{{id, shot.path}}));
    EXPECT_EQ(companionEnv.authenticator->requests, 0);

    // Stands for the forwarded request arriving in the main process.
    main->requestEditByID(id, shot.path);
    settle();
    EXPECT_EQ(env.authenticator->requests, 1);
    // No edit request goes through until the access question is answered.
    EXPECT_FALSE(main->editRequestShotID);
    env.authenticator->answer(OwnerAuthenticator::Outcome::granted);
    settle();
    // Granting access lets the pending edit through.
    EXPECT_EQ(main->editRequestShotID, id);
}

TEST(ActivationRequest, LinesAreReadStrictly)
{
    using Kind = activation_channel::Request::Kind;
    // A path with a space, a percent sign, a non-ASCII letter and a newline must pass through
    // editRequest and parseRequest unchanged.
    const QString odd = QStringLiteral("/home/a b/100% über\nx.png");
    struct Case {
        QByteArray line;
        Kind kind;
        qint64 id;
        QString path;
    };
    // Only a complete line ending in a newline parses; every malformed line gives kind none, id 0
    // and an empty path: no newline, no path, an id that is negative, zero, signed, too large for
    // qint64 or not a number, an unencoded space, or an extra field.
    const Case cases[] = {
        {"activate\n", Kind::activate, 0, {}},
        {activation_channel::editRequest(42, odd), Kind::edit, 42, odd},
        {"activate", Kind::none, 0, {}},
        {"edit 42 %2Fa.png", Kind::none, 0, {}},
        {"edit 42\n", Kind::none, 0, {}},
        {"edit -42 %2Fa.png\n", Kind::none, 0, {}},
        {"edit 0 %2Fa.png\n", Kind::none, 0, {}},
        {"edit +42 %2Fa.png\n", Kind::none, 0, {}},
        {"edit 42 /a b.png\n", Kind::none, 0, {}},
        {"edit 42 %2Fa.png extra\n", Kind::none, 0, {}},
        {"edit 99999999999999999999 %2Fa.png\n", Kind::none, 0, {}},
        {"edit x %2Fa.png\n", Kind::none, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const activation_channel::Request request = activation_channel::parseRequest(c.line);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.shotID, c.id);
        EXPECT_EQ(request.shotPath, c.path);
    }
}
