#include "platform/process_start.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// What the probe reports of each variable the second start may change: as a program it
// starts would see it.
constexpr const char *kChanged[] = {"GLIBC_TUNABLES", "LD_PRELOAD", "MALLOC_CONF"};
// What the first start leaves for the second, and the second must not hand on.
constexpr char kMarkers[] = "LUMBRIX_CALLERS_";

bool mapped(const QByteArray &file)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return !file.isEmpty() && maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file);
}

QByteArray windowAllocator()
{
#ifdef LUMBRIX_WINDOW_ALLOCATOR
    return LUMBRIX_WINDOW_ALLOCATOR;
#else
    return {};
#endif
}

// Started by the suite with kProbe set, this program asks for the window's heap as the main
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
    QFile name(QStringLiteral("/proc/self/comm"));
    if (!name.open(QIODevice::ReadOnly))
        std::_Exit(2);
    std::printf("same process %d\nstarted again %d\nallocator %d\nhuge-page heap %d\nnamed %s\nfirst argument %s\n",
                int(before == ::getpid()), int(loadedWith(kMarkers)), int(mapped(windowAllocator())),
                int(loadedWith("glibc.malloc.hugetlb=1")), name.readAll().trimmed().constData(),
                arguments.first().constData());
    for (const char *name : kChanged) {
        const char *now = std::getenv(name);
        std::printf("%s %s\n", name, now ? now : "(none)");
    }
    bool markers = false;
    for (char **variable = environ; *variable; ++variable)
        markers = markers || std::strncmp(*variable, kMarkers, sizeof kMarkers - 1) == 0;
    std::printf("left %s\n", markers ? "markers" : "nothing");
    std::fflush(stdout);
    std::_Exit(0);
}();

bool hugePagesOnlyWhenAsked()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) && mode.readAll().contains("[madvise]");
}

TEST(ProcessStart, TheWindowStartsAgainOnItsHeapAndChildrenGetTheCallersEnvironmentBack)
{
    const bool allocator = !windowAllocator().isEmpty();
    const bool madvise = hugePagesOnlyWhenAsked();
    if (!allocator && !madvise)
        GTEST_SKIP() << "no jemalloc, and this system does not give huge pages only on request";
    const struct {
        const char *what;
        // The caller's GLIBC_TUNABLES, LD_PRELOAD and MALLOC_CONF; null: not set.
        const char *callers[3];
    } cases[] = {
        {"nothing set", {nullptr, nullptr, nullptr}},
        {"empty tunables", {"", nullptr, nullptr}},
        {"other tunables kept", {"glibc.malloc.tcache_count=8", nullptr, nullptr}},
        {"the caller's huge-page choice wins", {"glibc.malloc.hugetlb=0", nullptr, nullptr}},
        {"the caller's preload: not started again", {nullptr, "libm.so.6", nullptr}},
        {"the caller's allocator options kept", {nullptr, nullptr, "narenas:2"}},
    };
    // The process keeps the name of the program's file; the first argument, which tells the
    // roles apart, stays the one the caller gave, also through a link.
    const QString program = QCoreApplication::applicationFilePath();
    const QByteArray name = QFileInfo(program).fileName().left(15).toLocal8Bit();
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString link = links.filePath(QFileInfo(program).fileName());
    ASSERT_TRUE(QFile::link(program, link));
    for (const auto &c : cases) {
        for (const QString &started : {program, link}) {
            SCOPED_TRACE(started.toStdString());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kProbe), QStringLiteral("1"));
            // The sanitizers' runtime refuses to start after a library preloaded before it.
            const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                                   QStringLiteral("verify_asan_link_order=0"));
            QByteArray children;
            for (size_t i = 0; i < std::size(kChanged); ++i) {
                environment.remove(QString::fromLatin1(kChanged[i]));
                if (c.callers[i])
                    environment.insert(QString::fromLatin1(kChanged[i]), QString::fromLatin1(c.callers[i]));
                children += QByteArray(kChanged[i]) + ' ' + (c.callers[i] ? c.callers[i] : "(none)") + '\n';
            }
            const bool callersPreload = c.callers[1];
            const bool onAllocator = allocator && !callersPreload;
            const bool hugePageHeap = !onAllocator && !callersPreload && madvise &&
                                      !(c.callers[0] && std::strstr(c.callers[0], "glibc.malloc.hugetlb"));
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(started, {});
            ASSERT_TRUE(probe.waitForFinished(30000)) << c.what;
            const auto flag = [](bool on) { return QByteArray(on ? "1" : "0"); };
            const QByteArray expected = "same process 1\nstarted again " + flag(onAllocator || hugePageHeap) +
                                        "\nallocator " + flag(onAllocator) + "\nhuge-page heap " + flag(hugePageHeap) +
                                        "\nnamed " + name + "\nfirst argument " + started.toLocal8Bit() + "\n" +
                                        children + "left nothing\n";
            EXPECT_EQ(probe.readAllStandardOutput().toStdString(), expected.toStdString()) << c.what;
        }
    }
}

} // namespace
