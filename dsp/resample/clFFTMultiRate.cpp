/*
 * Sets up one band-limiting filter and runs it either after zero-stuffing (interpolation) or
 * before dropping samples (decimation). A set-up first releases the previous one and sets
 * bInitialized last, once the filter or a phase bank has accepted the taps; Put and Get throw
 * until then. Put and Get ask Bank() for a phase bank of their precision, and a null answer sends
 * the samples through Filter instead. The factor, the lengths and the bank pointers live in the
 * base class, while each derived class owns a scratch block for the high-rate samples of the
 * filter path.
 */
#include "dsp/resample/clFFTMultiRate.h"

#include <climits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/clException.h"
#include "dsp/resample/clMultiRateStage.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"

namespace
{

// The corner constants of the set-ups: single-precision values, widened
// exactly in the double form.
template <class T>
struct Corners;

template <>
struct Corners<double>
{
    static constexpr double tPass = 0.9499999992549419;
    static constexpr double tStop = 1.050000000745058;
    static constexpr double tAttenuation = 144.49000549316406;
};

template <>
struct Corners<float>
{
    static constexpr float tPass = 0.95f;
    static constexpr float tStop = 1.05f;
    static constexpr float tAttenuation = 144.49f;
};

}  // namespace

clFFTMultiRate::clFFTMultiRate() : DSP(dspop_new()), Filter(clFilter::Create()) {}

clFFTMultiRate::~clFFTMultiRate()
{
    // Derived destructors have already run their own Uninitialize and cleared the flag, so this
    // covers what is left; the banks go with their unique_ptrs.
    if (bInitialized)
    {
        Filter->Uninitialize();
        bInitialized = false;
    }
}

template <class T>
bool clFFTMultiRate::InitializeT(int32_t lNewFactor, int32_t lLength, const T *tpResponse, bool bHighPass)
{
    // The call is virtual, so it also frees the derived class's scratch block. It comes before the
    // argument checks, so a refused call still ends the earlier set-up.
    if (bInitialized)
        Uninitialize();
    // INT32_MIN has no positive counterpart, so the negation below would overflow.
    if (lNewFactor < 2 || lLength == INT32_MIN)
        return false;
    lFilterLength = lLength < 0 ? -lLength : lLength;
    lDesignLength = 0;
    lFactor = lNewFactor;
    const T tScale = T(1) / T(lNewFactor);
    bool bDone = false;
    if (lLength > 0)
    {
        bDone = Filter->InitializeSized(lFilterLength, tpResponse, T(0.75), T(7), clFilter::KaiserSymmetric, OverlapAdd);
        if (bDone)
        {
            // For a factor of 4 the corner is 0.95 / 4 = 0.2375; the design branches use the same
            // scale, with edges at 0.2375 and 0.2625.
            T tCutoff = Corners<T>::tPass * tScale;
            if (bHighPass)
                Filter->SetHighpassResponse(&tCutoff);
            else
                Filter->SetLowpassResponse(&tCutoff, false);
        }
    }
    else if (bHighPass)
        bDone = Filter->DesignHighpass(Corners<T>::tStop * tScale, Corners<T>::tPass * tScale,
                                       Corners<T>::tAttenuation, T(0.75));
    else
        bDone = Filter->DesignLowpass(Corners<T>::tPass * tScale, Corners<T>::tStop * tScale,
                                      Corners<T>::tAttenuation, T(0.75));
    if (!bDone)
    {
        // bInitialized is still false here, so the destructor would not release whatever the
        // refused set-up left in the filter.
        Filter->Uninitialize();
        return false;
    }
    lDesignLength = lFilterLength;
    bInitialized = true;
    return true;
}

bool clFFTMultiRate::Initialize(int32_t lNewFactor, int32_t lLength, const double *dpResponse, bool bHighPass)
{
    return InitializeT(lNewFactor, lLength, dpResponse, bHighPass);
}

bool clFFTMultiRate::Initialize(int32_t lNewFactor, int32_t lLength, const float *fpResponse, bool bHighPass)
{
    return InitializeT(lNewFactor, lLength, fpResponse, bHighPass);
}

template <class T>
bool clFFTMultiRate::InitializeFromDesignT(int32_t lNewFactor, const clPolyphaseDesign &Design, bool bNegatePeak)
{
    if (bInitialized)
        Uninitialize();
    if (lNewFactor == 0 || lNewFactor == INT32_MIN)
        throw std::range_error("clFFTMultiRate::InitializeFromDesign(): lFactor == 0");
    const int32_t lMagnitude = lNewFactor < 0 ? -lNewFactor : lNewFactor;
    const int32_t lLength = Design.GetLength();
    if (lLength < 1)
        return false;
    // A design of 1000 taps becomes 1024. The whole padded block is zeroed before the taps are
    // copied in, which leaves the last 24 at zero.
    const int32_t lPadded = clDSPOp::ToPowerOfTwo(lLength);
    clDSPAlloc Taps;
    // The byte count is formed in 64 bits, since 2^30 taps of 8 bytes would overflow 32.
    T *tpTaps = static_cast<T *>(Taps.SetSize(int64_t(lPadded) * int64_t(sizeof(T))));
    DSP->Zero(tpTaps, lPadded);
    DSP->Convert(tpTaps, Design.GetCoefficients(), lLength);
    DSP->Mul(tpTaps, T(1) / T(lMagnitude), lPadded);
    if (bNegatePeak)
    {
        // The search goes by magnitude, so the peak is found whatever its sign; the flip changes
        // that one tap and leaves the others alone.
        const int32_t lPeak = DSP->AbsMaxIndex(tpTaps, lPadded);
        tpTaps[lPeak] = -tpTaps[lPeak];
    }
    bool bDone = false;
    // The padded length is a power of two, so a factor qualifies when it is itself a power of two,
    // at least 2, with two or more taps per phase. 1024 taps at factor 4 split into phases of 256,
    // whereas factor 3 does not divide 1024 and goes to the filter.
    if (!Filter->IsAccelerated() && clFFTPhaseBank<T>::CanSplit(lPadded, lMagnitude))
    {
        auto NewBank = std::make_unique<clFFTPhaseBank<T>>();
        // The interpolator's gain of L goes into the bank's spectra.
        NewBank->Initialize(tpTaps, lPadded, lMagnitude, bDecimator, bDecimator ? T(1) : T(lMagnitude));
        // One of the two pointers at most is set, because a set-up starts with both released;
        // Bank() relies on this to detect a precision mismatch.
        if constexpr (std::is_same_v<T, double>)
            BankDouble = std::move(NewBank);
        else
            BankFloat = std::move(NewBank);
        bDone = true;
    }
    else if constexpr (std::is_same_v<T, double>)
        bDone = Filter->Initialize(tpTaps, lPadded, OverlapAdd);
    else
        bDone = Filter->InitializeFloat(tpTaps, lPadded, OverlapAdd);
    if (!bDone)
    {
        Filter->Uninitialize();
        return false;
    }
    // The magnitude is stored, so a factor of -4 behaves as 4 in Put, Get and GetDelay.
    lFactor = lMagnitude;
    lFilterLength = lPadded;
    lDesignLength = lLength;
    bInitialized = true;
    return true;
}

bool clFFTMultiRate::InitializeFromDesign(int32_t lNewFactor, const clPolyphaseDesign &Design, bool bNegatePeak)
{
    return InitializeFromDesignT<double>(lNewFactor, Design, bNegatePeak);
}

bool clFFTMultiRate::InitializeFromDesignFloat(int32_t lNewFactor, const clPolyphaseDesign &Design,
                                               bool bNegatePeak)
{
    return InitializeFromDesignT<float>(lNewFactor, Design, bNegatePeak);
}

template <class T>
bool clFFTMultiRate::InitializeFromNamedDesign(int32_t lNewFactor, int32_t lSize, bool bNegatePeak, bool bLanczos)
{
    if (bInitialized)
        Uninitialize();
    // A factor without a 32-bit magnitude reaches the design as 0.
    const int32_t lMagnitude = lNewFactor == INT32_MIN ? 0 : (lNewFactor < 0 ? -lNewFactor : lNewFactor);
    if (bLanczos)
    {
        clPolyphaseLanczos Design;
        Design.Initialize(lMagnitude, uint16_t(lSize == 0 ? 65535 : lSize), false);
        return InitializeFromDesignT<T>(lMagnitude, Design, bNegatePeak);
    }
    // The product needs 64 bits: 524287 x 4096 = 2147479552 still fits an int32_t, while 524288 x
    // 4096 = 2^31 does not and throws below.
    const int64_t llLength = lSize == 0 ? int64_t(lMagnitude) * 4096 : int64_t(lSize);
    if (llLength > INT32_MAX)
        throw std::range_error("clFFTMultiRate::InitializeFromDesign(): design too long");
    const clPolyphaseDesign &Design = *clPolyphaseExt::GetSharedByRatio(lMagnitude, 2, int32_t(llLength));
    return InitializeFromDesignT<T>(lMagnitude, Design, bNegatePeak);
}

bool clFFTMultiRate::InitializeFromDesign(int32_t lNewFactor, int32_t lSize, int32_t, bool bNegatePeak,
                                          bool bLanczos)
{
    return InitializeFromNamedDesign<double>(lNewFactor, lSize, bNegatePeak, bLanczos);
}

bool clFFTMultiRate::InitializeFromDesignFloat(int32_t lNewFactor, int32_t lSize, int32_t, bool bNegatePeak,
                                               bool bLanczos)
{
    return InitializeFromNamedDesign<float>(lNewFactor, lSize, bNegatePeak, bLanczos);
}

void clFFTMultiRate::Uninitialize()
{
    Filter->Uninitialize();
    BankDouble.reset();
    BankFloat.reset();
    bInitialized = false;
}

void clFFTMultiRate::Reset()
{
    // With a bank in place the filter has received no samples, so the bank holds all the history
    // there is to clear.
    if (BankDouble)
        BankDouble->Reset();
    else if (BankFloat)
        BankFloat->Reset();
    else
        Filter->Reset();
}

template <class T>
clFFTPhaseBank<T> *clFFTMultiRate::Bank(const char *cpMethod)
{
    // Looks at the bank of the opposite precision. With no bank at all nothing is thrown here, and
    // the null result tells the caller to use Filter.
    const bool bOther = std::is_same_v<T, double> ? BankFloat != nullptr : BankDouble != nullptr;
    if (bOther)
        throw clXFilter(std::string("clFilter::") + cpMethod + ": precision differs from the set-up");
    // The branches return different pointer types, so the choice has to be made at compile time.
    if constexpr (std::is_same_v<T, double>)
        return BankDouble.get();
    else
        return BankFloat.get();
}

int32_t clFFTMultiRate::GetFilterLength()
{
    return lFilterLength;
}

int32_t clFFTMultiRate::GetDesignLength()
{
    return lDesignLength;
}

bool clFFTMultiRate::IsAccelerated()
{
    // Also false whenever a phase bank is in use, as a bank is built only for a filter that is not
    // accelerated.
    return Filter->IsAccelerated();
}

clFFTInterpolator::~clFFTInterpolator()
{
    if (bInitialized)
        clFFTInterpolator::Uninitialize();
}

void clFFTInterpolator::Uninitialize()
{
    WorkBuffer.Free();
    clFFTMultiRate::Uninitialize();
}

template <class T>
void clFFTInterpolator::PutT(const T *tpSrc, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error("clFFTInterpolator::Put(): !bInitialized");
    if (lCount < 1)
        return;
    // The bank takes the low-rate samples as they are, so neither the stretched count nor the
    // scratch block is needed.
    if (clFFTPhaseBank<T> *spBank = Bank<T>("Put()"))
    {
        spBank->Put(tpSrc, lCount);
        return;
    }
    // 1000 samples at factor 4 give 4000. An overflow throws here, before the filter has received
    // anything.
    const int32_t lStretched = StretchedCount(lCount, lFactor, "clFFTInterpolator::Put()");
    T *tpWork = static_cast<T *>(WorkBuffer.SetSize(int64_t(lStretched) * int64_t(sizeof(T))));
    DSP->Interpolate(tpWork, tpSrc, lFactor, lCount);
    Filter->Put(tpWork, lStretched);
}

void clFFTInterpolator::Put(const double *dpSrc, int32_t lCount)
{
    PutT(dpSrc, lCount);
}

void clFFTInterpolator::Put(const float *fpSrc, int32_t lCount)
{
    PutT(fpSrc, lCount);
}

template <class T>
bool clFFTInterpolator::GetT(T *tpDst, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error("clFFTInterpolator::Get(): !bInitialized");
    if (lCount < 1)
        return false;
    // The bank's spectra already carry the gain of L, so its output must not be multiplied again.
    if (clFFTPhaseBank<T> *spBank = Bank<T>("Get()"))
        return spBank->Get(tpDst, lCount);
    if (!Filter->Get(tpDst, lCount))
        return false;
    // Makes up for the zeros stuffed between samples: taps scaled by 1/4 in a design set-up act at
    // their original size again for factor 4.
    DSP->Mul(tpDst, T(lFactor), lCount);
    return true;
}

bool clFFTInterpolator::Get(double *dpDst, int32_t lCount)
{
    return GetT(dpDst, lCount);
}

bool clFFTInterpolator::Get(float *fpDst, int32_t lCount)
{
    return GetT(fpDst, lCount);
}

int32_t clFFTInterpolator::GetDelay()
{
    // With 1000 design taps padded to 1024 and factor 4 this is (1000 + 2048) / 4 = 762, the
    // division truncating. The sum is taken in 64 bits because twice a length of 2^30 exceeds an
    // int32_t.
    return int32_t((int64_t(lDesignLength) + 2 * int64_t(lFilterLength)) / int64_t(lFactor));
}

clFFTDecimator::~clFFTDecimator()
{
    if (bInitialized)
        clFFTDecimator::Uninitialize();
}

void clFFTDecimator::Uninitialize()
{
    WorkBuffer.Free();
    clFFTMultiRate::Uninitialize();
}

void clFFTDecimator::Put(const double *dpSrc, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error("clFFTDecimator::Put(): !bInitialized");
    // The filter path takes samples at the full rate and drops none here; the thinning waits until
    // Get.
    if (clFFTPhaseBank<double> *spBank = Bank<double>("Put()"))
        spBank->Put(dpSrc, lCount);
    else
        Filter->Put(dpSrc, lCount);
}

void clFFTDecimator::Put(const float *fpSrc, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error("clFFTDecimator::Put(): !bInitialized");
    if (clFFTPhaseBank<float> *spBank = Bank<float>("Put()"))
        spBank->Put(fpSrc, lCount);
    else
        Filter->Put(fpSrc, lCount);
}

template <class T>
bool clFFTDecimator::GetT(T *tpDst, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error("clFFTDecimator::Get(): !bInitialized");
    if (lCount < 1)
        return false;
    // Computed ahead of the bank test, so an oversized request throws the same range error on both
    // paths, although the bank does not use the value.
    const int32_t lGathered = StretchedCount(lCount, lFactor, "clFFTDecimator::Get()");
    if (clFFTPhaseBank<T> *spBank = Bank<T>("Get()"))
        return spBank->Get(tpDst, lCount);
    T *tpWork = static_cast<T *>(WorkBuffer.SetSize(int64_t(lGathered) * int64_t(sizeof(T))));
    // Each successful call takes a whole multiple of the factor from the filter, so the kept
    // positions stay aligned from one call to the next: at factor 4, 100 outputs use up 400
    // samples and the next call starts at sample 400.
    if (!Filter->Get(tpWork, lGathered))
        return false;
    // The last argument counts the samples read, not those written.
    DSP->Decimate(tpDst, tpWork, lFactor, lGathered);
    return true;
}

bool clFFTDecimator::Get(double *dpDst, int32_t lCount)
{
    return GetT(dpDst, lCount);
}

bool clFFTDecimator::Get(float *fpDst, int32_t lCount)
{
    return GetT(fpDst, lCount);
}

int32_t clFFTDecimator::GetDelay()
{
    // Not divided by the factor, unlike the interpolator's: 1000 design taps padded to 1024 give
    // 3048.
    return int32_t(int64_t(lDesignLength) + 2 * int64_t(lFilterLength));
}
