/*
 * Changes the rate by an integer factor through a chain of stages, each by 2 or 3 and all of one
 * kind. Initialize splits the factor into stages and must succeed before Put or Get. Put feeds the
 * first stage, then Pump moves finished blocks from stage to stage through WorkBuffer, and Get
 * reads the last stage. lKind selects which of three stage arrays is in use, and lStages how many
 * of its entries.
 */
#include "dsp/resample/clRecInterpolator.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{

enum StageKind : int32_t
{
    KindFFT = 0,
    KindFIR = 1,
    KindIIR = 2,
    KindMinimumPhaseFIR = 3
};

// Below this magnitude the pattern selects split mode (2^-52).
constexpr double dSplitPattern = 2.220446049250313e-16;

}  // namespace

template <bool bDecimator>
clRecMultiRate<bDecimator>::~clRecMultiRate()
{
    if (bInitialized)
        Uninitialize();
}

template <bool bDecimator>
bool clRecMultiRate<bDecimator>::SetUpStage(int32_t lStage, int32_t lStageFactor, bool bFlag, int32_t lSignedLength,
                                            const double *dpResponse, double dParam)
{
    // Even lengths move down to the next odd value: 128 becomes 127 and -128 becomes -129.
    // INT32_MIN goes up by one instead, as subtracting would overflow.
    const int32_t lOddLength = (lSignedLength % 2 != 0 || lSignedLength == INT32_MIN) ? lSignedLength | 1
                                                                                   : lSignedLength - 1;
    // Made, then counted before its set-up, so that Uninitialize releases a
    // stage that failed half-way.
    auto Claim = [&](auto &pStage) -> auto & {
        if (!pStage)
            pStage = std::make_unique<typename std::decay_t<decltype(pStage)>::element_type>();
        lStages = lStage + 1;
        StageFlags[lStage] = bFlag;
        return *pStage;
    };
    switch (lKind)
    {
    case KindFFT:
        return Claim(FFTStages[lStage]).Initialize(lStageFactor, lSignedLength, dpResponse, bFlag);
    case KindFIR:
        return Claim(FIRStages[lStage]).Initialize(lStageFactor, 0, bFlag, lOddLength);
    case KindIIR:
        return Claim(IIRStages[lStage]).Initialize(lStageFactor, 0, bFlag);
    default:
        return Claim(FIRStages[lStage]).InitializeMinimumPhase(lStageFactor, 0, bFlag, lOddLength, dParam);
    }
}

template <bool bDecimator>
bool clRecMultiRate<bDecimator>::Initialize(int32_t lNewFactor, int32_t lNewLength, const double *dpResponse,
                                            double dPattern, int32_t lNewKind, double dParam)
{
    // Also releases the stages of a set-up that failed half-way.
    Uninitialize();
    if (lNewFactor < 2)
        return false;
    // Stored only after Uninitialize, which needs the old kind to find the stages to release. An
    // unknown kind is stored as well, but with lStages 0 there is nothing to release under it.
    lKind = lNewKind;
    lFactor = lNewFactor;
    lLength = lNewLength == INT32_MIN ? INT32_MAX : std::abs(lNewLength);
    lStages = 0;
    if (lKind < KindFFT || lKind > KindMinimumPhaseFIR)
        return false;

    if (std::fabs(dPattern) < dSplitPattern)
    {
        if (lFactor % 2 != 0)
            return false;
        // Threes come off first: 12 becomes 3, 2, 2. For 10 the first stage is 2, then 5 is left
        // and the set-up fails.
        int32_t lRest = lFactor;
        for (int32_t lStage = 0; lRest > 1; lStage++)
        {
            const int32_t lStageFactor = (lRest % 3 == 0) ? 3 : 2;
            // A prime other than 2 and 3 would leave the chain short of the
            // factor; 32 stages are the most there are.
            if (lRest % lStageFactor != 0 || lStage == lMaxStages)
                return false;
            if (!SetUpStage(lStage, lStageFactor, false, lNewLength, dpResponse, dParam))
                return false;
            lRest /= lStageFactor;
        }
    }
    else
    {
        // Every stage is by 2 here. Adding 0.5 rounds to the nearest count, so a quotient just
        // below 3 for factor 8 still gives three stages.
        const int32_t lCount = int32_t(std::log(double(lFactor)) / std::log(2.0) + 0.5);
        if (lCount > lMaxStages)
            return false;
        // Reads dPattern as binary digits by halving the interval around it; a stage's flag is set
        // when its digit differs from the one before. With 0.3 and three stages the digits are 0,
        // 1, 0 and the flags false, true, true.
        double dMid = 0.5;
        double dStep = 0.25;
        bool bPrevious = false;
        for (int32_t lStage = 0; lStage < lCount; lStage++)
        {
            const bool bDigit = dPattern > dMid;
            const bool bFlag = bDigit != bPrevious;
            bPrevious = bDigit;
            dMid += bDigit ? dStep : -dStep;
            dStep /= 2.0;
            if (!SetUpStage(lStage, 2, bFlag, lNewLength, dpResponse, dParam))
                return false;
        }
    }

    // FFT chains keep this block size (length 1024 gives 256); for the other kinds Pump replaces
    // it on each put.
    lBlock = (lKind == KindFFT) ? int32_t(double(lLength) * 0.25) : lLength;
    // Doubled per stage but the first while it fits 32 bits; a size beyond
    // them makes the buffer throw.
    int64_t llWork = lBlock;
    for (int32_t i = 1; !bDecimator && i < lStages && llWork <= INT32_MAX; i++)
        llWork *= 2;
    WorkBuffer.SetSize(llWork * int64_t(sizeof(double)));
    // Set last, so a failure or a throw above leaves Put and Get refusing to run.
    bInitialized = true;
    return true;
}

template <bool bDecimator>
template <class Stage>
void clRecMultiRate<bDecimator>::Pump(std::unique_ptr<Stage> *Stages, const double *dpSrc, int32_t lCount)
{
    const char *cpMethod = bDecimator ? "clRecDecimator::Put()" : "clRecInterpolator::Put()";
    int64_t llFirst = lBlock;
    if (lKind != KindFFT)
    {
        // Transfer blocks follow the put: twice the input, doubling along
        // the interpolator; half the input, halving along the decimator.
        llFirst = bDecimator ? int64_t(lCount >> 1) : 2 * int64_t(lCount);
        if (llFirst > INT32_MAX)
            throw std::range_error(std::string(cpMethod) + ": size overflow");
        lBlock = int32_t(llFirst);
        // Held in 64 bits: with at most 32 stages the shifted value stays below 2^62. An
        // interpolator put of 100 samples into three stages reserves 800 and transfers blocks of
        // 200, then 400.
        const int64_t llWork = bDecimator ? llFirst : (llFirst << (lStages - 1));
        if (llWork > INT32_MAX / int64_t(sizeof(double)))
            throw std::range_error(std::string(cpMethod) + ": size overflow");
        WorkBuffer.SetSize(llWork * int64_t(sizeof(double)));
    }
    double *dpWork = static_cast<double *>(WorkBuffer.GetPtr());
    Stages[0]->Put(dpSrc, lCount);
    for (int32_t i = 0; i + 1 < lStages; i++)
    {
        int64_t llTransfer = llFirst;
        if (lKind != KindFFT)
            llTransfer = bDecimator ? (llFirst >> i) : (llFirst << i);
        // A block of no samples moves nothing: the later stages wait for more
        // input instead of the loop spinning.
        if (llTransfer < 1)
            break;
        const int32_t lTransfer = int32_t(llTransfer);
        // Drains one stage before moving on, so blocks the next stage completes can travel further
        // in the same put. The last stage is left for Get.
        while (Stages[i]->Get(dpWork, lTransfer))
            Stages[i + 1]->Put(dpWork, lTransfer);
    }
}

template <bool bDecimator>
template <class tFn>
void clRecMultiRate<bDecimator>::WithStages(tFn &&fn)
{
    switch (lKind)
    {
    case KindFFT:
        fn(FFTStages);
        break;
    case KindIIR:
        fn(IIRStages);
        break;
    default:
        fn(FIRStages);
        break;
    }
}

template <bool bDecimator>
void clRecMultiRate<bDecimator>::Put(const double *dpSrc, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error(bDecimator ? "clRecDecimator::Put(): !bInitialized"
                                            : "clRecInterpolator::Put(): !bInitialized");
    if (lCount >= 1)
        WithStages([&](auto *Stages) { Pump(Stages, dpSrc, lCount); });
}

template <bool bDecimator>
bool clRecMultiRate<bDecimator>::Get(double *dpDst, int32_t lCount)
{
    if (!bInitialized)
        throw std::runtime_error(bDecimator ? "clRecDecimator::Get(): !bInitialized"
                                            : "clRecInterpolator::Get(): !bInitialized");
    bool bDone = false;
    // lStages is at least 1 once bInitialized is set, because the factor is at least 2.
    WithStages([&](auto *Stages) { bDone = Stages[lStages - 1]->Get(dpDst, lCount); });
    return bDone;
}

template <bool bDecimator>
int32_t clRecMultiRate<bDecimator>::GetDelay() const
{
    int32_t lDelay = 0;
    // Each term is cut to an integer: length 100 with three stages gives 50 + 33 + 25 = 108.
    for (int32_t i = 0; i < lStages; i++)
        lDelay += lLength / (i + 2);
    return lDelay;
}

template <bool bDecimator>
void clRecMultiRate<bDecimator>::Reset()
{
    if (bInitialized)
        WithStages([&](auto *Stages) {
            for (int32_t i = 0; i < lStages; i++)
                Stages[i]->Reset();
        });
}

template <bool bDecimator>
bool clRecMultiRate<bDecimator>::IsAccelerated()
{
    return lKind == KindFFT && FFTStages[0] && FFTStages[0]->IsAccelerated();
}

template <bool bDecimator>
void clRecMultiRate<bDecimator>::Uninitialize()
{
    WorkBuffer.Free();
    WithStages([&](auto *Stages) {
        // The stage objects stay for reuse and lStages keeps its value, so a repeated call reaches
        // the same stages again.
        for (int32_t i = 0; i < lStages; i++)
            Stages[i]->Uninitialize();
    });
    bInitialized = false;
}

// The member bodies are in this source file, so other files link against these two forms.
template class clRecMultiRate<false>;
template class clRecMultiRate<true>;
