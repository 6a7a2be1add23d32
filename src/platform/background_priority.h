// Work the user did not ask for just now (reading the text of a backlog of
// screenshots) runs on threads that give way to everything else on the
// desktop, for the processor and for the disk.
#pragma once

namespace background_priority {

// Lowers the calling thread's scheduling and I/O priority to the least a
// normal thread can have. Only that thread is affected; it cannot be raised
// again, so call it on threads that do nothing else. Once per thread is
// enough; later calls do nothing.
void lowerThisThread();

} // namespace background_priority
