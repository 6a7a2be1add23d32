// An activation of a running main process (the companion's "Open Lumbrix",
// through the activation socket) always ends with its window shown and
// restored, whatever the user did to it before.
#include <QApplication>
#include <QElapsedTimer>
#include <QtConcurrent>

#include "app/activation_channel.h"
#include "app/menu_bar_companion.h"
#include "app/role.h"
#include "app/runtime_folder.h"
#include "app/shell.h"
#include "store/store_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;

namespace {

// Reports every start as done without starting a process, so any program the shell asks it to
// start is not run.
class NoLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &, const QStringList &, QString *) override { return true; }
};

// Ten short passes of the event loop, so that shows, hides and socket traffic queued by the
// previous step are handled.
void settleWidgets()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class MainWindowActivation : public StoreTest {};

TEST_F(MainWindowActivation, AnActivationShowsAndRestoresTheWindow)
{
    struct Case {
        const char *what;
        std::function<void(QWidget *)> put;
    };
    // The states a user can leave the window in before an activation; the first case, shown,
    // checks the plain case.
    const Case cases[] = {
        {"shown", [](QWidget *) {}},
        {"hidden", [](QWidget *window) { window->hide(); }},
        {"minimised", [](QWidget *window) { window->showMinimized(); }},
        {"closed", [](QWidget *window) { window->close(); }},
    };
    QString error;
    // The runtime folder and activation socket that the running shell listens on, looked up the
    // same way another process would.
    const std::optional<QString> runtime = runtime_folder::path(&error);
    ASSERT_TRUE(runtime) << error.toStdString();
    const QString socket = activation_channel::socketPath(*runtime);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own store and shell.
        auto store = makeStore();
        NoLauncher launcher;
        Shell shell(Role::mainApplication, *store, &launcher);
        shell.start();
        settleWidgets();
        ASSERT_TRUE(shell.window() && shell.window()->isVisible());
        c.put(shell.window());
        settleWidgets();

        // The request is sent from a worker with a 5-second timeout. The loop below keeps this
        // thread's events running, so the shell can read the request and answer it.
        QFuture<bool> answered = QtConcurrent::run([socket] { return activation_channel::requestActivation(socket, 5000); });
        ASSERT_TRUE(testing_support::waitFor([&] {
            settleWidgets();
            return answered.isFinished();
        }));
        // true means the running process answered the request.
        EXPECT_TRUE(answered.result());
        settleWidgets();
        ASSERT_TRUE(shell.window());
        EXPECT_TRUE(shell.window()->isVisible());
        EXPECT_FALSE(shell.window()->isMinimized());
    }
}

TEST_F(MainWindowActivation, ASecondStartHandsOverOnlyToARunningWindow)
{
    const auto handOver = [] {
        // Asked from a worker: the running window answers on this thread.
        QFuture<bool> answered = QtConcurrent::run([] { return Shell::handOverToRunningWindow(); });
        EXPECT_TRUE(testing_support::waitFor([&] {
            settleWidgets();
            return answered.isFinished();
        }));
        return answered.result();
    };
    QElapsedTimer clock;
    clock.start();
    // With no window running, the hand-over returns false in well under 2 seconds.
    EXPECT_FALSE(handOver()) << "no window runs";
    EXPECT_LT(clock.elapsed(), 2000) << "a start with no window to hand over to waits for nothing";

    auto store = makeStore();
    NoLauncher launcher;
    {
        Shell shell(Role::mainApplication, *store, &launcher);
        shell.start();
        settleWidgets();
        ASSERT_TRUE(shell.window());
        shell.window()->showMinimized();
        settleWidgets();
        EXPECT_TRUE(handOver());
        settleWidgets();
        EXPECT_TRUE(shell.window()->isVisible());
        EXPECT_FALSE(shell.window()->isMinimized());
    }
    settleWidgets();
    EXPECT_FALSE(handOver()) << "the window that ran has ended";
}
