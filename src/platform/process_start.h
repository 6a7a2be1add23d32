// Process-wide settings that have to be made before the first thread starts.
#pragma once

namespace process_start {

// Caps OpenMP's threads for the recognition engines and the allocator's per-thread heaps.
// Call first in main(), before anything starts a thread or reads the environment.
void prepare();

// A process that reads a whole library into memory as it starts (the main window) spends most
// of that read in page faults, one per 4 kB of hundreds of megabytes of text. Where the system
// gives huge pages only to memory that asks for them, this starts the program once more, in
// the same process, with the C library's heap asking (its tunables are read only as a program
// loads); elsewhere, or when the caller's own tunables say otherwise, it returns at once. The
// program started again puts the environment back as the caller had it, for the programs it
// starts in turn. Call right after prepare(), before any thread starts; returns when the
// program goes on as it is.
void heapOnHugePages(char **argv);

} // namespace process_start
