#include "platform/background_priority.h"

#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace background_priority {

namespace {

// The weakest nice level: a reading gets the cores the desktop leaves idle,
// and still moves on when a build keeps them all busy.
constexpr int kNiceLevel = 19;

} // namespace

void lowerThisThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux both calls take a thread id and change that thread alone.
    const auto thread = static_cast<id_t>(::gettid());
    ::setpriority(PRIO_PROCESS, thread, kNiceLevel);
    // The idle class reads only when no other process waits for the disk.
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, int(thread), IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
}

} // namespace background_priority
