// The program's entry: the process state, the Qt application with its
// display options, style, translations and identity, the main window with
// its splash screen, the event loop and the tear-down.
#pragma once

class clMainWindow;

// Runs the program on the calling thread with the process's arguments (the
// program path first) and returns its exit code: 1 when the component
// runtime cannot start, 2 when the memory-lock limit cannot be raised, -1
// when an exception ends the start-up or the event loop (reported as the Qt
// warning "exception: main(): <text>"), else the event loop's result.
int runProgram(int iArgc, char **cppArgv);

// Test seam: while set, called with the window once the splash timer is
// armed, just before the event loop starts. Null removes it.
using ProgramLoopHook = void (*)(clMainWindow &Window);
void setProgramLoopHook(ProgramLoopHook pHook);
