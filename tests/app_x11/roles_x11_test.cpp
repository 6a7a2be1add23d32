// The three roles started as the user starts them, as child processes on the
// X server of the test run: the main window and the companion's window at
// their sizes, the companion's tray item in a real X11 tray (trayer) following
// the shared setting, one companion at a time, and the main window starting
// the companion.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "app/activation_channel.h"
#include "app/companion_lock.h"
#include "core/app_identity.h"
#include "core/defaults_suite.h"
#include "support/event_wait.h"
#include "support/own_x_session.h"
#include "support/private_x_server.h"

namespace {

using testing_support::waitFor;

const QString binaryFolder = QStringLiteral(LUMBRIX_BINARY_DIR "/src");

// Runs a program and returns what it printed, trimmed.
QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The size of the visible top-level window of process `pid`, once there is one.
std::optional<QSize> windowSize(qint64 pid)
{
    const QStringList ids =
        output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(pid)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
                .match(output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}));
        if (size.hasMatch() && size.captured(1).toInt() > 1)
            return QSize(size.captured(1).toInt(), size.captured(2).toInt());
    }
    return std::nullopt;
}

class Roles : public ::testing::Test {
protected:
    testing_support::PrivateXServer m_server;

    void SetUp() override
    {
        if (const QString missing = testing_support::PrivateXServer::missingTool({QStringLiteral("Xvfb"), QStringLiteral("xdotool")});
            !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        // A server of the test's own: the windows and tray items of suites running
        // beside it on a shared display would be counted and measured as ours.
        const QByteArray display = m_server.start(QStringLiteral("1920x1080x24"));
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        qputenv("DISPLAY", display);
        qunsetenv("XAUTHORITY");
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        // Ends what the tests started, the companion the main window started included.
        if (const std::optional<qint64> companion = lockHolder())
            ::kill(pid_t(*companion), SIGTERM);
        for (auto &process : m_processes) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(2000);
        }
        for (auto *helper : {&m_tray, &m_windowManager}) {
            if (*helper) {
                (*helper)->kill();
                (*helper)->waitForFinished(2000);
            }
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        for (const char *name : {"DISPLAY", "PATH"})
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        // A sanitized build's programs run as the suite does: a process that
        // ends on its own otherwise reports the libraries' leaks and exits 1.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(name))
                env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        }
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    QProcess *start(const QString &program, const QStringList &arguments = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(channels);
        process->setReadChannel(QProcess::StandardError);
        process->start(binaryFolder + QLatin1Char('/') + program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QString lockPath() const { return CompanionLock::filePath(m_home.filePath(QStringLiteral("runtime/lumbrix"))); }

    // The process id the companion wrote into its lock, while it holds it.
    std::optional<qint64> lockHolder() const
    {
        if (!CompanionLock::isHeld(lockPath()))
            return std::nullopt;
        QFile file(lockPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(pid) : std::nullopt;
    }

    // The shared settings file both roles read.
    QString suitePath() const
    {
        return app_identity::suitePath(m_home.filePath(QStringLiteral("config/lumbrix")), QStringLiteral(LUMBRIX_BUNDLE_ID));
    }

    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::unique_ptr<QProcess> m_tray;
    std::unique_ptr<QProcess> m_windowManager;
};

TEST_F(Roles, MainWindowOpensAtItsSizeAndStartsTheCompanion)
{
    QProcess *main = start(QStringLiteral("lumbrix"), {QStringLiteral("--capture-menu-window")});
    std::optional<QSize> size;
    ASSERT_TRUE(waitFor([&] { return (size = windowSize(main->processId())).has_value(); }, 20000));
    EXPECT_EQ(*size, QSize(1120, 720));
    // The real launch: the companion from the same folder, holding its lock.
    ASSERT_TRUE(waitFor([&] { return lockHolder().has_value(); }, 20000));
    EXPECT_NE(*lockHolder(), main->processId());
    EXPECT_EQ(main->state(), QProcess::Running);

    // "Open Lumbrix" reaches it over its socket in the private runtime folder.
    const QString folder = m_home.filePath(QStringLiteral("runtime/lumbrix"));
    // Owner only: rwx for the owner, nothing for group and others.
    EXPECT_EQ(int(QFileInfo(folder).permissions() & 0x7077), 0x7000);
    EXPECT_TRUE(activation_channel::requestActivation(activation_channel::socketPath(folder), 5000));

    // Ctrl+, opens the settings window.
    const QString window = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                              QStringLiteral("--pid"), QString::number(main->processId())});
    output(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.section(QLatin1Char('\n'), 0, 0)});
    output(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    EXPECT_TRUE(waitFor([&] {
        return !output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QStringLiteral("^Settings$")})
                    .isEmpty();
    }, 10000));
}

TEST_F(Roles, CompanionWindowOpensAtItsSize)
{
    QProcess *companion = start(QStringLiteral("lumbrix-menubar"), {QStringLiteral("--capture-menu-window")});
    std::optional<QSize> size;
    ASSERT_TRUE(waitFor([&] { return (size = windowSize(companion->processId())).has_value(); }, 20000));
    EXPECT_EQ(*size, QSize(430, 860));
}

TEST_F(Roles, SecondCompanionEndsAtOnceAndTheFirstRuns)
{
    QProcess *first = start(QStringLiteral("lumbrix-menubar"));
    ASSERT_TRUE(waitFor([&] { return lockHolder() == first->processId(); }, 20000));
    QProcess *second = start(QStringLiteral("lumbrix-menubar"), {}, QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("Lumbrix menu bar is already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(lockHolder(), first->processId());
}

// Windows of programs embedded in trayer's panel (they carry a class hint,
// trayer's own wrappers do not): one per tray item.
int trayItems()
{
    const QStringList panels = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                                   QStringLiteral("^panel$")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int items = 0;
    for (const QString &panel : panels) {
        const QString tree = output(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel});
        items += int(tree.count(QRegularExpression(QStringLiteral("\\(\"[^\"]*\" \"[^\"]*\"\\)"))));
    }
    return items;
}

TEST_F(Roles, CompanionTrayItemFollowsTheSharedSetting)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    m_tray = std::make_unique<QProcess>();
    m_tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request")});
    ASSERT_TRUE(m_tray->waitForStarted(5000));
    testing_support::spin(500);
    const int before = trayItems();

    // The main window never has a tray item, whatever the setting.
    QProcess *main = start(QStringLiteral("lumbrix"));
    ASSERT_TRUE(waitFor([&] { return windowSize(main->processId()).has_value(); }, 20000));
    // It started the companion, whose item now sits in the tray.
    EXPECT_TRUE(waitFor([&] { return trayItems() == before + 1; }, 20000));
    testing_support::spin(1000);
    EXPECT_EQ(trayItems(), before + 1);

    // Another process switches the item off, then on again.
    DefaultsSuite other(suitePath());
    other.setValue(QStringLiteral("showMenuBar"), false);
    EXPECT_TRUE(waitFor([&] { return trayItems() == before; }, 6000));
    other.setValue(QStringLiteral("showMenuBar"), true);
    EXPECT_TRUE(waitFor([&] { return trayItems() == before + 1; }, 6000));
}

TEST_F(Roles, ASecondStartOfTheMainWindowBringsTheFirstForwardAndEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    // A window manager, so that a window can be minimised and brought back.
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(environment());
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(m_windowManager->waitForStarted(5000));
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    ASSERT_TRUE(waitFor([&] { return testing_support::own_x_session_detail::windowManagerRuns(display); }, 10000));

    QProcess *first = start(QStringLiteral("lumbrix"));
    ASSERT_TRUE(waitFor([&] { return windowSize(first->processId()).has_value(); }, 20000));
    const QString window = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                              QStringLiteral("--pid"), QString::number(first->processId())})
                               .section(QLatin1Char('\n'), 0, 0);
    output(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(waitFor([&] { return !windowSize(first->processId()).has_value(); }, 10000));

    QProcess *second = start(QStringLiteral("lumbrix"), {}, QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains("cannot reach this window"));
    EXPECT_TRUE(waitFor([&] { return windowSize(first->processId()).has_value(); }, 10000)) << "not brought forward";
    EXPECT_EQ(first->state(), QProcess::Running);

    // Ended without a word (its socket stays behind), then started twice at
    // once: one window, whichever listened first.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(5000));
    QProcess *a = start(QStringLiteral("lumbrix"), {}, QProcess::SeparateChannels);
    QProcess *b = start(QStringLiteral("lumbrix"), {}, QProcess::SeparateChannels);
    ASSERT_TRUE(waitFor([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 20000));
    QProcess *ended = a->state() == QProcess::NotRunning ? a : b;
    QProcess *kept = ended == a ? b : a;
    EXPECT_EQ(ended->exitCode(), 0);
    EXPECT_FALSE(ended->readAllStandardError().contains("cannot reach this window"));
    EXPECT_TRUE(waitFor([&] { return windowSize(kept->processId()).has_value(); }, 20000));
    testing_support::spin(1000);
    EXPECT_EQ(kept->state(), QProcess::Running);
}

} // namespace
