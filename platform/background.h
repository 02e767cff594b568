#pragma once

// Manners of work done beside the window: it gives the window's thread the processor first,
// and memory it freed back to the system.

namespace gaugeloft::platform {

// Makes the calling thread a few steps nicer than the process, once (on Linux a thread has a
// nice value of its own); elsewhere nothing.
void GiveWayToTheWindow();

// Returns the heap's free memory to the system (glibc's malloc_trim); elsewhere nothing.
void GiveBackFreedMemory();

} // namespace gaugeloft::platform
