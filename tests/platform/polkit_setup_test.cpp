// The run command's set-up registers the action that guards sensitive
// previews where polkitd reads actions: polkit then knows the action and asks
// an ordinary user to authenticate for it instead of refusing outright. Runs
// against a polkitd of its own on a private system bus.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>

#include <unistd.h>

#include "platform/desktop_entries.h"

namespace {

// The source folder is two levels above the test data folder. Both folders come from compile-time
// definitions.
const QString sourceFolder = QDir::cleanPath(QStringLiteral(LUMBRIX_TEST_DATA "/../.."));
const QString buildFolder = QStringLiteral(LUMBRIX_BINARY_DIR);
const QString actionID = QStringLiteral("com.kavelmorrin.lumbrix.reveal-sensitive");
const QString polkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");

struct Ran {
    int status = -1;
    QString out, err;
};

// Waits up to 60 seconds for the process. On a timeout it is killed and the status stays -1, as it
// also does for an abnormal exit, so -1 means no normal exit.
Ran run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return ran;
    }
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

// A process that ends with the test.
class Started {
public:
    // Output channels are merged and never read. The destructor kills the process, so each one
    // lives only as long as its object.
    Started(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~Started()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace

TEST(PolkitSetup, TheRunCommandsSetUpRegistersTheActionAndPolkitAsksForAuthentication)
{
    // The set-up writes into system folders, so only root can run it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the set-up installs into /usr/share/polkit-1/actions: run the tests as root to check it";
    for (const QString &program : {polkitd, QStringLiteral("/usr/bin/pkaction"), QStringLiteral("/usr/bin/pkcheck")}) {
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << program.toStdString() << " is missing: install polkitd (scripts/install-deps.sh)";
    }
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (busDaemon.isEmpty() || setpriv.isEmpty())
        GTEST_SKIP() << "dbus-daemon or setpriv is missing: install dbus and util-linux";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The install script gets the build folder, whose programs the entries will name.
    const Ran setUp = run(QStringLiteral("bash"), {sourceFolder + "/scripts/install-desktop.sh", buildFolder}, env);
    ASSERT_EQ(setUp.status, 0) << setUp.err.toStdString();

    // The desktop can name both programs.
    const QString applications = QStringLiteral("/usr/local/share/applications/");
    for (const auto &[id, executable] : {std::pair{QStringLiteral("com.kavelmorrin.lumbrix"), QStringLiteral("lumbrix")},
                                         std::pair{QStringLiteral("com.kavelmorrin.lumbrix.menubar"), QStringLiteral("lumbrix-menubar")}}) {
        const auto entry = desktop_entries::read(applications + id + ".desktop", id);
        ASSERT_TRUE(entry) << id.toStdString();
        EXPECT_TRUE(entry->name.startsWith("Lumbrix"));
        QFile file(applications + id + ".desktop");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each installed entry must name the executable under src of the canonical build folder,
        // followed by a closing quote.
        EXPECT_TRUE(file.readAll().contains(QDir(buildFolder).canonicalPath().toUtf8() + "/src/" + executable.toUtf8() + "\""));
    }

    // A system bus and a polkitd of the test's own.
    QTemporaryDir folder;
    // polkitd gives up root for its own user, which must reach the bus.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString config = folder.filePath("bus.conf");
    QFile conf(config);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // A system-type bus listening on a socket in the temporary folder, whose policy lets every
    // user connect, own names, send and receive.
    conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path=" + folder.filePath("bus").toUtf8() + "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    conf.close();
    Started bus(busDaemon, {"--nofork", "--config-file=" + config}, env);
    // Only the processes started from here on get DBUS_SYSTEM_BUS_ADDRESS; the bus daemon was
    // started without it.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.filePath("bus"));
    // Waits up to 5 seconds (50 × 100 ms) for the socket to appear before polkitd tries to
    // connect.
    for (int i = 0; i < 50 && !QFileInfo::exists(folder.filePath("bus")); ++i)
        QThread::msleep(100);
    // Objects are destroyed in reverse order, so polkitd is killed before the bus it uses.
    Started authority(polkitd, {"--no-debug"}, env);

    Ran found;
    // pkaction is retried for up to 5 seconds, since polkitd may not yet be on the bus or have
    // loaded its actions.
    for (int i = 0; i < 50; ++i) {
        found = run("/usr/bin/pkaction", {"--action-id", actionID}, env);
        if (found.status == 0)
            break;
        QThread::msleep(100);
    }
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.trimmed().toStdString(), actionID.toStdString());

    // An ordinary user's process: polkit wants its owner to authenticate
    // (status 2), where an unknown action is an error.
    Started user(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "60"}, env);
    // A short pause so the child has dropped to the unprivileged ids and started sleep before
    // pkcheck examines it.
    QThread::msleep(200);
    // pkcheck asks about the running process by its pid, with the action the set-up registered.
    const Ran checked = run("/usr/bin/pkcheck", {"--action-id", actionID, "--process", QString::number(user.pid())}, env);
    EXPECT_EQ(checked.status, 2) << checked.err.toStdString();
    EXPECT_TRUE(checked.err.contains("requires authentication")) << checked.err.toStdString();
}
