#pragma once

// Hands the heap's free pages back to the system, where the C library keeps them after a burst of
// short-lived allocations (the configuration dialog's window, which is built at every showing and
// destroyed when it closes, the fonts' and icons' set-up). Nothing changes for the program: only
// memory it no longer uses stops counting as resident. Does nothing where the C library has no
// such call.
void releaseFreedMemory();
