#include "platform/process_start.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kProbe[] = "PROCESS_START_PROBE";

// Whether the environment this program was loaded with holds `text`. The loader cuts its own
// variable at each ':' it reads, so a tunable is looked for on its own.
bool loadedWith(const QByteArray &text)
{
    QFile environ(QStringLiteral("/proc/self/environ"));
    return environ.open(QIODevice::ReadOnly) && environ.readAll().contains(text);
}

// Started by the suite with kProbe set, this program asks for the huge-page heap as the main
// window does and reports what its loader saw and what a program it starts would see.
[[maybe_unused]] const bool probed = [] {
    if (!std::getenv(kProbe))
        return false;
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        std::_Exit(2);
    QList<QByteArray> arguments = cmdline.readAll().split('\0');
    arguments.removeLast();
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t before = ::getpid();
    process_start::heapOnHugePages(argv.data());
    const char *now = std::getenv("GLIBC_TUNABLES");
    std::printf("same process %d\nstarted again %d\nhuge-page heap %d\nnow %s\nleft %s\n", int(before == ::getpid()),
                int(loadedWith("LUMBRIX_CALLERS_TUNABLES=")), int(loadedWith("glibc.malloc.hugetlb=1")),
                now ? now : "(none)", std::getenv("LUMBRIX_CALLERS_TUNABLES") ? "marker" : "nothing");
    std::fflush(stdout);
    std::_Exit(0);
}();

bool hugePagesOnlyWhenAsked()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) && mode.readAll().contains("[madvise]");
}

TEST(ProcessStart, TheHeapAsksForHugePagesAndChildrenGetTheCallersEnvironmentBack)
{
    if (!hugePagesOnlyWhenAsked())
        GTEST_SKIP() << "this system does not give huge pages only on request";
    const struct {
        const char *what;
        const char *callers; // null: not set
        bool again;
        QByteArray now;
    } cases[] = {
        {"no tunables", nullptr, true, "(none)"},
        {"empty tunables", "", true, ""},
        {"other tunables kept", "glibc.malloc.tcache_count=8", true, "glibc.malloc.tcache_count=8"},
        {"the caller's own choice wins", "glibc.malloc.hugetlb=0", false, "glibc.malloc.hugetlb=0"},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kProbe), QStringLiteral("1"));
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (c.callers)
            environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(c.callers));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(probe.waitForFinished(30000)) << c.what;
        const QByteArray again = c.again ? "1" : "0";
        const QByteArray expected =
            "same process 1\nstarted again " + again + "\nhuge-page heap " + again + "\nnow " + c.now + "\nleft nothing\n";
        EXPECT_EQ(probe.readAllStandardOutput().toStdString(), expected.toStdString()) << c.what;
    }
}

} // namespace
