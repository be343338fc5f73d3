// The process state the signal-processing code relies on, prepared once by
// the program's entry on its first thread.
#pragma once

namespace platform
{

// The calling thread's floating-point environment: flush-to-zero and
// denormals-are-zero in the SSE control register (other bits kept), and the
// x87 control word 0x137F (extended precision, round to nearest, every
// exception masked).
void PrepareFloatingPoint();

// The component runtime of the calling thread. This system has none, so
// there is nothing to start or end: 0, or the test seam's result.
int ComInitialize();

// Lets the process lock as much memory as its hard limit allows (the soft
// RLIMIT_MEMLOCK raised to the hard one). 0 or the errno value of the failed
// call; the test seam's result while one is set.
int EnableLockMemory();

// Test seams: while a hook is set, ComInitialize or EnableLockMemory returns
// its result instead of doing its work. Null restores the real calls.
using ProcessStepHook = int (*)();
void SetComInitializeHook(ProcessStepHook pHook);
void SetLockMemoryHook(ProcessStepHook pHook);

}  // namespace platform
