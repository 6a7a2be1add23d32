#pragma once

class QThreadPool;

namespace loop_pool {

// The threads for loops whose caller waits for them (QtConcurrent's blocking
// calls). Its tasks never wait on other tasks, so a caller that is itself a
// worker of another pool always sees its loop finish: on the global pool a
// worker waiting for a loop can hold the very thread the loop needs, and with
// one or two cores nothing runs again.
QThreadPool &instance();

} // namespace loop_pool
