#include "dsp/resample/clFFTMultiRate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clException.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/ResponseTestSupport.h"

namespace
{

// The high-rate impulse response of an interpolator's filter: a unit impulse
// in, the output divided by the factor.
std::vector<double> FilterImpulseResponse(clFFTInterpolator &Up, int32_t lFactor, int32_t lInputs)
{
    std::vector<double> vecIn(size_t(lInputs), 0.0);
    vecIn[0] = 1.0;
    Up.Put(vecIn.data(), lInputs);
    std::vector<double> vecOut(size_t(lInputs) * size_t(lFactor));
    EXPECT_TRUE(Up.Get(vecOut.data(), int32_t(vecOut.size())));
    for (double &d : vecOut)
        d /= double(lFactor);
    return vecOut;
}

struct SizedCase
{
    bool bHighPass;
    size_t sizeLastBelow;  // the last of the 513 design bins on the lower side of the corner
};

// The sized set-up of 1024 taps at factor 2 cuts at 0.475 of the Nyquist
// frequency rounded to the 513 design bins: floor(0.475 x 513) = 243 bins
// pass (low-pass: bins 0 .. 242; high-pass: from ceil(...) = 244 on). The
// Kaiser window smooths the step around the half-way point between the last
// bin in and the first out, where FFTW finds the gain crossing -6 dB.
class clFFTMultiRateSized : public testing::TestWithParam<SizedCase>
{
};

TEST_P(clFFTMultiRateSized, CornerOnTheDesignBins)
{
    const SizedCase &c = GetParam();
    clFFTInterpolator Up;
    ASSERT_TRUE(Up.Initialize(2, 1024, static_cast<const double *>(nullptr), c.bHighPass));
    EXPECT_EQ(Up.GetFilterLength(), 1024);
    EXPECT_EQ(Up.GetDesignLength(), 1024);
    std::vector<double> vecH = FilterImpulseResponse(Up, 2, 4096);
    vecH.resize(1024);
    const int32_t lPoints = 8192;  // 16 points a design bin
    const std::vector<double> vecMag = Magnitude(vecH, lPoints);
    const size_t sizeIn = c.bHighPass ? (c.sizeLastBelow + 1) * 16 : c.sizeLastBelow * 16;
    const size_t sizeOut = c.bHighPass ? c.sizeLastBelow * 16 : (c.sizeLastBelow + 1) * 16;
    EXPECT_GT(vecMag[sizeIn], 0.5);
    EXPECT_LT(vecMag[sizeOut], 0.5);
    const double dEdge = double(c.sizeLastBelow) / 512.0;
    const BandGains Pass = c.bHighPass ? BandDb(vecMag, dEdge + 0.03, 1.0) : BandDb(vecMag, 0.0, dEdge - 0.03);
    const BandGains Stop = c.bHighPass ? BandDb(vecMag, 0.0, dEdge - 0.03) : BandDb(vecMag, dEdge + 0.03, 1.0);
    std::printf("%s: pass %.6f .. %.6f dB, stop band %.1f dB\n", c.bHighPass ? "high-pass" : "low-pass", Pass.dMin,
                Pass.dMax, -Stop.dMax);
    EXPECT_GT(Pass.dMin, -0.001);
    EXPECT_LT(Pass.dMax, 0.001);
    EXPECT_LT(Stop.dMax, -130.0);
}

INSTANTIATE_TEST_SUITE_P(Bands, clFFTMultiRateSized, testing::Values(SizedCase{false, 242}, SizedCase{true, 243}));

// Length 0 hands the length to the filter's Kaiser design (pass edge 0.475,
// stop edge 0.525 of the Nyquist frequency, 144.49 dB); both lengths read 0.
TEST(clFFTMultiRate, DesignedLengthMeetsItsEdges)
{
    for (bool bHighPass : {false, true})
    {
        clFFTInterpolator Up;
        ASSERT_TRUE(Up.Initialize(2, 0, static_cast<const double *>(nullptr), bHighPass));
        EXPECT_EQ(Up.GetFilterLength(), 0);
        EXPECT_EQ(Up.GetDesignLength(), 0);
        const std::vector<double> vecH = FilterImpulseResponse(Up, 2, 4096);
        const std::vector<double> vecMag = Magnitude(vecH, 8192);
        const BandGains Low = BandDb(vecMag, 0.0, 0.47);
        const BandGains High = BandDb(vecMag, 0.53, 1.0);
        const BandGains Pass = bHighPass ? High : Low;
        const BandGains Stop = bHighPass ? Low : High;
        std::printf("designed %s: pass %.6f .. %.6f dB, stop band %.1f dB\n", bHighPass ? "high-pass" : "low-pass",
                    Pass.dMin, Pass.dMax, -Stop.dMax);
        EXPECT_GT(Pass.dMin, -0.001);
        EXPECT_LT(Pass.dMax, 0.001);
        EXPECT_LT(Stop.dMax, -130.0);
    }
}

// A factor below 2 and a length the filter refuses (not a power of two)
// return false and leave the object not initialised, also one that was.
TEST(clFFTMultiRate, RefusedSetUpsUninitialise)
{
    const std::vector<double> vecIn(8, 1.0);
    for (const auto &[lFactor, lLength] : {std::pair{1, 1024}, std::pair{0, 1024}, std::pair{2, 1000}})
    {
        clFFTInterpolator Up;
        ASSERT_TRUE(Up.Initialize(2, 1024, static_cast<const double *>(nullptr), false));
        EXPECT_FALSE(Up.Initialize(lFactor, lLength, static_cast<const double *>(nullptr), false));
        ExpectMessage<std::runtime_error>([&] { Up.Put(vecIn.data(), 8); }, "clFFTInterpolator::Put(): !bInitialized");
        clFFTDecimator Down;
        EXPECT_FALSE(Down.Initialize(lFactor, lLength, static_cast<const float *>(nullptr), false));
        ExpectMessage<std::runtime_error>([&] { Down.Put(vecIn.data(), 8); }, "clFFTDecimator::Put(): !bInitialized");
    }
}

// Before a set-up every Put and Get throws its class's message; after one the
// same object works, and a Get before enough input leaves the destination
// alone.
TEST(clFFTMultiRate, UseBeforeSetUp)
{
    clFFTInterpolator Up;
    clFFTDecimator Down;
    std::vector<double> vecD(2048, -3.0);
    std::vector<float> vecF(8, -3.0f);
    const std::vector<std::pair<std::function<void()>, std::string>> Calls = {
        {[&] { Up.Put(vecD.data(), 8); }, "clFFTInterpolator::Put(): !bInitialized"},
        {[&] { Up.Put(vecF.data(), 8); }, "clFFTInterpolator::Put(): !bInitialized"},
        {[&] { Up.Get(vecD.data(), 8); }, "clFFTInterpolator::Get(): !bInitialized"},
        {[&] { Up.Get(vecF.data(), 8); }, "clFFTInterpolator::Get(): !bInitialized"},
        {[&] { Down.Put(vecD.data(), 8); }, "clFFTDecimator::Put(): !bInitialized"},
        {[&] { Down.Put(vecF.data(), 8); }, "clFFTDecimator::Put(): !bInitialized"},
        {[&] { Down.Get(vecD.data(), 8); }, "clFFTDecimator::Get(): !bInitialized"},
        {[&] { Down.Get(vecF.data(), 8); }, "clFFTDecimator::Get(): !bInitialized"},
    };
    for (const auto &[fnCall, strMessage] : Calls)
        ExpectMessage<std::runtime_error>(fnCall, strMessage);

    ASSERT_TRUE(Up.Initialize(2, 1024, static_cast<const double *>(nullptr), false));
    ASSERT_TRUE(Down.Initialize(2, 1024, static_cast<const double *>(nullptr), false));
    EXPECT_FALSE(Up.Get(vecD.data(), 256));
    EXPECT_FALSE(Down.Get(vecD.data(), 256));
    Up.Put(vecD.data(), 100);
    Down.Put(vecD.data(), 100);
    EXPECT_FALSE(Up.Get(vecD.data(), 256));
    EXPECT_FALSE(Down.Get(vecD.data(), 256));
    for (double d : vecD)
        ASSERT_EQ(d, -3.0);
    EXPECT_FALSE(Up.IsAccelerated());
}

// Up by 2 and down by 2 through the real filter gives the sine back, delayed
// by the two filters' half lengths (512 high-rate samples each), within the
// stop-band floor of the filters and the precision.
template <class T>
double RoundTripErrorDb()
{
    clFFTInterpolator Up;
    clFFTDecimator Down;
    EXPECT_TRUE(Up.Initialize(2, 1024, static_cast<const T *>(nullptr), false));
    EXPECT_TRUE(Down.Initialize(2, 1024, static_cast<const T *>(nullptr), false));
    const size_t sizeCount = 16384;
    const std::vector<double> vecSine = Sine(sizeCount, 0.1, 0.25);
    const std::vector<T> vecIn(vecSine.begin(), vecSine.end());
    std::vector<T> vecHigh(2 * sizeCount);
    std::vector<T> vecOut(sizeCount);
    // Blocks of odd sizes through both.
    size_t sizeUp = 0;
    for (size_t i = 0; i < sizeCount; i += 1000)
    {
        const int32_t lCount = int32_t(std::min<size_t>(1000, sizeCount - i));
        Up.Put(vecIn.data() + i, lCount);
        while (Up.Get(vecHigh.data() + sizeUp, 333))
            sizeUp += 333;
    }
    Down.Put(vecHigh.data(), int32_t(sizeUp));
    // The filter hands out whole blocks of 1024.
    const size_t sizeDown = sizeUp / 2048 * 1024;
    EXPECT_GT(sizeDown, 8000u);
    EXPECT_TRUE(Down.Get(vecOut.data(), int32_t(sizeDown)));
    double dMax = 0.0;
    for (size_t n = 1024; n < sizeDown; n++)
        dMax = std::max(dMax, std::fabs(double(vecOut[n]) - vecSine[n - 512]));
    return Db(dMax);
}

TEST(clFFTMultiRate, RoundTripReturnsTheSine)
{
    const double dDouble = RoundTripErrorDb<double>();
    const double dFloat = RoundTripErrorDb<float>();
    std::printf("x2 / 2 round trip: peak error %.1f dB (double), %.1f dB (float)\n", dDouble, dFloat);
    EXPECT_LT(dDouble, -130.0);
    EXPECT_LT(dFloat, -110.0);
}

// A polyphase design loaded as the filter: the interpolator's impulse
// response is the design's taps (scaled by 1/L, then by L), zero-padded to a
// power of two; -L is L; negating the peak flips exactly that tap.
TEST(clFFTMultiRate, FilterFromADesign)
{
    clPolyphaseDesign Design;
    Design.Initialize(4, true, false);
    const int32_t lLength = Design.GetLength();
    const double *dpCoeffs = Design.GetCoefficients();
    const std::vector<double> vecCoeffs(dpCoeffs, dpCoeffs + lLength);
    const int32_t lPadded = clDSPOp::ToPowerOfTwo(lLength);
    ASSERT_GT(lPadded, lLength);

    for (const auto &[lFactor, bNegate] : {std::pair{4, false}, std::pair{-4, false}, std::pair{4, true}})
    {
        clFFTInterpolator Up;
        ASSERT_TRUE(Up.InitializeFromDesign(lFactor, Design, bNegate));
        EXPECT_EQ(Up.GetFilterLength(), lPadded);
        EXPECT_EQ(Up.GetDesignLength(), lLength);
        EXPECT_EQ(Up.GetDelay(), (lLength + 2 * lPadded) / 4);
        const std::vector<double> vecH = FilterImpulseResponse(Up, 4, lPadded);
        size_t sizePeak = 0;
        for (size_t k = 1; k < size_t(lLength); k++)
            if (std::fabs(vecCoeffs[k]) > std::fabs(vecCoeffs[sizePeak]))
                sizePeak = k;
        for (size_t k = 0; k < vecH.size(); k++)
        {
            double dWant = k < size_t(lLength) ? vecCoeffs[k] / 4.0 : 0.0;
            if (bNegate && k == sizePeak)
                dWant = -dWant;
            ASSERT_NEAR(vecH[k], dWant, 1e-13) << "factor " << lFactor << ", tap " << k;
        }
    }

    // The float form, and the decimator keeping samples 0, L, 2L, ... of the
    // convolution with the scaled taps.
    clFFTDecimator Down;
    ASSERT_TRUE(Down.InitializeFromDesignFloat(4, Design, false));
    const std::vector<float> vecIn = RandomVector<float>(size_t(lPadded) * 4, 21);
    Down.Put(vecIn.data(), int32_t(vecIn.size()));
    std::vector<float> vecOut(static_cast<size_t>(lPadded));
    ASSERT_TRUE(Down.Get(vecOut.data(), lPadded));
    for (size_t i = 0; i < vecOut.size(); i += 7)
    {
        double dRef = 0.0;
        for (size_t k = 0; k < size_t(lLength) && k <= 4 * i; k++)
            dRef += vecCoeffs[k] / 4.0 * double(vecIn[4 * i - k]);
        ASSERT_NEAR(vecOut[i], dRef, 2e-6) << "output " << i;
    }
    EXPECT_EQ(Down.GetDelay(), lLength + 2 * lPadded);
}

TEST(clFFTMultiRate, FactorZeroFromADesignThrows)
{
    clPolyphaseDesign Design;
    Design.Initialize(2, true, false);
    clFFTInterpolator Up;
    ASSERT_TRUE(Up.InitializeFromDesign(2, Design, false));
    ExpectMessage<std::range_error>([&] { Up.InitializeFromDesign(0, Design, false); },
                                    "clFFTMultiRate::InitializeFromDesign(): lFactor == 0");
    const double dOne = 1.0;
    ExpectMessage<std::runtime_error>([&] { Up.Put(&dOne, 1); }, "clFFTInterpolator::Put(): !bInitialized");
    clPolyphaseDesign Empty;
    EXPECT_FALSE(Up.InitializeFromDesign(2, Empty, false));
}

// The set-up by arguments builds the design they name and loads it as the
// design form does: the same outputs bit for bit as the design form with
// that design (Lanczos of the given order or 65535, the shared extended type
// 2 of the given length or L x 4096), -L as L, the peak negated on request.
TEST(clFFTMultiRate, FilterFromTheNamedDesign)
{
    struct NamedCase
    {
        int32_t lFactor;
        int32_t lSize;
        bool bNegatePeak;
        bool bLanczos;
        int32_t lDesignLength;  // 0: the named design's
        int32_t lFilterLength;  // 0: the design length's power of two
    };
    const std::vector<NamedCase> Cases = {
        {2, 0, false, true, 262142, 262144}, {-4, 40, false, true, 0, 0}, {4, 40, true, true, 0, 0},
        {2, 0, false, false, 0, 0},          {-2, 1000, true, false, 0, 0},
    };
    const std::vector<double> vecIn = RandomVector<double>(1536, 5);
    for (const NamedCase &c : Cases)
    {
        const int32_t m = std::abs(c.lFactor);
        const std::string strCase = std::to_string(c.lFactor) + " " + std::to_string(c.lSize) +
                                    (c.bLanczos ? " Lanczos" : " extended") + (c.bNegatePeak ? ", peak negated" : "");
        clPolyphaseLanczos Lanczos;
        const clPolyphaseDesign *spDesign = &Lanczos;
        if (c.bLanczos)
            Lanczos.Initialize(m, uint16_t(c.lSize == 0 ? 65535 : c.lSize), false);
        else
            spDesign = clPolyphaseExt::GetSharedByRatio(m, 2, c.lSize == 0 ? m * 4096 : c.lSize);
        clFFTInterpolator Named;
        clFFTInterpolator Direct;
        clFFTDecimator NamedFloat;
        clFFTDecimator DirectFloat;
        ASSERT_TRUE(Named.InitializeFromDesign(c.lFactor, c.lSize, 0, c.bNegatePeak, c.bLanczos)) << strCase;
        ASSERT_TRUE(Direct.InitializeFromDesign(m, *spDesign, c.bNegatePeak)) << strCase;
        ASSERT_TRUE(NamedFloat.InitializeFromDesignFloat(c.lFactor, c.lSize, 0, c.bNegatePeak, c.bLanczos));
        ASSERT_TRUE(DirectFloat.InitializeFromDesignFloat(m, *spDesign, c.bNegatePeak));
        EXPECT_EQ(Named.GetFactor(), m) << strCase;
        EXPECT_EQ(Named.GetDesignLength(), c.lDesignLength != 0 ? c.lDesignLength : spDesign->GetLength()) << strCase;
        EXPECT_EQ(Named.GetFilterLength(),
                  c.lFilterLength != 0 ? c.lFilterLength : clDSPOp::ToPowerOfTwo(spDesign->GetLength()))
            << strCase;
        EXPECT_EQ(NamedFloat.GetDesignLength(), Named.GetDesignLength()) << strCase;

        std::vector<double> vecNamed(vecIn.size() * size_t(m)), vecDirect(vecNamed.size());
        Named.Put(vecIn.data(), int32_t(vecIn.size()));
        Direct.Put(vecIn.data(), int32_t(vecIn.size()));
        const bool bReady = Named.Get(vecNamed.data(), int32_t(vecNamed.size()));
        EXPECT_EQ(Direct.Get(vecDirect.data(), int32_t(vecDirect.size())), bReady) << strCase;
        EXPECT_TRUE(SameBits(vecNamed, vecDirect)) << strCase;

        const std::vector<float> vecLow = RandomVector<float>(size_t(Named.GetFilterLength()) * 2, 6);
        std::vector<float> vecNamedLow(vecLow.size() / size_t(m)), vecDirectLow(vecNamedLow.size());
        NamedFloat.Put(vecLow.data(), int32_t(vecLow.size()));
        DirectFloat.Put(vecLow.data(), int32_t(vecLow.size()));
        ASSERT_TRUE(NamedFloat.Get(vecNamedLow.data(), int32_t(vecNamedLow.size()))) << strCase;
        ASSERT_TRUE(DirectFloat.Get(vecDirectLow.data(), int32_t(vecDirectLow.size()))) << strCase;
        EXPECT_TRUE(SameBits(vecNamedLow, vecDirectLow)) << strCase;
    }
}

// A factor 0 (or one without a 32-bit magnitude) is the design's range
// error, and the object is no longer initialised.
TEST(clFFTMultiRate, FactorZeroForTheNamedDesignThrows)
{
    const double dOne = 1.0;
    for (bool bLanczos : {true, false})
        for (int32_t lFactor : {0, INT32_MIN})
        {
            clFFTInterpolator Up;
            ASSERT_TRUE(Up.InitializeFromDesign(2, 16, 0, false, bLanczos));
            ExpectMessage<std::range_error>([&] { Up.InitializeFromDesign(lFactor, 16, 0, false, bLanczos); },
                                            bLanczos ? "lRatioP <= 0" : "clPolyphaseExt::Initialize(): lRatioP == 0");
            ExpectMessage<std::runtime_error>([&] { Up.Put(&dOne, 1); }, "clFFTInterpolator::Put(): !bInitialized");
        }
}

// The delay figures: (design + 2 x filter length) / L in input samples for
// the interpolator, not divided for the decimator.
TEST(clFFTMultiRate, DelayFigures)
{
    struct UpProbe : public clFFTInterpolator
    {
        void Set(int32_t lL, int32_t lFilter, int32_t lDesign)
        {
            lFactor = lL;
            lFilterLength = lFilter;
            lDesignLength = lDesign;
        }
    };
    struct DownProbe : public clFFTDecimator
    {
        void Set(int32_t lL, int32_t lFilter, int32_t lDesign)
        {
            lFactor = lL;
            lFilterLength = lFilter;
            lDesignLength = lDesign;
        }
    };
    UpProbe Up;
    DownProbe Down;
    Up.Set(4, 1024, 1000);
    Down.Set(4, 1024, 1000);
    EXPECT_EQ(Up.GetDelay(), 762);
    EXPECT_EQ(Down.GetDelay(), 3048);
}

}  // namespace

// A design set-up takes samples of its own precision only, as the filter's do.
TEST(clFFTMultiRate, DesignSetUpKeepsItsPrecision)
{
    clPolyphaseDesign Design;
    Design.Initialize(4, true, false);
    clFFTInterpolator Up;
    clFFTDecimator Down;
    ASSERT_TRUE(Up.InitializeFromDesign(4, Design, false));
    ASSERT_TRUE(Down.InitializeFromDesignFloat(4, Design, false));
    std::vector<double> vecD(64, 0.5);
    std::vector<float> vecF(64, 0.5f);
    ExpectMessage<clXFilter>([&] { Up.Put(vecF.data(), 64); }, "clFilter::Put(): precision differs from the set-up");
    ExpectMessage<clXFilter>([&] { Up.Get(vecF.data(), 1); }, "clFilter::Get(): precision differs from the set-up");
    ExpectMessage<clXFilter>([&] { Down.Put(vecD.data(), 64); }, "clFilter::Put(): precision differs from the set-up");
    ExpectMessage<clXFilter>([&] { Down.Get(vecD.data(), 1); }, "clFilter::Get(): precision differs from the set-up");
}
