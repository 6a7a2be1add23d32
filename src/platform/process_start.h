// Process-wide settings that have to be made before the first thread starts.
#pragma once

namespace process_start {

// Caps OpenMP's threads for the recognition engines and the C library allocator's per-thread
// heaps (a program started again on jemalloc has its own).
// Call first in main(), before anything starts a thread or reads the environment.
void prepare();

// A process that reads a whole library into memory as it starts (the main window) turns
// hundreds of megabytes of text into strings on several threads at once. On the C library's
// heap those threads wait on each other's allocations, and most of the time goes to page
// faults, one per 4 kB. This starts the program once more, in the same process, on jemalloc
// with a heap for each reader and huge pages (preloaded: the companion and the headless scan
// stay on the C library's heap, which they hand back when idle); without jemalloc, where the
// system gives huge pages only to memory that asks for them, on the C library's heap asking
// for them (its tunables are read only as a program loads). A caller that preloads a library
// of its own is not started again; one whose tunables name the huge-page heap keeps what it
// chose. The program is started again from its own file, with the caller's arguments, so that
// the process keeps its name. The program started again puts the environment back as the
// caller had it, for the programs it starts in turn. Call right after prepare(), before any
// thread starts; returns when the program goes on as it is.
void heapOnHugePages(char **argv);

} // namespace process_start
