// Windows of the vector library, applied in place: each multiplies v[i] by
// the symmetric window w[i], i = 0 .. M with M = n - 1 (fill v with ones
// first to get the window itself). A length below the window's least length
// or a shape it cannot compute leaves v unchanged and returns BadSize or
// BadArgument. Computed in double for both element types.
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{

// 2i/M up to the middle, 2 - 2i/M after it; least length 3.
VectorStatus VectorWinBartlett(double *dpVect, int32_t lCount);
VectorStatus VectorWinBartlett(float *fpVect, int32_t lCount);
// (a + 1)/2 - cos(2 pi i/M)/2 - (a/2) cos(4 pi i/M); least length 3.
VectorStatus VectorWinBlackman(double *dpVect, double dAlpha, int32_t lCount);
VectorStatus VectorWinBlackman(float *fpVect, float fAlpha, int32_t lCount);
// The same with the length's optimal a = -0.5 / (1 + cos(2 pi/M)); least length 4.
VectorStatus VectorWinBlackmanOptimal(double *dpVect, int32_t lCount);
VectorStatus VectorWinBlackmanOptimal(float *fpVect, int32_t lCount);
// a0 - (1 - a0) cos(2 pi i/M): Hann for a0 = 0.5, Hamming for 0.54; least length 3.
VectorStatus VectorWinRaisedCosine(double *dpVect, double dA0, int32_t lCount);
VectorStatus VectorWinRaisedCosine(float *fpVect, double dA0, int32_t lCount);
// I0(a sqrt((M/2)^2 - (i - M/2)^2)) / I0(a M/2), any a up to I0's range
// (|a| M/2 <= 712, else BadArgument); one point gives 1.
VectorStatus VectorWinKaiser(double *dpVect, double dAlpha, int32_t lCount);
VectorStatus VectorWinKaiser(float *fpVect, float fAlpha, int32_t lCount);

}  // namespace platform
