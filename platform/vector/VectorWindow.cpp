/*
 * The public overloads forward to templates that express a window as a lambda and hand it to
 * Apply, which checks the length and runs the multiply loop. Weights are computed in double, and
 * the product is narrowed to the element type once. Length and shape checks come before the first
 * write, so a refused call leaves the vector as it was.
 */
#include "platform/vector/VectorWindow.h"

#include <algorithm>
#include <cmath>

namespace platform
{
namespace
{

constexpr double dTwoPi = 6.283185307179586476925286766559;

// v[i] *= Window(i) for the symmetric window over M = n - 1; the second
// half mirrors the first exactly.
template <class T, class F>
VectorStatus Apply(T *tpVect, int32_t lCount, int32_t lLeast, F Window)
{
    if (lCount < lLeast)
        return VectorStatus::BadSize;
    const double dM = double(lCount - 1);
    // The index is folded about the middle, so five points ask for weights 0, 1, 2, 1, 0 and
    // mirrored samples get bit-identical factors.
    for (int32_t i = 0; i < lCount; i++)
        tpVect[i] = T(double(tpVect[i]) * Window(double(std::min(i, lCount - 1 - i)), dM));
    return VectorStatus::Ok;
}

template <class T>
VectorStatus Bartlett(T *tpVect, int32_t lCount)
{
    // A least length of 3 keeps m at 2 or more, so the division is never by zero. Five points
    // weigh 0, 0.5, 1, 0.5, 0.
    return Apply(tpVect, lCount, 3, [](double i, double m) {
        return i <= m / 2 ? 2.0 * i / m : 2.0 - 2.0 * i / m;
    });
}

template <class T>
VectorStatus Blackman(T *tpVect, double dAlpha, int32_t lCount, int32_t lLeast)
{
    // Apart from rounding, the terms cancel to 0 at i = 0 and add up to 1 at i = m / 2, whatever
    // dAlpha is.
    return Apply(tpVect, lCount, lLeast, [dAlpha](double i, double m) {
        return (dAlpha + 1.0) / 2.0 - 0.5 * std::cos(dTwoPi * i / m) -
               (dAlpha / 2.0) * std::cos(2.0 * dTwoPi * i / m);
    });
}

template <class T>
VectorStatus BlackmanOptimal(T *tpVect, int32_t lCount)
{
    // Must precede the division: three points would give cos(pi) = -1 and a zero denominator. Four
    // points give a cosine of -0.5 and dAlpha = -1.
    if (lCount < 4)
        return VectorStatus::BadSize;
    const double dAlpha = -0.5 / (1.0 + std::cos(dTwoPi / double(lCount - 1)));
    return Blackman(tpVect, dAlpha, lCount, 4);
}

template <class T>
VectorStatus RaisedCosine(T *tpVect, double dA0, int32_t lCount)
{
    // The ends weigh 2 a0 - 1, so 0.54 gives 0.08 there, and the middle weighs 1.
    return Apply(tpVect, lCount, 3, [dA0](double i, double m) {
        return dA0 - (1.0 - dA0) * std::cos(dTwoPi * i / m);
    });
}

template <class T>
VectorStatus Kaiser(T *tpVect, double dAlpha, int32_t lCount)
{
    if (lCount < 1)
        return VectorStatus::BadSize;
    const double dHalf = double(lCount - 1) / 2.0;
    // The largest Bessel argument the window needs, reached at its centre, so one range test
    // covers every sample. A NaN dAlpha makes this NaN and fails that test too.
    const double dArg = std::fabs(dAlpha * dHalf);
    if (lCount == 1)
        return VectorStatus::Ok;
    // I0 overflows a double beyond about 713.
    if (!(dArg <= 712.0))
        return VectorStatus::BadArgument;
    const double dNorm = std::cyl_bessel_i(0.0, dArg);
    return Apply(tpVect, lCount, 1, [dAlpha, dHalf, dNorm](double i, double) {
        const double dOff = i - dHalf;
        // At the ends dOff is -dHalf, the root is 0 and the weight drops to 1 / dNorm.
        const double dRoot = std::sqrt(std::fmax(0.0, dHalf * dHalf - dOff * dOff));
        return std::cyl_bessel_i(0.0, std::fabs(dAlpha * dRoot)) / dNorm;
    });
}

}  // namespace

VectorStatus VectorWinBartlett(double *dpVect, int32_t lCount) { return Bartlett(dpVect, lCount); }
VectorStatus VectorWinBartlett(float *fpVect, int32_t lCount) { return Bartlett(fpVect, lCount); }

VectorStatus VectorWinBlackman(double *dpVect, double dAlpha, int32_t lCount)
{
    return Blackman(dpVect, dAlpha, lCount, 3);
}

VectorStatus VectorWinBlackman(float *fpVect, float fAlpha, int32_t lCount)
{
    return Blackman(fpVect, double(fAlpha), lCount, 3);
}

VectorStatus VectorWinBlackmanOptimal(double *dpVect, int32_t lCount)
{
    return BlackmanOptimal(dpVect, lCount);
}

VectorStatus VectorWinBlackmanOptimal(float *fpVect, int32_t lCount)
{
    return BlackmanOptimal(fpVect, lCount);
}

VectorStatus VectorWinRaisedCosine(double *dpVect, double dA0, int32_t lCount)
{
    return RaisedCosine(dpVect, dA0, lCount);
}

VectorStatus VectorWinRaisedCosine(float *fpVect, double dA0, int32_t lCount)
{
    return RaisedCosine(fpVect, dA0, lCount);
}

VectorStatus VectorWinKaiser(double *dpVect, double dAlpha, int32_t lCount)
{
    return Kaiser(dpVect, dAlpha, lCount);
}

VectorStatus VectorWinKaiser(float *fpVect, float fAlpha, int32_t lCount)
{
    return Kaiser(fpVect, double(fAlpha), lCount);
}

}  // namespace platform
