// clDSPOp_IPP IIR filters on platform/vector/VectorIIR.

#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "dsp/primitives/clDSPOp_IPP.h"

namespace
{

using platform::VectorStatus;

// Wrapped around every set-up step, since Ok simply returns. BadArgument, which CascadeState()
// passes for a wrong section length, ends in the default message.
void ThrowSetUp(VectorStatus eStatus)
{
    switch (eStatus)
    {
        case VectorStatus::Ok: return;
        case VectorStatus::BadSize: throw std::runtime_error("Failed to get buffer size!");
        case VectorStatus::NoMemory: throw std::runtime_error("Out of memory!");
        default: throw std::runtime_error("IIR initialization failed!");
    }
}

// Builds the filter as a local value, so refused coefficients throw before any member of the
// object has changed.
template <class T>
platform::VectorIIR<T> DirectState(const T *tpCoeffs, int32_t lOrder)
{
    platform::VectorIIR<T> State;
    ThrowSetUp(State.InitDirect(tpCoeffs, lOrder));
    return State;
}

// Width 5 (b0, b1, b2, c1, c2) becomes (b0, b1, b2, 1, -c1, -c2).
template <class T>
platform::VectorIIR<T> CascadeState(const T *tpCoeffs, int32_t lSectionLength, int32_t lSections)
{
    // A negative byte count marks a number of sections the library cannot serve. Asked first, it
    // keeps such a number away from the resize below and decides the message when the section
    // length is wrong too.
    if (platform::VectorIIR<T>::CascadeBytes(lSections) < 0)
        ThrowSetUp(VectorStatus::BadSize);
    if (lSectionLength != 5 && lSectionLength != 6)
        ThrowSetUp(VectorStatus::BadArgument);
    platform::VectorIIR<T> State;
    if (lSectionLength == 6)
    {
        // Sections of six already have the library's layout and go in without a copy.
        ThrowSetUp(State.InitCascade(tpCoeffs, lSections));
        return State;
    }
    std::vector<T> vSix;
    try
    {
        // The count is widened before the multiplication, so the product is not formed in 32-bit
        // int.
        vSix.resize(6 * size_t(lSections));
    }
    catch (const std::bad_alloc &)
    {
        // Gives a failed allocation here the same exception type and message as one inside the
        // library.
        ThrowSetUp(VectorStatus::NoMemory);
    }
    for (int32_t s = 0; s < lSections; s++)
    {
        // The feedback pair changes sign between the layouts, with a 1 put in front of it: (1, 2,
        // 1, 0.5, -0.25) becomes (1, 2, 1, 1, -0.5, 0.25).
        const T *tpIn = tpCoeffs + 5 * s;
        T *tpOut = vSix.data() + 6 * s;
        tpOut[0] = tpIn[0];
        tpOut[1] = tpIn[1];
        tpOut[2] = tpIn[2];
        tpOut[3] = T(1);
        tpOut[4] = -tpIn[3];
        tpOut[5] = -tpIn[4];
    }
    ThrowSetUp(State.InitCascade(vSix.data(), lSections));
    return State;
}

}  // namespace

// Picks the member by precision at compile time, so that IIRInstall() and IIRRun() need only one
// body each.
template <class T>
platform::VectorIIR<T> &clDSPOp_IPP::IIRStateOf()
{
    if constexpr (std::is_same_v<T, double>)
        return IIRStateD;
    else
        return IIRStateF;
}

// NewState is complete before this runs, and the portable set-up comes next, so a throw from
// either leaves both vector states as they were. After that both are released and one is filled,
// so at most one precision holds a vector filter.
template <class T, class Fn>
void clDSPOp_IPP::IIRInstall(platform::VectorIIR<T> &&NewState, Fn fnPortableSetUp)
{
    fnPortableSetUp();
    IIRStateD.Release();
    IIRStateF.Release();
    IIRStateOf<T>() = std::move(NewState);
}

// Common body of the block filters. The in-place forms pass one array as both source and
// destination. An empty block returns before the state is asked, so it does not throw even when no
// filter is set up.
template <class T>
void clDSPOp_IPP::IIRRun(T *tpDst, const T *tpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    if (IIRStateOf<T>().Filter(tpDst, tpSrc, lCount) != VectorStatus::Ok)
        throw std::runtime_error("IIR process failed!");
}

void clDSPOp_IPP::IIRInitializeDirect(const double *dpCoeffs, int32_t lOrder)
{
    // The lambda defers the base call so that IIRInstall() decides when it runs. Capturing by
    // reference is enough, because it is called before IIRInstall() returns.
    IIRInstall(DirectState(dpCoeffs, lOrder),
               [&] { clDSPOp::IIRInitializeDirect(dpCoeffs, lOrder); });
}

void clDSPOp_IPP::IIRInitializeDirect(const float *fpCoeffs, int32_t lOrder)
{
    IIRInstall(DirectState(fpCoeffs, lOrder),
               [&] { clDSPOp::IIRInitializeDirect(fpCoeffs, lOrder); });
}

void clDSPOp_IPP::IIRInitializeCascade(const double *dpCoeffs, int32_t lSectionLength,
                                       int32_t lSections)
{
    IIRInstall(CascadeState(dpCoeffs, lSectionLength, lSections),
               [&] { clDSPOp::IIRInitializeCascade(dpCoeffs, lSectionLength, lSections); });
}

void clDSPOp_IPP::IIRInitializeCascade(const float *fpCoeffs, int32_t lSectionLength,
                                       int32_t lSections)
{
    IIRInstall(CascadeState(fpCoeffs, lSectionLength, lSections),
               [&] { clDSPOp::IIRInitializeCascade(fpCoeffs, lSectionLength, lSections); });
}

void clDSPOp_IPP::IIRInitializeDirect(const long double *ldpCoeffs, int32_t lOrder)
{
    // There is no vector state for long double: the portable part takes the coefficients and both
    // vector states are dropped. The releases follow the base call, so a throw there keeps the
    // vector filter.
    clDSPOp::IIRInitializeDirect(ldpCoeffs, lOrder);
    IIRStateD.Release();
    IIRStateF.Release();
}

void clDSPOp_IPP::IIRInitializeCascade(const long double *ldpCoeffs, int32_t lSectionLength,
                                       int32_t lSections)
{
    clDSPOp::IIRInitializeCascade(ldpCoeffs, lSectionLength, lSections);
    IIRStateD.Release();
    IIRStateF.Release();
}

void clDSPOp_IPP::IIRGetDelayLine(double *dpDst)
{
    // Reads the double state alone, so the last set-up must have been in double; there is no
    // conversion from a float filter.
    if (IIRStateD.GetDelayLine(dpDst) != VectorStatus::Ok)
        throw std::runtime_error("IIR get delay line failed!");
}

void clDSPOp_IPP::IIRGetDelayLine(float *fpDst)
{
    if (IIRStateF.GetDelayLine(fpDst) != VectorStatus::Ok)
        throw std::runtime_error("IIR get delay line failed!");
}

void clDSPOp_IPP::IIRSetDelayLine(const double *dpSrc)
{
    // As with reading, the values go to the state of this precision only, and a status other than
    // Ok throws.
    if (IIRStateD.SetDelayLine(dpSrc) != VectorStatus::Ok)
        throw std::runtime_error("IIR set delay line failed!");
}

void clDSPOp_IPP::IIRSetDelayLine(const float *fpSrc)
{
    if (IIRStateF.SetDelayLine(fpSrc) != VectorStatus::Ok)
        throw std::runtime_error("IIR set delay line failed!");
}

void clDSPOp_IPP::IIRFilter(double *dpDst, const double *dpSrc, int32_t lCount)
{
    IIRRun(dpDst, dpSrc, lCount);
}

void clDSPOp_IPP::IIRFilter(float *fpDst, const float *fpSrc, int32_t lCount)
{
    IIRRun(fpDst, fpSrc, lCount);
}

void clDSPOp_IPP::IIRFilter(double *dpVect, int32_t lCount)
{
    IIRRun(dpVect, dpVect, lCount);
}

void clDSPOp_IPP::IIRFilter(float *fpVect, int32_t lCount)
{
    IIRRun(fpVect, fpVect, lCount);
}

double clDSPOp_IPP::IIRFilter(double dSample)
{
    // The address and count select the in-place overload, which filters the parameter as a block
    // of one.
    IIRFilter(&dSample, 1);
    return dSample;
}

float clDSPOp_IPP::IIRFilter(float fSample)
{
    IIRFilter(&fSample, 1);
    return fSample;
}

// The section structure is fixed at set-up, so the biquad forms have nothing of their own to
// choose and share the path of IIRFilter().
void clDSPOp_IPP::IIRFilterBiquad(double *dpDst, const double *dpSrc, int32_t lCount)
{
    IIRFilter(dpDst, dpSrc, lCount);
}

void clDSPOp_IPP::IIRFilterBiquad(float *fpDst, const float *fpSrc, int32_t lCount)
{
    IIRFilter(fpDst, fpSrc, lCount);
}

void clDSPOp_IPP::IIRFilterBiquad(double *dpVect, int32_t lCount)
{
    IIRFilter(dpVect, lCount);
}

void clDSPOp_IPP::IIRFilterBiquad(float *fpVect, int32_t lCount)
{
    IIRFilter(fpVect, lCount);
}

// Resets all three parts without asking which is in use, so that none keeps an older history than
// the others.
void clDSPOp_IPP::IIRReset()
{
    IIRStateD.Reset();
    IIRStateF.Reset();
    clDSPOp::IIRReset();
}

// IIRInstall() releases the two vector states itself and does not call this, since the base call
// here would also drop the portable filter it has just set up.
void clDSPOp_IPP::IIRFree()
{
    IIRStateD.Release();
    IIRStateF.Release();
    clDSPOp::IIRFree();
}
