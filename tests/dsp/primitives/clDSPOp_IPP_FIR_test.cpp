// FIR filtering of clDSPOp_IPP on platform::VectorFIR: the convolution sum
// (long double reference) for short and long filters, both forms of the
// vector filter, any block split, in place and to a destination, resets,
// releases and re-set-ups, failed set-ups that keep the previous filter,
// refusal of the other precision, the kept history against the delay-line
// form and runs in one call against one-sample calls bit for bit, the
// transform form's spectrum product at each level, and the portable FIR
// forms that read the portable state beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vector/VectorFIR.h"
#include "platform/vector/VectorFIR_kernels.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// y[k] = sum of h[j] x[k - j] in long double, and the scale of its rounding,
// sum of |h[j]| |x[k - j]|.
template <class T>
struct clReference
{
    std::vector<long double> vecOut;
    std::vector<long double> vecScale;

    clReference(const std::vector<T> &vecTaps, const std::vector<T> &vecIn)
        : vecOut(vecIn.size(), 0.0L), vecScale(vecIn.size(), 0.0L)
    {
        // Plain pointers and local sums: the test code builds unoptimised,
        // where each vector index is a call.
        const T *tpTaps = vecTaps.data(), *tpIn = vecIn.data();
        const size_t sizeTaps = vecTaps.size(), sizeIn = vecIn.size();
        for (size_t k = 0; k < sizeIn; k++)
        {
            long double ldSum = 0.0L, ldScale = 0.0L;
            const size_t sizeEnd = std::min(sizeTaps, k + 1);
            for (size_t j = 0; j < sizeEnd; j++)
            {
                const long double ldProduct = (long double)tpTaps[j] * tpIn[k - j];
                ldSum += ldProduct;
                ldScale += std::fabs(ldProduct);
            }
            vecOut[k] = ldSum;
            vecScale[k] = ldScale;
        }
    }

    // Every output within 64 epsilons of its own scale or of the mean scale,
    // whichever is larger: the transform spreads its rounding over the block.
    ::testing::AssertionResult Matches(const std::vector<T> &vecGot, const std::string &strWhat) const
    {
        const long double ldEps = std::numeric_limits<T>::epsilon();
        long double ldMean = 0.0L;
        for (long double ldScale : vecScale)
            ldMean += ldScale;
        ldMean /= (long double)std::max<size_t>(vecScale.size(), 1);
        for (size_t k = 0; k < vecGot.size(); k++)
        {
            const long double ldError = std::fabs((long double)vecGot[k] - vecOut[k]);
            if (!(ldError <= 64.0L * ldEps * std::max(vecScale[k], ldMean)))
                return ::testing::AssertionFailure()
                       << strWhat << ": output " << k << " is " << vecGot[k] << ", expected "
                       << double(vecOut[k]) << " (scale " << double(vecScale[k]) << ", mean "
                       << double(ldMean) << ")";
        }
        return ::testing::AssertionSuccess();
    }
};

// Block sizes from 0 to about twice lLongest, with runs of single samples.
std::vector<int32_t> RandomSplit(size_t sizeTotal, int32_t lLongest, uint32_t uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_int_distribution<int32_t> Size(0, 2 * lLongest);
    std::uniform_int_distribution<int32_t> Kind(0, 5);
    std::vector<int32_t> vecSizes;
    size_t sizeDone = 0;
    while (sizeDone < sizeTotal)
    {
        const int32_t lSize = int32_t(std::min<size_t>(Kind(Gen) == 0 ? 1 : size_t(Size(Gen)), sizeTotal - sizeDone));
        vecSizes.push_back(lSize);
        sizeDone += size_t(lSize);
    }
    return vecSizes;
}

class clDSPOpIPPFIRTest : public clDSPLevelTest
{
};

// Whole blocks, random splits alternating in place, to a destination and
// one sample at a time, and a reset in between, all against the sum. The
// sums are the same at every level: each is worked out once.
template <class T>
void CheckObject(clDSPOp &Op)
{
    static std::map<int32_t, clReference<T>> References;
    const std::vector<T> vecIn = RandomVector<T>(9000, 21);
    for (int32_t lTaps : {1, 2, 3, 7, 16, 33, 100, 150, 300, 1500, 3000})
    {
        const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(300 + lTaps));
        auto itRef = References.find(lTaps);
        if (itRef == References.end())
            itRef = References.emplace(lTaps, clReference<T>(vecTaps, vecIn)).first;
        const clReference<T> &Ref = itRef->second;
        const std::string strTaps = std::to_string(lTaps) + " taps";
        Op.FIRAllocate(vecTaps.data(), lTaps);
        ASSERT_EQ(Op.FIRGetLength(), lTaps);

        std::vector<T> vecOut(vecIn.size());
        EXPECT_EQ(Op.FIRFilter(vecOut.data(), vecIn.data(), int32_t(vecIn.size())), int32_t(vecIn.size()));
        EXPECT_TRUE(Ref.Matches(vecOut, strTaps + ", one block"));

        Op.FIRReset();
        std::vector<T> vecSplit = vecIn;
        size_t sizeDone = 0;
        int iCall = 0;
        for (int32_t lSize : RandomSplit(vecIn.size(), 4 * lTaps + 64, uint32_t(lTaps)))
        {
            T *tpBlock = vecSplit.data() + sizeDone;
            if (lSize == 1 && iCall % 2 == 0)
                *tpBlock = Op.FIRFilterSample(*tpBlock);
            else if (iCall % 2 == 0)
                EXPECT_EQ(Op.FIRFilter(tpBlock, lSize), lSize);
            else
            {
                const std::vector<T> vecCopy(tpBlock, tpBlock + lSize);
                EXPECT_EQ(Op.FIRFilter(tpBlock, vecCopy.data(), lSize), lSize);
            }
            sizeDone += size_t(lSize);
            ++iCall;
        }
        EXPECT_TRUE(Ref.Matches(vecSplit, strTaps + ", split"));
    }
}

TEST_P(clDSPOpIPPFIRTest, ConvolutionSumForAnySplit)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    CheckObject<double>(*spOp);
    CheckObject<float>(*spOp);
}

// Each form of the vector filter on its own, the transform even for one tap.
template <class T>
void CheckForms()
{
    using Form = typename platform::VectorFIR<T>::Form;
    const std::vector<T> vecIn = RandomVector<T>(5000, 5);
    for (Form eForm : {Form::Direct, Form::Transform})
        for (int32_t lTaps : {1, 2, 5, 31, 64, 129, 700})
        {
            const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(lTaps));
            const clReference<T> Ref(vecTaps, vecIn);
            platform::VectorFIR<T> Filter;
            ASSERT_EQ(Filter.Init(vecTaps.data(), lTaps, eForm), platform::VectorStatus::Ok);
            EXPECT_EQ(Filter.Transform(), eForm == Form::Transform);
            std::vector<T> vecDelay(size_t(lTaps - 1), T(0));
            std::vector<T> vecOut(vecIn.size());
            size_t sizeDone = 0;
            for (int32_t lSize : RandomSplit(vecIn.size(), 3 * lTaps + 40, uint32_t(7 * lTaps)))
            {
                ASSERT_EQ(Filter.Filter(vecOut.data() + sizeDone, vecIn.data() + sizeDone, lSize,
                                        vecDelay.data()),
                          platform::VectorStatus::Ok);
                sizeDone += size_t(lSize);
            }
            const std::string strWhat =
                std::string(eForm == Form::Direct ? "direct, " : "transform, ") + std::to_string(lTaps) + " taps";
            EXPECT_TRUE(Ref.Matches(vecOut, strWhat));
            // The delay line ends with the last inputs, oldest first.
            for (int32_t j = 0; j < lTaps - 1; j++)
                ASSERT_EQ(vecDelay[size_t(j)], vecIn[vecIn.size() - size_t(lTaps - 1) + size_t(j)]) << strWhat;
        }
}

TEST_P(clDSPOpIPPFIRTest, DirectAndTransformFormsGiveTheSum)
{
    CheckForms<double>();
    CheckForms<float>();
}

// After a reset the impulse gives the taps back, for short and long filters.
template <class T>
void CheckReset(clDSPOp &Op)
{
    for (int32_t lTaps : {4, 2000})
    {
        const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), 9);
        Op.FIRAllocate(vecTaps.data(), lTaps);
        std::vector<T> vecNoise = RandomVector<T>(size_t(lTaps) + 50, 10);
        Op.FIRFilter(vecNoise.data(), int32_t(vecNoise.size()));
        Op.FIRReset();
        std::vector<T> vecImpulse(size_t(lTaps) + 10, T(0));
        vecImpulse[0] = T(1);
        Op.FIRFilter(vecImpulse.data(), int32_t(vecImpulse.size()));
        const T tTolerance = 64 * std::numeric_limits<T>::epsilon();
        for (size_t i = 0; i < vecImpulse.size(); i++)
            ASSERT_NEAR(vecImpulse[i], i < vecTaps.size() ? vecTaps[i] : T(0), tTolerance)
                << lTaps << " taps, output " << i;
    }
}

TEST_P(clDSPOpIPPFIRTest, ResetStartsFromZeroHistory)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    CheckReset<double>(*spOp);
    CheckReset<float>(*spOp);
}

// New taps by FIRSetCoeffs filter from the next sample on, on the history of
// the old ones, in the direct and the transform form: the outputs after the
// change are the sum with the new taps over the whole input.
template <class T>
void CheckSetCoeffs(clDSPOp &Op)
{
    const std::vector<T> vecIn = RandomVector<T>(8000, 31);
    const size_t sizeChange = 3001;
    for (int32_t lTaps : {7, 3000})
    {
        const std::vector<T> vecOld = RandomVector<T>(size_t(lTaps), 32);
        const std::vector<T> vecNew = RandomVector<T>(size_t(lTaps), 33);
        const clReference<T> Ref(vecNew, vecIn);
        Op.FIRAllocate(vecOld.data(), lTaps);
        std::vector<T> vecOut(vecIn.size());
        Op.FIRFilter(vecOut.data(), vecIn.data(), int32_t(sizeChange));
        Op.FIRSetCoeffs(vecNew.data());
        Op.FIRFilter(vecOut.data() + sizeChange, vecIn.data() + sizeChange, int32_t(vecIn.size() - sizeChange));
        for (size_t k = 0; k < sizeChange; k++)
            vecOut[k] = T(Ref.vecOut[k]);
        EXPECT_TRUE(Ref.Matches(vecOut, std::to_string(lTaps) + " taps, after FIRSetCoeffs"));
        EXPECT_EQ(std::memcmp(Op.FIRGetCoeffs(), vecNew.data(), vecNew.size() * sizeof(T)), 0);
    }
}

TEST_P(clDSPOpIPPFIRTest, SetCoeffsReplacesTheTapsTheFilterRuns)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    CheckSetCoeffs<double>(*spOp);
    CheckSetCoeffs<float>(*spOp);
}

// The history the filter keeps gives the bits of the delay-line form for the
// same calls, across many moves of the history back to the start of the work
// area: long runs of single samples around blocks of any size, a reset, and a
// delay-line call on the same filter in between.
template <class T>
void CheckKeptHistory()
{
    using Form = typename platform::VectorFIR<T>::Form;
    using platform::VectorStatus;
    const std::vector<T> vecIn = RandomVector<T>(24000, 77);
    std::vector<int32_t> vecSizes(6000, 1);
    for (int32_t lSize : RandomSplit(12000, 3000, 5))
        vecSizes.push_back(lSize);
    vecSizes.insert(vecSizes.end(), 6000, 1);
    for (Form eForm : {Form::Auto, Form::Direct, Form::Transform})
        for (int32_t lTaps : {1, 2, 31, 129, 700})
        {
            const std::string strWhat = std::to_string(int(eForm)) + " form, " + std::to_string(lTaps) + " taps";
            const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(40 + lTaps));
            platform::VectorFIR<T> Kept;
            platform::VectorFIR<T> Outside;
            ASSERT_EQ(Kept.Init(vecTaps.data(), lTaps, eForm), VectorStatus::Ok);
            ASSERT_EQ(Outside.Init(vecTaps.data(), lTaps, eForm), VectorStatus::Ok);
            std::vector<T> vecDelay(size_t(lTaps - 1), T(0));
            std::vector<T> vecKept(vecIn.size()), vecOutside(vecIn.size());
            size_t sizeDone = 0;
            for (size_t i = 0; i < vecSizes.size(); i++)
            {
                const int32_t lSize = vecSizes[i];
                if (i == 9000)
                {
                    Kept.Reset();
                    std::fill(vecDelay.begin(), vecDelay.end(), T(0));
                }
                if (i == 3000)
                {
                    std::vector<T> vecCopy = vecDelay;
                    ASSERT_EQ(Kept.Filter(vecKept.data() + sizeDone, vecIn.data() + sizeDone, lSize,
                                          vecCopy.data()),
                              VectorStatus::Ok);
                }
                else
                    ASSERT_EQ(Kept.Filter(vecKept.data() + sizeDone, vecIn.data() + sizeDone, lSize),
                              VectorStatus::Ok);
                ASSERT_EQ(Outside.Filter(vecOutside.data() + sizeDone, vecIn.data() + sizeDone, lSize,
                                         vecDelay.data()),
                          VectorStatus::Ok);
                sizeDone += size_t(lSize);
            }
            ASSERT_EQ(sizeDone, vecIn.size());
            for (size_t k = 0; k < vecIn.size(); k++)
                ASSERT_EQ(std::memcmp(&vecKept[k], &vecOutside[k], sizeof(T)), 0)
                    << strWhat << ": output " << k << " is " << vecKept[k] << ", delay-line form "
                    << vecOutside[k];
        }
}

TEST_P(clDSPOpIPPFIRTest, KeptHistoryMatchesTheDelayLineBitForBit)
{
    CheckKeptHistory<double>();
    CheckKeptHistory<float>();
}

// Runs of samples in one call give the bits of one-sample calls: runs of any
// length (past the work area, so the history moves inside a run, and across
// the kernel's groups of outputs), in place and to a destination, for every
// form; a forced transform goes one sample at a time.
template <class T>
void CheckSingly()
{
    using Form = typename platform::VectorFIR<T>::Form;
    using platform::VectorStatus;
    for (Form eForm : {Form::Auto, Form::Direct, Form::Transform})
        for (int32_t lTaps : {1, 2, 7, 31, 33, 129, 381, 700})
        {
            const std::string strWhat = std::to_string(int(eForm)) + " form, " + std::to_string(lTaps) + " taps";
            const std::vector<T> vecIn = RandomVector<T>(eForm == Form::Transform ? 3000 : 16000, 91);
            const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(60 + lTaps));
            platform::VectorFIR<T> Runs;
            platform::VectorFIR<T> Singles;
            ASSERT_EQ(Runs.Init(vecTaps.data(), lTaps, eForm), VectorStatus::Ok);
            ASSERT_EQ(Singles.Init(vecTaps.data(), lTaps, eForm), VectorStatus::Ok);
            std::vector<T> vecRuns = vecIn, vecSingles(vecIn.size());
            size_t sizeDone = 0;
            int iCall = 0;
            for (int32_t lSize : RandomSplit(vecIn.size(), 1500, uint32_t(lTaps)))
            {
                T *tpRun = vecRuns.data() + sizeDone;
                if (iCall++ % 2 == 0)
                    ASSERT_EQ(Runs.FilterSingly(tpRun, tpRun, lSize), VectorStatus::Ok);
                else
                    ASSERT_EQ(Runs.FilterSingly(tpRun, vecIn.data() + sizeDone, lSize), VectorStatus::Ok);
                for (int32_t i = 0; i < lSize; i++, sizeDone++)
                    ASSERT_EQ(Singles.Filter(&vecSingles[sizeDone], &vecIn[sizeDone], 1), VectorStatus::Ok);
            }
            ASSERT_EQ(sizeDone, vecIn.size());
            for (size_t k = 0; k < vecIn.size(); k++)
                ASSERT_EQ(std::memcmp(&vecRuns[k], &vecSingles[k], sizeof(T)), 0)
                    << strWhat << ": output " << k << " is " << vecRuns[k] << ", one at a time "
                    << vecSingles[k];
        }
}

TEST_P(clDSPOpIPPFIRTest, RunsOfSamplesMatchOneSampleCallsBitForBit)
{
    CheckSingly<double>();
    CheckSingly<float>();
}

// The transform form's spectrum product at each level against the complex
// product written out, bit for bit, for every transform size up to a few
// vectors and one of the filters' sizes.
template <class T>
void CheckSpectrumProduct()
{
    for (const int32_t lSize : {2, 4, 6, 8, 14, 16, 32, 64, 1024})
    {
        const std::vector<T> vecSpectrum = RandomVector<T>(size_t(lSize) + 2, uint32_t(40 + lSize));
        const std::vector<T> vecResponse = RandomVector<T>(size_t(lSize) + 2, uint32_t(90 + lSize));
        std::vector<T> vecWant(vecSpectrum);
        for (int32_t i = 0; i <= lSize; i += 2)
        {
            const T tRe = vecSpectrum[size_t(i)], tIm = vecSpectrum[size_t(i) + 1];
            const T tC = vecResponse[size_t(i)], tD = vecResponse[size_t(i) + 1];
            const T tAC = tRe * tC, tBD = tIm * tD, tAD = tRe * tD, tBC = tIm * tC;
            vecWant[size_t(i)] = tAC - tBD;
            vecWant[size_t(i) + 1] = tAD + tBC;
        }
        std::vector<T> vecGot(vecSpectrum);
        vecGot.push_back(T(7));
        DSP_LEVEL_CALL(VectorFIRSpectrum, vecGot.data(), vecResponse.data(), lSize);
        EXPECT_EQ(vecGot.back(), T(7)) << "size " << lSize;
        vecGot.pop_back();
        EXPECT_TRUE(SameBits(vecGot, vecWant)) << "size " << lSize;
    }
}

TEST_P(clDSPOpIPPFIRTest, SpectrumProductIsTheComplexProduct)
{
    CheckSpectrumProduct<double>();
    CheckSpectrumProduct<float>();
}

DSP_LEVEL_TEST_SUITE(clDSPOpIPPFIRTest);

// FIRFilterSamples of every variant against its own FIRFilterSample, bit for
// bit, and the refusals it shares with it.
TEST(clDSPOpIPPFIRState, FilterSamplesIsOneSampleCallsInEveryVariant)
{
    const std::vector<double> vecIn = RandomVector<double>(3000, 17);
    for (clDSPVariant eVariant : {clDSPVariant::Portable, clDSPVariant::SSE, clDSPVariant::IPP})
    {
        auto spRuns = MakeDSPOp(eVariant);
        auto spSingles = MakeDSPOp(eVariant);
        double dBuf[2] = {1.0, 2.0};
        EXPECT_THROW(spRuns->FIRFilterSamples(dBuf, dBuf, 2), std::runtime_error) << DSPVariantName(eVariant);
        spRuns->FIRDesign(0.45, 381, false);
        spSingles->FIRDesign(0.45, 381, false);
        EXPECT_EQ(spRuns->FIRFilterSamples(dBuf, dBuf, 0), 0);
        EXPECT_EQ(spRuns->FIRFilterSamples(dBuf, dBuf, -2), 0);
        EXPECT_EQ(dBuf[0], 1.0);
        std::vector<double> vecRuns(vecIn.size());
        EXPECT_EQ(spRuns->FIRFilterSamples(vecRuns.data(), vecIn.data(), 1000), 1000);
        std::copy(vecIn.begin() + 1000, vecIn.end(), vecRuns.begin() + 1000);
        EXPECT_EQ(spRuns->FIRFilterSamples(vecRuns.data() + 1000, vecRuns.data() + 1000, 2000), 2000);
        for (size_t k = 0; k < vecIn.size(); k++)
        {
            const double dSingle = spSingles->FIRFilterSample(vecIn[k]);
            ASSERT_EQ(std::memcmp(&vecRuns[k], &dSingle, sizeof(double)), 0)
                << DSPVariantName(eVariant) << ": output " << k << " is " << vecRuns[k] << ", one at a time "
                << dSingle;
        }
    }
}

TEST(clDSPOpIPPFIRState, TwoTapAverageCarriesItsHistory)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const float fTaps[2] = {0.5f, 0.5f};
    spOp->FIRAllocate(fTaps, 2);
    float fFirst[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(spOp->FIRFilter(fFirst, 3), 3);
    EXPECT_EQ(fFirst[0], 0.5f);
    EXPECT_EQ(fFirst[1], 1.0f);
    EXPECT_EQ(fFirst[2], 1.0f);
    const float fSecond[2] = {0.0f, 0.0f};
    float fOut[2] = {9.0f, 9.0f};
    EXPECT_EQ(spOp->FIRFilter(fOut, fSecond, 2), 2);
    EXPECT_EQ(fOut[0], 0.5f);
    EXPECT_EQ(fOut[1], 0.0f);
}

TEST(clDSPOpIPPFIRState, OneTapFilterScales)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double dGain = -0.75;
    spOp->FIRAllocate(&dGain, 1);
    double dBuf[3] = {1.0, -2.0, 4.0};
    EXPECT_EQ(spOp->FIRFilter(dBuf, 3), 3);
    EXPECT_EQ(dBuf[0], -0.75);
    EXPECT_EQ(dBuf[1], 1.5);
    EXPECT_EQ(dBuf[2], -3.0);
    EXPECT_EQ(spOp->FIRFilterSample(2.0), -1.5);
    const float fGain = 2.0f;
    spOp->FIRAllocate(&fGain, 1);
    EXPECT_EQ(spOp->FIRFilterSample(3.0f), 6.0f);
}

// No set-up, a released one or one of the other precision: every block and
// one-sample form refuses, while empty blocks return 0 before any check.
TEST(clDSPOpIPPFIRState, FilteringWithoutASetUpOfThePrecisionThrows)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    double dBuf[4] = {1.0, 2.0, 3.0, 4.0};
    float fBuf[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    using E = std::runtime_error;
    const std::string strFailed = "FIR process failed!";
    const auto ExpectDoubleRefused = [&] {
        ExpectMessage<E>([&] { spOp->FIRFilter(dBuf, dBuf, 4); }, strFailed);
        ExpectMessage<E>([&] { spOp->FIRFilter(dBuf, 4); }, strFailed);
        ExpectMessage<E>([&] { spOp->FIRFilterSample(1.0); }, strFailed);
    };
    const auto ExpectFloatRefused = [&] {
        ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, fBuf, 4); }, strFailed);
        ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, 4); }, strFailed);
        ExpectMessage<E>([&] { spOp->FIRFilterSample(1.0f); }, strFailed);
    };
    ExpectDoubleRefused();
    ExpectFloatRefused();
    EXPECT_EQ(spOp->FIRFilter(dBuf, 0), 0);
    EXPECT_EQ(spOp->FIRFilter(fBuf, fBuf, -3), 0);
    EXPECT_EQ(dBuf[0], 1.0);

    const double dTaps[3] = {1.0, 2.0, 3.0};
    spOp->FIRAllocate(dTaps, 3);
    ExpectFloatRefused();
    EXPECT_EQ(spOp->FIRFilter(dBuf, 2), 2);
    EXPECT_EQ(dBuf[1], 4.0);
    EXPECT_EQ(spOp->FIRFilter(dBuf, 0), 0);
    EXPECT_EQ(spOp->FIRFilter(dBuf, -1), 0);

    // A float set-up replaces the double one.
    const float fTaps[2] = {1.0f, -1.0f};
    spOp->FIRAllocate(fTaps, 2);
    ExpectDoubleRefused();
    EXPECT_EQ(spOp->FIRFilter(fBuf, 4), 4);
    EXPECT_EQ(fBuf[0], 1.0f);
    EXPECT_EQ(fBuf[3], 1.0f);

    spOp->FIRFree();
    EXPECT_EQ(spOp->FIRGetLength(), 0);
    ExpectDoubleRefused();
    ExpectFloatRefused();
    spOp->FIRReset();
    spOp->FIRFree();

    // Set up again after the release.
    spOp->FIRAllocate(dTaps, 3);
    double dImpulse[4] = {1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(spOp->FIRFilter(dImpulse, 4), 4);
    EXPECT_EQ(dImpulse[0], 1.0);
    EXPECT_EQ(dImpulse[1], 2.0);
    EXPECT_EQ(dImpulse[2], 3.0);
    EXPECT_EQ(dImpulse[3], 0.0);
}

// A set-up that throws leaves the loaded filter, its history, its precision
// and the portable state as they were.
TEST(clDSPOpIPPFIRState, FailedSetUpKeepsThePreviousFilter)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    // References: the vector filter's signal and the portable ring's signal.
    auto spRef = MakeDSPOp(clDSPVariant::Portable);
    auto spRefMT = MakeDSPOp(clDSPVariant::Portable);
    const std::vector<double> vecTaps = RandomVector<double>(300, 3);
    const std::vector<double> vecIn = RandomVector<double>(400, 4);
    const std::vector<double> vecInMT = RandomVector<double>(100, 5);
    for (clDSPOp *pOp : {spOp.get(), spRef.get(), spRefMT.get()})
        pOp->FIRAllocate(vecTaps.data(), 300);
    std::vector<double> vecScratch(200);
    spOp->FIRFilter(vecScratch.data(), vecIn.data(), 200);
    spRef->FIRFilter(vecScratch.data(), vecIn.data(), 200);
    spOp->FIRFilterMT(vecScratch.data(), vecInMT.data(), 50);
    spRefMT->FIRFilterMT(vecScratch.data(), vecInMT.data(), 50);

    const void *vpCoeffs = spOp->FIRGetCoeffs();
    using E = std::runtime_error;
    const std::vector<float> vecTapsF(4, 0.25f);
    ExpectMessage<E>([&] { spOp->FIRAllocate(vecTaps.data(), -1); }, "clAlignedAlloc::SetSize(): lAllocSize < 0");
    ExpectMessage<E>([&] { spOp->FIRAllocate(vecTapsF.data(), -4); }, "clAlignedAlloc::SetSize(): lAllocSize < 0");
    ExpectMessage<E>([&] { spOp->FIRAllocate(vecTaps.data(), 0); }, "Failed to get buffer sizes!");
    ExpectMessage<E>([&] { spOp->FIRAllocate(vecTapsF.data(), 0); }, "Failed to get buffer sizes!");
    ExpectMessage<E>([&] { spOp->FIRAllocate(static_cast<const double *>(nullptr), INT32_MAX / 8 + 1); },
                     "Failed to get buffer sizes!");
    ExpectMessage<E>([&] { spOp->FIRAllocate(static_cast<const double *>(nullptr), 5); },
                     "FIR initialization failed!");
    ExpectMessage<E>([&] { spOp->FIRAllocate(static_cast<const float *>(nullptr), 5); },
                     "FIR initialization failed!");
    EXPECT_EQ(spOp->FIRGetLength(), 300);
    EXPECT_EQ(spOp->FIRGetCoeffs(), vpCoeffs);
    float fBuf[2] = {};
    ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, 2); }, "FIR process failed!");

    // Both go on with their histories.
    std::vector<double> vecOut(200), vecRefOut(200);
    spOp->FIRFilter(vecOut.data(), vecIn.data() + 200, 200);
    spRef->FIRFilter(vecRefOut.data(), vecIn.data() + 200, 200);
    for (size_t i = 0; i < vecOut.size(); i++)
        ASSERT_NEAR(vecOut[i], vecRefOut[i], 1e-13) << "output " << i;
    std::vector<double> vecMT(50), vecRefMT(50);
    spOp->FIRFilterMT(vecMT.data(), vecInMT.data() + 50, 50);
    spRefMT->FIRFilterMT(vecRefMT.data(), vecInMT.data() + 50, 50);
    EXPECT_EQ(vecMT, vecRefMT);
}

// The forms that stay portable (pooled, decimating, weighted one-sample)
// run the portable state that the set-up loaded and its reset clears.
template <class T>
void CheckPortableForms()
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    auto spRef = MakeDSPOp(clDSPVariant::Portable);
    const std::vector<T> vecTaps = RandomVector<T>(40, 1);
    const std::vector<T> vecIn = RandomVector<T>(600, 2);
    for (clDSPOp *pOp : {spOp.get(), spRef.get()})
    {
        pOp->FIRAllocate(vecTaps.data(), 40);
        std::vector<T> vecScratch(vecIn);
        pOp->FIRFilterMT(vecScratch.data(), 100);
        pOp->FIRReset();
    }
    std::vector<T> vecMT(vecIn.size()), vecRefMT(vecIn.size());
    spOp->FIRFilterMT(vecMT.data(), vecIn.data(), int32_t(vecIn.size()));
    spRef->FIRFilterMT(vecRefMT.data(), vecIn.data(), int32_t(vecIn.size()));
    EXPECT_EQ(vecMT, vecRefMT);
    std::vector<T> vecDec(vecIn.size()), vecRefDec(vecIn.size());
    EXPECT_EQ(spOp->FIRDecimate(vecDec.data(), vecIn.data(), 3, int32_t(vecIn.size())),
              spRef->FIRDecimate(vecRefDec.data(), vecIn.data(), 3, int32_t(vecIn.size())));
    EXPECT_EQ(vecDec, vecRefDec);
    const std::vector<T> vecWeights = RandomVector<T>(40, 3);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(spOp->FIRFilterSample(vecIn[size_t(i)], vecWeights.data()),
                  spRef->FIRFilterSample(vecIn[size_t(i)], vecWeights.data()));

    // The vector filter kept its own history: it starts from zero.
    std::vector<T> vecOut(vecIn.size());
    spOp->FIRFilter(vecOut.data(), vecIn.data(), int32_t(vecIn.size()));
    EXPECT_TRUE(clReference<T>(vecTaps, vecIn).Matches(vecOut, "vector filter after the portable forms"));
}

TEST(clDSPOpIPPFIRState, PortableFormsReadThePortableState)
{
    CheckPortableForms<double>();
    CheckPortableForms<float>();
}

TEST(clDSPOpIPPFIRState, VectorFilterStatuses)
{
    using platform::VectorStatus;
    platform::VectorFIR<float> Filter;
    float fBuf[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(Filter.Filter(fBuf, fBuf, 4, nullptr), VectorStatus::NoState);
    const float fTaps[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(Filter.SetTaps(fTaps), VectorStatus::NoState);
    EXPECT_EQ(Filter.Init(fTaps, 0), VectorStatus::BadSize);
    EXPECT_EQ(Filter.Init(fTaps, (int32_t(1) << 25) + 1), VectorStatus::BadSize);
    EXPECT_EQ(Filter.Init(nullptr, 3), VectorStatus::BadArgument);
    EXPECT_FALSE(Filter.Ready());
    ASSERT_EQ(Filter.Init(fTaps, 3), VectorStatus::Ok);
    float fDelay[2] = {10.0f, 20.0f};
    EXPECT_EQ(Filter.Filter(fBuf, fBuf, -1, fDelay), VectorStatus::BadSize);
    EXPECT_EQ(Filter.Filter(fBuf, fBuf, 0, fDelay), VectorStatus::Ok);
    EXPECT_EQ(Filter.Filter(fBuf, fBuf, 2, fDelay), VectorStatus::Ok);
    EXPECT_EQ(fBuf[0], 31.0f);
    EXPECT_EQ(fBuf[1], 23.0f);
    EXPECT_EQ(fDelay[0], 1.0f);
    EXPECT_EQ(fDelay[1], 2.0f);
    EXPECT_EQ(Filter.SetTaps(nullptr), VectorStatus::BadArgument);

    // A moved filter goes on; the source is left without a set-up.
    platform::VectorFIR<float> Moved(std::move(Filter));
    EXPECT_FALSE(Filter.Ready());
    EXPECT_EQ(Moved.Taps(), 3);
    EXPECT_EQ(Moved.Filter(fBuf + 2, fBuf + 2, 2, fDelay), VectorStatus::Ok);
    EXPECT_EQ(fBuf[2], 6.0f);
    EXPECT_EQ(fBuf[3], 9.0f);
    Moved.Release();
    EXPECT_EQ(Moved.Filter(fBuf, fBuf, 1, fDelay), VectorStatus::NoState);
}

}  // namespace
