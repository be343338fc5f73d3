// The program Tarvanel4Vantor.
#include <cstdint>

#include "gui/ProgramEntry.h"

// Asks a hybrid-graphics driver for the discrete GPU.
extern "C" {
__attribute__((visibility("default"))) uint32_t NvOptimusEnablementCuda = 1;
}

int main(int argc, char **argv)
{
    return runProgram(argc, argv);
}
