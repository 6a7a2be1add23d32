#include "process_start.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace process_start {

namespace {

// Two heaps serve the main thread and the worker pools without waiting on each other much;
// glibc's default of eight per core gives every pool thread a heap of its own, each keeping
// the peak of the images it once decoded.
constexpr int kAllocatorArenas = 2;
// Decoded images and their grey copies (megabytes each) get pages of their own that go back
// to the system when freed. Left to itself glibc raises this bound to the largest block freed
// so far, after which every image lands in a heap that does not shrink.
constexpr int kOwnPagesFrom = 1 << 20;
// Below that size, freed memory at the top of a heap is kept up to this much instead of glibc's
// 128 kB: a search over a large library frees and takes again a few lists of several hundred
// kilobytes on every keystroke, and memory handed back is written to afresh the next time, one
// page fault each 4 kB.
constexpr int kKeepFreedUpTo = 8 << 20;

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kHugePageHeap[] = "glibc.malloc.hugetlb";
constexpr char kHugePageHeapOn[] = "glibc.malloc.hugetlb=1";
constexpr char kPreload[] = "LD_PRELOAD";
constexpr char kAllocatorOptions[] = "MALLOC_CONF";
// What the window's allocator is asked for: huge pages for every heap, and a heap for each
// of the readers that turn the library's texts into strings at start-up, so that they do not
// wait on one another's allocations (what the caller set itself comes after, and wins).
constexpr char kWindowAllocatorOptions[] = "thp:always,narenas:8";
// The variables the second start changes. Between the two starts "LUMBRIX_CALLERS_<name>"
// holds the caller's own value after a '=', or is empty when it had none.
constexpr const char *kChanged[] = {kTunables, kPreload, kAllocatorOptions};
constexpr char kCallersPrefix[] = "LUMBRIX_CALLERS_";

std::string callersMarker(const char *name)
{
    return std::string(kCallersPrefix) + name;
}

// "always" gives huge pages to every heap already, "never" to none.
bool hugePagesOnlyWhenAsked()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(mode, line) && line.find("[madvise]") != std::string::npos;
}

// Puts back what the caller had; true when this is the second start.
bool restoreCallersEnvironment()
{
    bool again = false;
    for (const char *name : kChanged) {
        const std::string marker = callersMarker(name);
        const char *callers = std::getenv(marker.c_str());
        if (!callers)
            continue;
        again = true;
        if (callers[0] == '=')
            ::setenv(name, callers + 1, 1);
        else
            ::unsetenv(name);
        ::unsetenv(marker.c_str());
    }
    return again;
}

struct Change {
    const char *name;
    std::string value;
};

// `value` first, then what the caller set, joined by `separator`.
std::string before(const char *name, const std::string &value, char separator)
{
    const char *own = std::getenv(name);
    return own && *own ? value + separator + own : value;
}

std::vector<Change> changesForTheWindow()
{
#ifdef LUMBRIX_WINDOW_ALLOCATOR
    if (::access(LUMBRIX_WINDOW_ALLOCATOR, R_OK) == 0)
        return {{kPreload, LUMBRIX_WINDOW_ALLOCATOR},
                {kAllocatorOptions, before(kAllocatorOptions, kWindowAllocatorOptions, ',')}};
#endif
    const char *own = std::getenv(kTunables);
    if ((own && std::strstr(own, kHugePageHeap)) || !hugePagesOnlyWhenAsked())
        return {};
    return {{kTunables, before(kTunables, kHugePageHeapOn, ':')}};
}

} // namespace

void prepare()
{
    // Each recognition engine reads its image on one thread (several engines already run at
    // once); a value the user set is kept.
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    ::mallopt(M_ARENA_MAX, kAllocatorArenas);
    ::mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    ::mallopt(M_TRIM_THRESHOLD, kKeepFreedUpTo);
}

void heapOnHugePages(char **argv)
{
    if (restoreCallersEnvironment())
        return;
    // A caller that preloads a library of its own (a memory checker, a tracer, an allocator)
    // keeps it, and keeps the process it started: a tool that does not follow a second start
    // would lose the window it was started for.
    const char *callersPreload = std::getenv(kPreload);
    if (callersPreload && *callersPreload)
        return;
    // The program's own file rather than "/proc/self/exe", whose name the process would take
    // for its own: the window would be listed, and looked for, as "exe". The arguments stay
    // the caller's, the first one included, which tells the roles apart.
    std::error_code unreadable;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", unreadable).string();
    if (unreadable || program.empty())
        return;
    const std::vector<Change> changes = changesForTheWindow();
    if (changes.empty())
        return;
    for (const Change &change : changes) {
        const char *callers = std::getenv(change.name);
        ::setenv(callersMarker(change.name).c_str(), callers ? (std::string("=") + callers).c_str() : "", 1);
        ::setenv(change.name, change.value.c_str(), 1);
    }
    ::execv(program.c_str(), argv);
    // The program could not be started again (its file replaced meanwhile): it goes on as it is.
    restoreCallersEnvironment();
}

} // namespace process_start
