/*
 * Under glibc, runs malloc_trim on a pool thread; elsewhere it does nothing.
 */
#include "platform/freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freed_memory {

void releaseInBackground()
{
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace freed_memory
