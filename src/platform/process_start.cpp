#include "process_start.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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
// Set only between the two starts: the caller's own tunables after a '=', or empty when it had none.
constexpr char kCallersTunables[] = "LUMBRIX_CALLERS_TUNABLES";

// "always" gives huge pages to every heap already, "never" to none.
bool hugePagesOnlyWhenAsked()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(mode, line) && line.find("[madvise]") != std::string::npos;
}

void restoreCallersTunables(const char *callers)
{
    if (callers[0] == '=')
        ::setenv(kTunables, callers + 1, 1);
    else
        ::unsetenv(kTunables);
    ::unsetenv(kCallersTunables);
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
    if (const char *callers = std::getenv(kCallersTunables)) {
        restoreCallersTunables(std::string(callers).c_str());
        return;
    }
    const char *own = std::getenv(kTunables);
    if ((own && std::strstr(own, kHugePageHeap)) || !hugePagesOnlyWhenAsked())
        return;
    const std::string callers = own ? std::string("=") + own : std::string();
    const std::string tunables = (own && *own ? std::string(own) + ":" : std::string()) + kHugePageHeap + "=1";
    ::setenv(kCallersTunables, callers.c_str(), 1);
    ::setenv(kTunables, tunables.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    // The program could not be started again (its file replaced meanwhile): it goes on as it is.
    restoreCallersTunables(callers.c_str());
}

} // namespace process_start
