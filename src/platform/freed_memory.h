// Hands the memory a process has freed back to the system. The C library
// keeps freed blocks for the process's next allocations, so that a process
// which made a burst of images and searches and then waits for hours in the
// background goes on holding their pages.
#pragma once

namespace freed_memory {

// On a worker thread: the walk over the free lists is not the caller's time.
void releaseInBackground();

} // namespace freed_memory
