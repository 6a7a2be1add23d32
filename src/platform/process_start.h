// Process-wide settings that have to be made before the first thread starts.
#pragma once

namespace process_start {

// Caps OpenMP's threads for the recognition engines and the allocator's per-thread heaps.
// Call first in main(), before anything starts a thread or reads the environment.
void prepare();

} // namespace process_start
