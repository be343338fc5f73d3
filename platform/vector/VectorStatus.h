// Results of the vector library's set-ups and operations.
#pragma once

namespace platform
{

enum class VectorStatus
{
    Ok,
    BadSize,      // a length the operation does not take
    BadArgument,  // a parameter outside what the operation computes
    NoMemory,     // a buffer could not be had
    PlanFailed,   // FFTW made no plan
    NoState       // the operation needs a set-up it does not have
};

}  // namespace platform
