// Linked into every test program and fuzz target: FFT plans by FFTW_ESTIMATE,
// in milliseconds, unless DSP_FFT_PLAN_SECONDS is set already. The tests set
// up hundreds of transform sizes, most test cases in a process of their own,
// and a fuzz target may plan anew for each input; the FFT tests that need
// measured plans set their own bound.
#include "platform/Environment.h"

namespace
{

const bool bTestPlanning = [] {
    int iErrno = 0;
    return platform::SetEnvironment("DSP_FFT_PLAN_SECONDS", "0", false, iErrno);
}();

}  // namespace
