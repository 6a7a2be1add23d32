// Starting the companion and reaching the main process: the lock that keeps one
// companion, the private runtime folder, the activation socket and its peer
// check, and the launches with a fake launcher.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/activation_channel.h"
#include "app/companion_lock.h"
#include "app/menu_bar_companion.h"
#include "app/runtime_folder.h"
#include "support/event_wait.h"
#include "support/log_capture.h"

namespace {

using testing_support::LogCapture;

// Launcher that records each program it is asked to start and, when failure is set, reports that
// text through error and returns false; the arguments are ignored.
class FakeLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override
    {
        starts << program;
        Q_UNUSED(arguments);
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        return true;
    }

    QStringList starts;
    QString failure;
};

// Returns the permission bits of path itself, including setuid, setgid and sticky; lstat does not
// follow a symbolic link, and a failed call leaves the zeroed info, giving 0.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

class CompanionLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(folder());
        // The run folder that holds the lock and socket is owner-only (0700) before each test.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Stands in for the installed companion beside the main program.
        QFile companion(m_dir.filePath(QStringLiteral("bin/lumbrix-menubar")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        // Opening for writing creates the file empty; the tests only need it to exist at that
        // path.
        ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("run")); }

    // Builds what launchIfNeeded and openMainApp take: the lock and socket paths in the per-test
    // run folder, bin as the program folder, the fake launcher, and an activateHere that counts
    // into m_activations.
    menu_bar_companion::Context context(bool isMenuBarHelper)
    {
        menu_bar_companion::Context context;
        context.isMenuBarHelper = isMenuBarHelper;
        context.executableFolder = m_dir.filePath(QStringLiteral("bin"));
        context.lockPath = CompanionLock::filePath(folder());
        context.socketPath = activation_channel::socketPath(folder());
        context.launcher = &m_launcher;
        context.activateHere = [this] { ++m_activations; };
        return context;
    }

    QTemporaryDir m_dir;
    FakeLauncher m_launcher;
    int m_activations = 0;
};

TEST_F(CompanionLaunch, SecondLockInTheSameFolderIsRefusedUntilTheFirstIsGone)
{
    const QString path = CompanionLock::filePath(folder());
    EXPECT_FALSE(CompanionLock::isHeld(path));
    QString error;
    // Held through a unique_ptr so reset() can destroy it mid-test, which must release the lock
    // for second.
    auto first = std::make_unique<CompanionLock>();
    ASSERT_TRUE(first->tryAcquire(path, &error)) << error.toStdString();
    EXPECT_TRUE(CompanionLock::isHeld(path));
    CompanionLock second;
    // The second acquire of the same path fails while first holds it, even from the same process.
    EXPECT_FALSE(second.tryAcquire(path, &error));
    EXPECT_FALSE(second.isAcquired());
    first.reset();
    EXPECT_FALSE(CompanionLock::isHeld(path));
    EXPECT_TRUE(second.tryAcquire(path, &error));
}

TEST_F(CompanionLaunch, LaunchTable)
{
    struct Case {
        const char *name;
        bool isMenuBarHelper;
        bool lockHeld;
        bool companionInstalled;
        QString failure;
        int starts;
        int logLines;
    };
    // Each row gives the process side, whether the lock is already held, whether the companion
    // file exists, the launcher's failure text and the expected starts and log lines; in the last
    // row the lock is free and the file present, so one start is attempted, it fails with "execve
    // failed", and exactly one log line follows.
    const Case cases[] = {
        {"lock free: one start", false, false, true, {}, 1, 0},
        {"companion running: nothing", false, true, true, {}, 0, 0},
        {"inside the companion: nothing", true, false, true, {}, 0, 0},
        {"companion not installed: silent", false, false, false, {}, 0, 0},
        {"start fails: one log line", false, false, true, QStringLiteral("execve failed"), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_launcher.starts.clear();
        m_launcher.failure = c.failure;
        const QString companion = m_dir.filePath(QStringLiteral("bin/lumbrix-menubar"));
        const QString hidden = companion + QStringLiteral(".away");
        // Hidden by a rename that is undone at the end of the row, so later rows find it installed
        // again.
        if (!c.companionInstalled)
            QFile::rename(companion, hidden);
        // Declared inside the loop, so a lock taken for one row is released when that row ends.
        CompanionLock lock;
        QString error;
        if (c.lockHeld) {
            ASSERT_TRUE(lock.tryAcquire(CompanionLock::filePath(folder()), &error));
        }
        // Created after the setup, so only lines logged by launchIfNeeded are counted.
        LogCapture log;
        menu_bar_companion::launchIfNeeded(context(c.isMenuBarHelper));
        EXPECT_EQ(m_launcher.starts.size(), c.starts);
        if (c.starts == 1) {
            EXPECT_EQ(m_launcher.starts.first(), companion);
        }
        EXPECT_EQ(log.lines().size(), c.logLines);
        if (c.logLines == 1) {
            EXPECT_EQ(log.lines().first(), QStringLiteral("Lumbrix menu bar launch failed: execve failed"));
        }
        if (!c.companionInstalled)
            QFile::rename(hidden, companion);
    }
}

TEST_F(CompanionLaunch, RealLaunchStartsTheProgramDetachedWithoutAShell)
{
    // A file name a shell would act on: started by path, it is just a name.
    const QString marker = m_dir.filePath(QStringLiteral("started; touch injected"));
    const QString program = m_dir.filePath(QStringLiteral("bin/lumbrix-menubar"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script writes its argument count into the marker, whose name it quotes; "0" then shows
    // that it ran with no arguments.
    script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    DetachedProcessLauncher launcher;
    menu_bar_companion::Context real = context(false);
    real.launcher = &launcher;
    LogCapture log;
    menu_bar_companion::launchIfNeeded(real);
    // The program is started detached, so the test polls for up to ten seconds until the marker is
    // written.
    ASSERT_TRUE(testing_support::waitFor([&] { return QFileInfo(marker).size() > 0; }, 10000));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "0\n");
    // No "injected" file appeared in the current directory, so the marker name was never
    // interpreted by a shell.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("injected"))));
    EXPECT_TRUE(log.lines().isEmpty());

    // A program that cannot be executed reports the system's reason.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    // Calls the launcher directly, without launchIfNeeded, so the false return and the error text
    // come from the launcher itself.
    EXPECT_FALSE(launcher.startDetached(program, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CompanionLaunch, OpenMainAppReachesARunningMainProcessAndStartsNothing)
{
    // The request waits for its answer, so the server turns its own event loop,
    // as it would in the main process.
    QThread thread;
    // The server lives on its own thread; deleteLater on finished deletes it there once the thread
    // stops.
    auto *server = new ActivationServer;
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    std::atomic<int> requests = 0;
    // A direct connection runs the counter on the server's thread, which is why it is atomic: the
    // main thread reads it.
    QObject::connect(server, &ActivationServer::activationRequested, server, [&] { ++requests; }, Qt::DirectConnection);
    bool listening = false;
    // Runs listen on the server's thread and blocks until it returns, so listening is set before
    // the assertion reads it.
    QMetaObject::invokeMethod(server, [&] {
        QString error;
        listening = server->listen(activation_channel::socketPath(folder()), &error);
    }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);

    menu_bar_companion::openMainApp(context(true));
    // Read straight after openMainApp returns, with no wait, so the request must already have been
    // handled by then.
    EXPECT_EQ(requests.load(), 1);
    EXPECT_TRUE(m_launcher.starts.isEmpty());
    thread.quit();
    thread.wait();
}

TEST_F(CompanionLaunch, OpenMainAppStartsTheMainProgramWhenNoneListens)
{
    LogCapture log;
    // Nothing listens on the socket, so inside the companion openMainApp falls back to starting
    // the main program, bin/lumbrix beside the companion.
    menu_bar_companion::openMainApp(context(true));
    ASSERT_EQ(m_launcher.starts.size(), 1);
    EXPECT_EQ(m_launcher.starts.first(), m_dir.filePath(QStringLiteral("bin/lumbrix")));

    m_launcher.failure = QStringLiteral("No such file or directory");
    menu_bar_companion::openMainApp(context(true));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Lumbrix window launch failed: No such file or directory")});

    // In the main process the window comes forward and nothing starts.
    m_launcher.starts.clear();
    menu_bar_companion::openMainApp(context(false));
    // From the main process, activateHere is called instead of the socket or the launcher.
    EXPECT_EQ(m_activations, 1);
    EXPECT_TRUE(m_launcher.starts.isEmpty());
}

TEST_F(CompanionLaunch, APendingRequestWaitsForAListenerAndGoesOutOnce)
{
    const QString path = activation_channel::socketPath(folder());
    ActivationServer server;
    QList<std::pair<qint64, QString>> edits;
    QObject::connect(&server, &ActivationServer::editRequested,
                     [&](qint64 id, const QString &shot) { edits.append({id, shot}); });
    // Sends an edit of shot 7 with a path containing a space, waits up to the patience plus five
    // seconds for finished, and returns its result, or false if it never arrived.
    const auto send = [&](int patienceMs, std::function<bool()> noListener) {
        std::optional<bool> answered;
        auto *request = new PendingRequest(path, activation_channel::editRequest(7, QStringLiteral("/shots/a b.png")),
                                           patienceMs);
        request->noListener = std::move(noListener);
        QObject::connect(request, &PendingRequest::finished, [&](bool ok) { answered = ok; });
        request->start();
        EXPECT_TRUE(testing_support::waitFor([&] { return answered.has_value(); }, patienceMs + 5000));
        return answered.value_or(false);
    };

    // The listener comes up a moment after the first try: asked for once.
    int asked = 0;
    // The callback schedules the listen for half a second later and returns true; the request
    // still succeeds, and asked staying at 1 shows the callback ran only once.
    EXPECT_TRUE(send(10000, [&] {
        ++asked;
        QTimer::singleShot(500, [&] {
            QString error;
            EXPECT_TRUE(server.listen(path, &error)) << error.toStdString();
        });
        return true;
    }));
    EXPECT_EQ(asked, 1);
    // The edit arrives exactly once, with the id and the spaced path intact.
    EXPECT_EQ(edits, (QList<std::pair<qint64, QString>>{{7, QStringLiteral("/shots/a b.png")}}));

    // No listener: a failed start gives up at once, else the patience ends it.
    server.close();
    edits.clear();
    QElapsedTimer clock;
    clock.start();
    // The callback returns false, so the request gives up long before its ten-second patience.
    EXPECT_FALSE(send(10000, [] { return false; }));
    EXPECT_LT(clock.elapsed(), 5000);
    // The callback returns true but nothing ever listens, so the request fails once its 600 ms
    // patience runs out.
    EXPECT_FALSE(send(600, [] { return true; }));
    EXPECT_TRUE(edits.isEmpty());
}

TEST(ActivationPeer, OnlyTheSameUserIsAccepted)
{
    struct Case {
        std::optional<uid_t> peer;
        uid_t self;
        bool accepted;
    };
    // A peer is accepted only when its user is known and equal to our own; a root peer facing user
    // 1000 and an unknown peer are both refused.
    const Case cases[] = {
        {1000u, 1000u, true}, {0u, 0u, true}, {0u, 1000u, false}, {1001u, 1000u, false}, {std::nullopt, 1000u, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(activation_channel::acceptsPeer(c.peer, c.self), c.accepted);
}

TEST(ActivationPeer, KernelReportsTheConnectingUser)
{
    int pair[2];
    // Both ends of the pair belong to this process, so the kernel must report our effective user
    // for either end.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(activation_channel::peerUser(pair[0]), std::optional<uid_t>(::geteuid()));
    ::close(pair[0]);
    ::close(pair[1]);
    // An invalid descriptor yields no user rather than an error value.
    EXPECT_EQ(activation_channel::peerUser(-1), std::nullopt);
}

// Connects to `path` as user `uid` from a forked child and sends a request;
// returns what the child read back (its exit status carries the byte count).
int requestAsUser(const QString &path, uid_t uid)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is set before the user, because after giving up root the process can no longer
        // change its group; exit codes 100 and 101 mark setup failures, beyond the 8-byte read
        // limit.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(100);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(101);
        // A refused peer may find the socket closed already: no SIGPIPE for that.
        (void)!::send(fd, "activate\n", 9, MSG_NOSIGNAL);
        char reply[8];
        // Reads at most 8 bytes; a closed or refused connection gives 0 or -1, and both exit as 0.
        const ssize_t got = ::read(fd, reply, sizeof reply);
        ::_exit(got > 0 ? int(got) : 0);
    }
    int status = 0;
    // Polls with WNOHANG between spins instead of blocking in waitpid, which would stop this
    // thread from serving the child's connection to the server living here.
    while (::waitpid(child, &status, WNOHANG) == 0)
        testing_support::spin(10);
    // Returns -1 when the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ActivationPeer, ServerRefusesAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A folder the other user may enter, so that only the peer check stands
    // between them and the socket.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString path = dir.filePath(QStringLiteral("main.socket"));
    ActivationServer server;
    QString error;
    ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
    ::chmod(QFile::encodeName(path).constData(), 0777);
    int requests = 0;
    QObject::connect(&server, &ActivationServer::activationRequested, [&] { ++requests; });

    testing_support::LogCapture log;
    // As another user the connection gets no reply, and no request is counted even after a short
    // spin.
    EXPECT_EQ(requestAsUser(path, 65534), 0);
    testing_support::spin(50);
    EXPECT_EQ(requests, 0);
    // As the same user the reply comes back and the request is counted.
    EXPECT_EQ(requestAsUser(path, 0), 3); // "ok\n"
    testing_support::waitFor([&] { return requests == 1; }, 2000);
    EXPECT_EQ(requests, 1);
}

TEST(ActivationServerSocket, TakesOverALeftSocketButNotALiveOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.socket"));
    {
        // A socket file whose process is gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        // Binding creates the socket file; closing without unlinking it leaves a file with no
        // listener behind.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ActivationServer first;
    QString error;
    // The first server must take over the stale file, while the second is refused because the
    // first is live.
    ASSERT_TRUE(first.listen(path, &error)) << error.toStdString();
    ActivationServer second;
    EXPECT_FALSE(second.listen(path, &error));
}

TEST(RuntimeFolder, MadePrivateAndNeverShared)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QString error;
    ASSERT_TRUE(runtime_folder::ensurePrivate(fresh, &error)) << error.toStdString();
    // A folder that does not exist is created with mode 0700.
    EXPECT_EQ(modeOf(fresh), mode_t(0700));

    const QString wide = dir.filePath(QStringLiteral("wide"));
    QDir().mkpath(wide);
    ::chmod(QFile::encodeName(wide).constData(), 0777);
    // An existing folder that is open to all is tightened to 0700, not refused.
    ASSERT_TRUE(runtime_folder::ensurePrivate(wide, &error));
    EXPECT_EQ(modeOf(wide), mode_t(0700));

    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(fresh, link));
    // A symbolic link is refused even though it points to a valid private folder.
    EXPECT_FALSE(runtime_folder::ensurePrivate(link, &error));

    const QString file = dir.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(runtime_folder::ensurePrivate(file, &error));

    // Only root can hand a folder to another owner; such a folder is refused with an error naming
    // another user.
    if (::geteuid() == 0) {
        const QString foreign = dir.filePath(QStringLiteral("foreign"));
        QDir().mkpath(foreign);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(runtime_folder::ensurePrivate(foreign, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("another user")));
    }
}

TEST(RuntimeFolder, UnderTheRuntimeDirectoryElseThePrivateCache)
{
    QTemporaryDir dir;
    // The environment is saved here and restored at the end, because runtime_folder::path reads
    // it.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    QString error;
    // With an absolute runtime directory, the folder is lumbrix inside it.
    EXPECT_EQ(runtime_folder::path(&error), std::optional<QString>(dir.filePath(QStringLiteral("runtime/lumbrix"))));
    // Both an unset and a relative runtime directory fall back to cache/lumbrix/runtime, which is
    // created with mode 0700.
    for (const QByteArray &unset : {QByteArray(), QByteArray("relative/run")}) {
        if (unset.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", unset);
        const std::optional<QString> fallback = runtime_folder::path(&error);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(*fallback, dir.filePath(QStringLiteral("cache/lumbrix/runtime")));
        EXPECT_EQ(modeOf(*fallback), mode_t(0700));
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("XDG_CACHE_HOME", oldCache);
}

} // namespace
