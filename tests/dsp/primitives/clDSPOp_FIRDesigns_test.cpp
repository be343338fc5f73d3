// Minimum-phase, emphasis, Lanczos, flat-top and Gaussian FIR designs of
// clDSPOp: responses measured with FFTW, the 50/15 us curve against its
// closed form and against sox, kernel values, tap counts, symmetry, refusals
// that keep the loaded filter and the FFT set-up kept across a design.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/primitives/FIRTestSupport.h"

namespace
{

// Opens the FFT fields of clDSPOp to the tests below, which check that a filter design leaves the
// caller's transform set-up as it was. It adds nothing else.
struct clFIRDesignProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::bFFTCosine;
    using clDSPOp::bFFTReal;
    using clDSPOp::lFFTSize;
    using clDSPOp::pFFTTransform;
};

// The tests index the result of Magnitudes() from 0 to iBins inclusive and take bin iBins as
// Nyquist, so this must match the transform size used there.
constexpr int iBins = 1 << 15;  // bins 0 ... iBins of the 2 iBins-point FFT

// Amplitude to decibels: 0.5 gives about -6.02. A magnitude of 0 gives minus infinity, which the
// maximum searches below pass over.
double DB(double dMagn)
{
    return 20.0 * std::log10(dMagn);
}

// ---- Minimum phase ----------------------------------------------------------

struct clMinPhaseCase
{
    // Fraction of Nyquist; a negative value asks for the high-pass.
    double dCutoff;
    int32_t lTaps;
    // 0 asks for the minimum-phase result, the one value for which the test also checks where the
    // energy lies.
    double dPhase;
};

class clDSPOpMinimumPhaseTest : public ::testing::TestWithParam<clMinPhaseCase>
{
};

// The magnitude response of the prototype survives the rebuild: equal in the
// pass band, as deep in the stop band; at phase 0 the energy comes first.
TEST_P(clDSPOpMinimumPhaseTest, KeepsMagnitudeAndFrontLoadsEnergy)
{
    const clMinPhaseCase Case = GetParam();
    auto spProto = MakeDSPOp(clDSPVariant::Portable);
    // The prototype is the plain windowed-sinc design with the same cutoff and count, loaded into
    // an operator of its own so that both filters can be compared.
    spProto->FIRDesign(Case.dCutoff, Case.lTaps, false);
    const std::vector<double> vecProto = LoadedTaps<double>(*spProto);
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    spOp->FIRDesignMinimumPhase(Case.dCutoff, Case.lTaps, Case.dPhase, false);
    const std::vector<double> vecMin = LoadedTaps<double>(*spOp);
    ASSERT_GT(vecMin.size(), 3u);

    // Pass band: where the prototype is within 0.01 dB of 1; stop band: where
    // it is below -100 dB.
    const std::vector<double> vecMagnProto = Magnitudes(vecProto);
    const std::vector<double> vecMagnMin = Magnitudes(vecMin);
    // The stop-band search starts at -400 dB, a floor that any real response exceeds.
    double dWorstPass = 0.0, dWorstStop = -400.0;
    size_t sizePass = 0, sizeStop = 0;
    for (size_t k = 0; k <= size_t(iBins); k++)
    {
        // The prototype alone decides the band a bin belongs to. Bins between the two limits lie
        // on the slope and are skipped, so the test needs no formula for the band edges and serves
        // low-pass and high-pass alike.
        const double dProto = DB(vecMagnProto[k]);
        if (std::fabs(dProto) < 0.01)
        {
            sizePass++;
            dWorstPass = std::max(dWorstPass, std::fabs(DB(vecMagnMin[k]) - dProto));
        }
        else if (dProto < -100.0)
        {
            sizeStop++;
            dWorstStop = std::max(dWorstStop, DB(vecMagnMin[k]));
        }
    }
    // At least 4096 bins must fall into each band; otherwise the limits below could hold simply
    // because nothing was measured.
    EXPECT_GT(sizePass, size_t(iBins) / 8);
    EXPECT_GT(sizeStop, size_t(iBins) / 8);
    EXPECT_LT(dWorstPass, 1e-3) << "pass-band deviation in dB";
    EXPECT_LT(dWorstStop, -95.0) << "stop band in dB";

    if (Case.dPhase == 0.0)
    {
        double dTotal = 0.0, dFront = 0.0, dProtoFront = 0.0, dProtoTotal = 0.0;
        for (size_t i = 0; i < vecMin.size(); i++)
        {
            dTotal += vecMin[i] * vecMin[i];
            // The quarter is taken from the prototype's length for both filters, since the rebuilt
            // one may have another length. For 255 taps it covers the first 63, well before the
            // prototype's peak near tap 127.
            if (i < vecProto.size() / 4)
                dFront += vecMin[i] * vecMin[i];
        }
        for (size_t i = 0; i < vecProto.size(); i++)
        {
            dProtoTotal += vecProto[i] * vecProto[i];
            if (i < vecProto.size() / 4)
                dProtoFront += vecProto[i] * vecProto[i];
        }
        EXPECT_GT(dFront / dTotal, 0.99);
        EXPECT_LT(dProtoFront / dProtoTotal, 0.01);
        // By Parseval's theorem equal magnitude responses mean equal sums of squared taps, so the
        // energy may move forward but its total must stay.
        EXPECT_NEAR(dTotal, dProtoTotal, 1e-4 * dProtoTotal);
    }
}

// Low-pass and high-pass at phase 0, then two low-passes at phases 0.5 and 1, for which only the
// magnitude is checked.
INSTANTIATE_TEST_SUITE_P(Designs, clDSPOpMinimumPhaseTest,
                         ::testing::Values(clMinPhaseCase{0.5, 255, 0.0}, clMinPhaseCase{0.25, 1025, 0.0},
                                           clMinPhaseCase{-0.5, 255, 0.0}, clMinPhaseCase{0.5, 255, 0.5},
                                           clMinPhaseCase{0.3, 127, 1.0}));

// A null at DC stays a null: the high-pass's taps still sum to about 0.
TEST(clDSPOpMinimumPhase, HighPassKeepsDCNull)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    for (int32_t lTaps : {63, 255, 1025})
    {
        spOp->FIRDesignMinimumPhase(-0.5, lTaps, 0.0, false);
        // The sum of the taps is the response at DC. The limit is far looser than for the direct
        // high-pass design, whose taps cancel to about 1e-14.
        double dSum = 0.0;
        for (double dTap : LoadedTaps<double>(*spOp))
            dSum += dTap;
        EXPECT_LT(std::fabs(dSum), 1e-6) << lTaps << " taps";
    }
}

// Long prototypes are cut where the response has decayed to the transform's
// rounding noise: the result stays about as long as the prototype.
TEST(clDSPOpMinimumPhase, LongDesignsAreCutNearTheirLength)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // The first two counts lie on either side of the length at which the prototype changes its
    // window.
    for (const int32_t lTaps : {1024, 1025, 2047, 4095})
        for (const double dPhase : {0.0, 0.5})
        {
            SCOPED_TRACE(std::to_string(lTaps) + " taps, phase " + std::to_string(dPhase));
            ASSERT_NO_THROW(spOp->FIRDesignMinimumPhase(0.3, lTaps, dPhase, false));
            EXPECT_GT(spOp->FIRGetLength(), lTaps / 2);
            // At phase 0 the result may not outgrow the prototype; other phases are allowed up to
            // twice its length.
            EXPECT_LE(spOp->FIRGetLength(), dPhase == 0.0 ? lTaps : 2 * lTaps);
        }
}

// A one-tap prototype (corner at Nyquist) becomes the three taps about
// (0, 1, 0): the cut starts one sample before the peak, at the circle's end.
TEST(clDSPOpMinimumPhase, OneTapPrototype)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    spOp->FIRDesignMinimumPhase(1.0, 255, 0.0, false);
    const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
    ASSERT_EQ(vecTaps.size(), 3u);
    EXPECT_NEAR(vecTaps[0], 0.0, 1e-12);
    EXPECT_NEAR(vecTaps[1], 1.0, 1e-12);
    EXPECT_NEAR(vecTaps[2], 0.0, 1e-12);
}

TEST(clDSPOpMinimumPhase, KeepsTheFFTSetUp)
{
    // Needed here because this test builds its probe directly instead of through MakeDSPOp.
    dsp_init();
    clFIRDesignProbe Op(dspop_magic);
    // The design transforms internally, yet an operator that had no set-up must end without one:
    // no transform object and size 0.
    Op.FIRDesignMinimumPhase(0.5, 127, 0.0, false);
    EXPECT_FALSE(Op.pFFTTransform);
    EXPECT_EQ(Op.lFFTSize, 0);

    // Now with a set-up of the caller's: size, kind and scale must all come back, although the
    // design needs transforms of its own in between.
    Op.FFTInitialize(4096, false);
    Op.FIRDesignMinimumPhase(0.5, 127, 0.0, false);
    ASSERT_TRUE(Op.pFFTTransform);
    EXPECT_EQ(Op.lFFTSize, 4096);
    EXPECT_FALSE(Op.bFFTReal);
    EXPECT_EQ(Op.FFTGetScale(), 1.0 / 4096.0);
    // The set-up still transforms: a complex impulse gives a flat spectrum.
    std::vector<CplxD> vecIn(4096, CplxD{0.0, 0.0}), vecOut(4096);
    vecIn[0].R = 1.0;
    Op.FFTComplexRaw(vecOut.data(), vecIn.data());
    // An impulse at index 0 gives 1 in every bin, so a single bin picked from the middle is enough
    // to show that the transform still runs.
    EXPECT_DOUBLE_EQ(vecOut[1234].R, 1.0);

    // A cosine set-up comes back as one.
    Op.DCTInitialize(1024);
    Op.FIRDesignMinimumPhase(-0.25, 255, 0.5, true);
    ASSERT_TRUE(Op.pFFTTransform);
    EXPECT_TRUE(Op.bFFTCosine);
    EXPECT_EQ(Op.lFFTSize, 1024);
    // Puts the complex set-up back, so that the refusal below is checked against a known size of
    // 4096.
    Op.FFTInitialize(4096, false);

    // A refused prototype changes neither the set-up nor the filter.
    const std::vector<double> vecBefore = LoadedTaps<double>(Op);
    // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception and can check its type. The text names FIRDesign() because that is where the
    // prototype request is refused.
    EXPECT_THROW(
        try { Op.FIRDesignMinimumPhase(0.5, 0, 0.0, false); } catch (const std::range_error &e) {
            EXPECT_STREQ(e.what(), "clDSPOp::FIRDesign(): lTaps <= 0");
            throw;
        },
        std::range_error);
    EXPECT_EQ(Op.lFFTSize, 4096);
    EXPECT_EQ(LoadedTaps<double>(Op), vecBefore);
}

// Every variant designs through its own transforms and gets the same filter
// (to the precision of its transforms).
TEST(clDSPOpMinimumPhase, VariantsAgree)
{
    auto spPortable = MakeDSPOp(clDSPVariant::Portable);
    // The portable variant is the reference. Phase 0.5 makes the result neither the prototype nor
    // the plain minimum-phase filter.
    spPortable->FIRDesignMinimumPhase(0.4, 383, 0.5, false);
    const std::vector<double> vecPortable = LoadedTaps<double>(*spPortable);
    for (const clDSPVariant eVariant : {clDSPVariant::SSE, clDSPVariant::IPP})
    {
        auto spOp = MakeDSPOp(eVariant);
        spOp->FIRDesignMinimumPhase(0.4, 383, 0.5, false);
        const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
        // The counts must match exactly: a cut that fell one sample apart in some variant would
        // shift or shorten the filter, and the loop below would compare unrelated taps.
        ASSERT_EQ(vecTaps.size(), vecPortable.size()) << DSPVariantName(eVariant);
        for (size_t i = 0; i < vecTaps.size(); i++)
            EXPECT_NEAR(vecTaps[i], vecPortable[i], 1e-7) << DSPVariantName(eVariant) << " " << i;
    }
}

// The float form loads the double form's taps rounded, as many of them.
TEST(clDSPOpMinimumPhase, FloatFormRoundsTheDoubleTaps)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // 0.375 and 0.25 are exact in float, so both forms receive identical requests and the taps can
    // be compared bit for bit after rounding.
    spOp->FIRDesignMinimumPhase(0.375, 255, 0.25, false);
    const std::vector<double> vecDouble = LoadedTaps<double>(*spOp);
    spOp->FIRDesignMinimumPhase(0.375f, 255, 0.25f, false);
    const std::vector<double> vecFloat = LoadedTaps<float>(*spOp);
    ASSERT_EQ(vecFloat.size(), vecDouble.size());
    for (size_t i = 0; i < vecFloat.size(); i++)
        EXPECT_EQ(vecFloat[i], double(float(vecDouble[i]))) << i;
}

// ---- Emphasis ---------------------------------------------------------------

// 50/15 us de-emphasis in dB: 10 log10((1 + (w 15us)^2) / (1 + (w 50us)^2)).
double DeEmphasisDB(double dFreq)
{
    // At 10 kHz w is about 62832, which makes a = 0.942 and b = 3.142 and the result about -7.6
    // dB. At 0 Hz it is 0 dB; for rising frequency it tends to 20 log10(15 / 50), about -10.5 dB.
    const double dOmega = 2.0 * M_PI * dFreq;
    const double a = dOmega * 15e-6, b = dOmega * 50e-6;
    return 10.0 * std::log10((1.0 + a * a) / (1.0 + b * b));
}

// One sampling rate in Hz and a direction: bDe selects de-emphasis, otherwise pre-emphasis is
// designed.
struct clEmphasisCase
{
    double dRate;
    bool bDe;
};

class clDSPOpEmphasisTest : public ::testing::TestWithParam<clEmphasisCase>
{
};

TEST_P(clDSPOpEmphasisTest, FollowsTheAnalyticCurve)
{
    const clEmphasisCase Case = GetParam();
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    if (Case.bDe)
        spOp->FIRAllocateDeEmphasis(Case.dRate, 257);
    else
        spOp->FIRAllocatePreEmphasis(Case.dRate, 257);
    const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
    // The full count is kept, with no taps trimmed from the ends, and the largest tap sits at the
    // centre, index (257 - 1) / 2 = 128.
    ASSERT_EQ(vecTaps.size(), 257u);
    size_t sizePeak = 0;
    for (size_t i = 0; i < vecTaps.size(); i++)
        if (std::fabs(vecTaps[i]) > std::fabs(vecTaps[sizePeak]))
            sizePeak = i;
    EXPECT_EQ(sizePeak, 128u);

    const std::vector<double> vecMagn = Magnitudes(vecTaps);
    double dWorst = 0.0, dWorstFreq = 0.0;
    for (size_t k = 1; k <= size_t(iBins); k++)
    {
        // Bin k in Hz: at 44.1 kHz the bins are 22050 / 32768, about 0.67 Hz, apart. Only 20 Hz to
        // 20 kHz counts, whatever the rate.
        const double dFreq = double(k) / iBins * Case.dRate / 2.0;
        if (dFreq < 20.0 || dFreq > 20000.0)
            continue;
        // Pre-emphasis is the inverse curve, which in decibels is just the opposite sign.
        const double dExpected = Case.bDe ? DeEmphasisDB(dFreq) : -DeEmphasisDB(dFreq);
        const double dError = std::fabs(DB(vecMagn[k]) - dExpected);
        if (dError > dWorst)
        {
            // The frequency is stored with the error so that a failure names the spot where the
            // curve departs most.
            dWorst = dError;
            dWorstFreq = dFreq;
        }
    }
    EXPECT_LT(dWorst, 0.1) << "dB at " << dWorstFreq << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Curves, clDSPOpEmphasisTest,
                         ::testing::Values(clEmphasisCase{44100.0, true}, clEmphasisCase{44100.0, false},
                                           clEmphasisCase{48000.0, true}, clEmphasisCase{96000.0, false}));

// sox's deemph filter at 44.1 kHz and ours agree across the audio band.
TEST(clDSPOpEmphasis, MatchesSoxDeemph)
{
    // The comparison needs an external program, so without it the test is skipped rather than
    // failed.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox not installed";
    const std::string strDir = ::testing::TempDir();
    const std::string strIn = strDir + "firdesign_impulse.f32";
    const std::string strOut = strDir + "firdesign_deemph.f32";
    constexpr int iLength = 16384;
    {
        std::vector<float> vecImpulse(iLength, 0.0f);
        // The impulse has half height; the factor 2 applied to sox's output restores the response
        // to a unit impulse.
        vecImpulse[0] = 0.5f;
        std::ofstream File(strIn, std::ios::binary);
        File.write(reinterpret_cast<const char *>(vecImpulse.data()), iLength * sizeof(float));
    }
    // Raw float files have no header, so rate and channel count are given on the command line. The
    // -D option turns dither off, as added noise would spoil the measured response.
    const std::string strCommand = "sox -D -t f32 -r 44100 -c 1 " + strIn + " -t f32 " + strOut +
                                   " deemph 2>/dev/null";
    ASSERT_EQ(std::system(strCommand.c_str()), 0);
    std::vector<float> vecSox(iLength, 0.0f);
    {
        std::ifstream File(strOut, std::ios::binary);
        File.read(reinterpret_cast<char *>(vecSox.data()), iLength * sizeof(float));
        // The read must deliver all 16384 samples; a short file would leave zeros at the end and
        // pass for a shorter response.
        ASSERT_EQ(File.gcount(), std::streamsize(iLength * sizeof(float)));
    }
    std::remove(strIn.c_str());
    std::remove(strOut.c_str());
    // The output for an impulse is the filter's impulse response, so it can be measured like a set
    // of taps. Only magnitudes are compared, because our filter peaks at tap 128 and therefore
    // delays the signal.
    std::vector<double> vecSoxTaps(vecSox.begin(), vecSox.end());
    for (double &dTap : vecSoxTaps)
        dTap *= 2.0;

    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    spOp->FIRAllocateDeEmphasis(44100.0, 257);
    const std::vector<double> vecMagn = Magnitudes(LoadedTaps<double>(*spOp));
    const std::vector<double> vecSoxMagn = Magnitudes(vecSoxTaps);
    double dWorst = 0.0;
    for (size_t k = 1; k <= size_t(iBins); k++)
    {
        const double dFreq = double(k) / iBins * 22050.0;
        if (dFreq < 20.0 || dFreq > 20000.0)
            continue;
        dWorst = std::max(dWorst, std::fabs(DB(vecMagn[k]) - DB(vecSoxMagn[k])));
    }
    EXPECT_LT(dWorst, 0.1) << "dB";
}

TEST(clDSPOpEmphasis, FloatFormsAndRefusals)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    spOp->FIRAllocatePreEmphasis(44100.0, 101);
    const std::vector<double> vecDouble = LoadedTaps<double>(*spOp);
    // 44100 is exact in float, so both overloads design for the same rate and differ only in the
    // rounding of the taps they load.
    spOp->FIRAllocatePreEmphasis(44100.0f, 101);
    const std::vector<double> vecFloat = LoadedTaps<float>(*spOp);
    ASSERT_EQ(vecFloat.size(), 101u);
    for (size_t i = 0; i < vecFloat.size(); i++)
        EXPECT_EQ(vecFloat[i], double(float(vecDouble[i]))) << i;

    spOp->FIRAllocateDeEmphasis(44100.0, 33);
    const std::vector<double> vecKept = LoadedTaps<double>(*spOp);
    EXPECT_THROW(spOp->FIRAllocateDeEmphasis(44100.0, 0), std::range_error);
    // std::range_error derives from std::runtime_error, so these two checks accept either type,
    // while the one for 0 taps insists on the narrower one. The large count 0x10000000 is 2^28.
    EXPECT_THROW(spOp->FIRAllocateDeEmphasis(44100.0, -3), std::runtime_error);
    EXPECT_THROW(spOp->FIRAllocatePreEmphasis(44100.0f, 0x10000000), std::runtime_error);
    EXPECT_EQ(LoadedTaps<double>(*spOp), vecKept);
}

// ---- Lanczos ----------------------------------------------------------------

TEST(clDSPOpLanczos, SamplesTheKernel)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // Order 1 and factor 1 sample the kernel at -1, 0 and 1, which must give exactly 0, 1, 0.
    spOp->FIRAllocateLanczos(0.0, 1, 1);
    const std::vector<double> vecOne = LoadedTaps<double>(*spOp);
    ASSERT_EQ(vecOne.size(), 3u);
    EXPECT_EQ(vecOne[0], 0.0);
    EXPECT_EQ(vecOne[1], 1.0);
    EXPECT_EQ(vecOne[2], 0.0);

    const struct
    {
        int32_t lOrder, lFactor;
        // At 2 x 2 the samples at 0.5 and 1.5 are about 0.573 and -0.064, so the sum is 1 + 2
        // (0.573 - 0.064), about 2.019: the taps are kernel values and are not scaled to gain 1.
        double dSum;  // 0: not checked
    } Cases[] = {{2, 1, 1.0}, {2, 2, 2.019}, {3, 4, 0.0}, {1, 49, 0.0}, {8, 16, 0.0}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.lOrder) + " x " + std::to_string(Case.lFactor));
        spOp->FIRAllocateLanczos(0.0, Case.lOrder, Case.lFactor);
        const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
        // The kernel spans -order to order with lFactor steps per unit, both ends included: 3 x 4
        // gives 25 taps, the centre at index 12 and x from -3 to 3.
        const int32_t n = 2 * Case.lOrder * Case.lFactor + 1;
        ASSERT_EQ(int32_t(vecTaps.size()), n);
        const int32_t m = n / 2;
        EXPECT_EQ(vecTaps[size_t(m)], 1.0);
        double dSum = 0.0;
        for (int32_t i = 0; i < n; i++)
        {
            const double dX = double(i - m) / Case.lFactor;
            EXPECT_NEAR(vecTaps[size_t(i)], clDSPOp::LanczosKernel(dX, Case.lOrder), 1e-15) << i;
            // Mirror pairs must match bit for bit, so the kernel has to treat x and -x alike.
            EXPECT_EQ(vecTaps[size_t(i)], vecTaps[size_t(n - 1 - i)]) << i;
            dSum += vecTaps[size_t(i)];
        }
        // At the outer end both sine factors of the kernel are zero up to rounding, and their
        // product is smaller still; the end taps nevertheless stay in the filter.
        EXPECT_LT(std::fabs(vecTaps[0]), 1e-30);
        if (Case.dSum != 0.0)
        {
            EXPECT_NEAR(dSum, Case.dSum, 1e-3);
        }
    }

    // The type of the first argument alone selects the float overload here.
    spOp->FIRAllocateLanczos(0.0f, 3, 4);
    const std::vector<double> vecFloat = LoadedTaps<float>(*spOp);
    spOp->FIRAllocateLanczos(0.0, 3, 4);
    const std::vector<double> vecDouble = LoadedTaps<double>(*spOp);
    ASSERT_EQ(vecFloat.size(), vecDouble.size());
    for (size_t i = 0; i < vecFloat.size(); i++)
        EXPECT_EQ(vecFloat[i], double(float(vecDouble[i])));
}

// Orders, factors and sizes out of range are refused before anything is
// loaded, also where 2ab + 1 would wrap a 32-bit count.
TEST(clDSPOpLanczos, RefusesBadSizes)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    spOp->FIRAllocateLanczos(0.0, 2, 3);
    const std::vector<double> vecKept = LoadedTaps<double>(*spOp);
    const struct
    {
        int32_t lOrder, lFactor;
        bool bRange;
    } Cases[] = {{0, 1, true}, {1, 0, true}, {-2, 3, true}, {-2, -3, true},
                 {1 << 20, 1 << 10, false}, {1 << 16, 1 << 16, false}, {0x7fffffff, 2, false}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.lOrder) + " x " + std::to_string(Case.lFactor));
        if (Case.bRange)
            EXPECT_THROW(spOp->FIRAllocateLanczos(0.0, Case.lOrder, Case.lFactor), std::range_error);
        else
            EXPECT_THROW(spOp->FIRAllocateLanczos(0.0f, Case.lOrder, Case.lFactor), std::runtime_error);
        EXPECT_EQ(LoadedTaps<double>(*spOp), vecKept);
    }
}

// ---- Flat-top and Gaussian windowed sinc ------------------------------------

enum class clWindowedKind
{
    FlatTop,
    Gaussian
};

// Picks one of the overloads: eKind the design, bFloat the precision and bWindow the alternative
// window of that design.
struct clWindowedCase
{
    clWindowedKind eKind;
    bool bFloat;
    bool bWindow;
    double dCutoff;
    int32_t lTaps;
};

// Takes the cutoff and count as separate arguments and ignores those in Case, so a test can vary
// them, for example negate the cutoff, without building a new case.
void DesignWindowed(clDSPOp &Op, const clWindowedCase &Case, double dCutoff, int32_t lTaps)
{
    if (Case.eKind == clWindowedKind::FlatTop)
    {
        // The cast selects the float overload; without it the double form would run and the float
        // cases would test nothing new.
        if (Case.bFloat)
            Op.FIRAllocateWindowed(float(dCutoff), lTaps, Case.bWindow);
        else
            Op.FIRAllocateWindowed(dCutoff, lTaps, Case.bWindow);
    }
    else if (Case.bFloat)
        Op.FIRAllocateGaussian(float(dCutoff), lTaps, Case.bWindow);
    else
        Op.FIRAllocateGaussian(dCutoff, lTaps, Case.bWindow);
}

// Taps are read back in the precision they were designed in, then returned as double in both cases
// for the comparisons.
std::vector<double> WindowedTaps(clDSPOp &Op, const clWindowedCase &Case, double dCutoff, int32_t lTaps)
{
    DesignWindowed(Op, Case, dCutoff, lTaps);
    return Case.bFloat ? LoadedTaps<float>(Op) : LoadedTaps<double>(Op);
}

class clDSPOpWindowedTest : public ::testing::TestWithParam<clWindowedCase>
{
};

// Gain 1 at DC, a flat pass band and a deep stop band for the low-pass; the
// high-pass passes Nyquist and blocks DC. lTaps even designs lTaps - 1.
TEST_P(clDSPOpWindowedTest, ResponseAndLength)
{
    const clWindowedCase Case = GetParam();
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const std::vector<double> vecLow = WindowedTaps(*spOp, Case, Case.dCutoff, Case.lTaps);
    // The case counts are even, so this designs the odd count below, 253 for 254, and must get
    // identical taps.
    EXPECT_EQ(WindowedTaps(*spOp, Case, Case.dCutoff, Case.lTaps - 1), vecLow);
    const std::vector<double> vecMagn = Magnitudes(vecLow);
    const double dTol = Case.bFloat ? 1e-6 : 1e-12;
    EXPECT_NEAR(vecMagn[0], 1.0, dTol);
    double dPass = 0.0, dStop = 0.0;
    for (size_t k = 0; k <= size_t(iBins); k++)
    {
        const double dFreq = double(k) / iBins;
        // The bands leave a wide gap about the cutoff: for 0.5 the pass band is checked below 0.25
        // and the stop band above 0.75. The slope between them is not judged.
        if (dFreq < 0.5 * Case.dCutoff)
            dPass = std::max(dPass, std::fabs(DB(vecMagn[k])));
        if (dFreq > 1.5 * Case.dCutoff)
            dStop = std::max(dStop, vecMagn[k]);
    }
    EXPECT_LT(dPass, 0.01) << "pass-band ripple in dB";
    // dStop is collected as an amplitude and converted once here. The float limit is looser
    // because rounding the taps to float raises the floor of the stop band.
    EXPECT_LT(DB(dStop), Case.bFloat ? -100.0 : -110.0) << "stop band";

    // The same case with the cutoff negated. Bin iBins is Nyquist, where the high-pass must have
    // gain 1.
    const std::vector<double> vecHigh = WindowedTaps(*spOp, Case, -Case.dCutoff, Case.lTaps);
    const std::vector<double> vecHighMagn = Magnitudes(vecHigh);
    EXPECT_LT(vecHighMagn[0], Case.bFloat ? 1e-5 : 1e-12);
    EXPECT_NEAR(vecHighMagn[size_t(iBins)], 1.0, Case.bFloat ? 1e-5 : 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, clDSPOpWindowedTest,
    ::testing::Values(clWindowedCase{clWindowedKind::FlatTop, false, false, 0.5, 254},
                      clWindowedCase{clWindowedKind::FlatTop, false, true, 0.25, 382},
                      clWindowedCase{clWindowedKind::FlatTop, true, false, 0.5, 254},
                      clWindowedCase{clWindowedKind::FlatTop, true, true, 0.3, 382},
                      clWindowedCase{clWindowedKind::Gaussian, false, false, 0.5, 254},
                      clWindowedCase{clWindowedKind::Gaussian, false, true, 0.25, 510},
                      clWindowedCase{clWindowedKind::Gaussian, true, false, 0.3, 254},
                      clWindowedCase{clWindowedKind::Gaussian, true, true, 0.5, 510}));

// The flat-top window is periodic, so its first point is about zero and it is
// not mirrored about the sinc's centre: the tap count is that of the
// untrimmed design (sinc times the object's window, gain 1) between its first
// and last tap above the threshold, and the first tap is always dropped.
TEST(clDSPOpWindowed, FlatTopTapCount)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    for (const double dCutoff : {0.5, 0.2, 0.9})
        for (const bool bWindow : {false, true})
            for (const bool bFloat : {false, true})
            {
                SCOPED_TRACE(std::to_string(dCutoff) + " " + std::to_string(bWindow) + " " +
                             std::to_string(bFloat));
                constexpr int32_t n = 255, M = 127;
                std::vector<double> vecWindow(n);
                // The window follows both the flag and the precision: flag off takes the 144
                // window in either precision, flag on the 196 one for float and the 248 one for
                // double.
                if (!bWindow)
                    spOp->WinFlatTop144(vecWindow.data(), n, true);
                else if (bFloat)
                    spOp->WinFlatTop196(vecWindow.data(), n, true);
                else
                    spOp->WinFlatTop248(vecWindow.data(), n, true);
                std::vector<double> vecDesign(n);
                double dSum = 0.0;
                for (int32_t i = 0; i < n; i++)
                {
                    const double dX = M_PI * dCutoff * (i - M);
                    vecDesign[size_t(i)] = (i == M ? 1.0 : std::sin(dX) / dX) * vecWindow[size_t(i)];
                    dSum += vecDesign[size_t(i)];
                }
                // The thresholds are the machine epsilons of float and double. They apply to the
                // taps after division by the sum, that is at gain 1.
                const double dThreshold = bFloat ? 0x1p-23 : 0x1p-52;
                int32_t lFirst = 0, lLast = n - 1;
                // Both searches stop at the centre at the latest, where the sinc is 1 and the tap
                // lies far above the threshold.
                while (!(std::fabs(vecDesign[size_t(lFirst)] / dSum) > dThreshold))
                    lFirst++;
                while (!(std::fabs(vecDesign[size_t(lLast)] / dSum) > dThreshold))
                    lLast--;
                ASSERT_GE(lFirst, 1);

                const clWindowedCase Case{clWindowedKind::FlatTop, bFloat, bWindow, dCutoff, n};
                const std::vector<double> vecTaps = WindowedTaps(*spOp, Case, dCutoff, n);
                EXPECT_EQ(int32_t(vecTaps.size()), lLast - lFirst + 1);
                EXPECT_LE(vecTaps.size(), 254u);
                size_t sizePeak = 0;
                for (size_t i = 0; i < vecTaps.size(); i++)
                    if (vecTaps[i] > vecTaps[sizePeak])
                        sizePeak = i;
                // Dropping lFirst taps at the front moves the peak from M to M - lFirst. This
                // shows that the trimming took them from the correct end, which the count alone
                // does not.
                EXPECT_EQ(int32_t(sizePeak), M - lFirst);
            }
    spOp->FIRAllocateWindowed(1.0, 255, false);
    // At cutoff 1 the sinc is zero at every tap but the centre, so trimming leaves a single one.
    EXPECT_EQ(spOp->FIRGetLength(), 1);
}

// Sinc and window share their centre, so every Gaussian design is symmetric,
// of odd length, with the sinc's centre in the middle.
TEST(clDSPOpWindowed, GaussianIsSymmetric)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // Negative cutoffs bring in high-passes, whose centre tap is built differently, and 256 is the
    // even count that must still give an odd length.
    for (const double dCutoff : {0.1, 0.5, 0.77, -0.5, -0.2})
        for (const int32_t lTaps : {105, 256, 511, 2047})
            for (const bool bWindow : {false, true})
                for (const bool bFloat : {false, true})
                {
                    SCOPED_TRACE(std::to_string(dCutoff) + " " + std::to_string(lTaps) + " " +
                                 std::to_string(bWindow) + " " + std::to_string(bFloat));
                    const clWindowedCase Case{clWindowedKind::Gaussian, bFloat, bWindow, dCutoff, lTaps};
                    const std::vector<double> vecTaps = WindowedTaps(*spOp, Case, dCutoff, lTaps);
                    const size_t n = vecTaps.size();
                    ASSERT_EQ(n % 2, 1u);
                    // Exact equality of mirrored taps also requires that trimming removes equally
                    // many at both ends.
                    for (size_t i = 0; i < n / 2; i++)
                        ASSERT_EQ(vecTaps[i], vecTaps[n - 1 - i]) << i;
                    // The middle tap must be the largest in magnitude, which ties the middle of
                    // the array to the centre of the sinc.
                    for (size_t i = 0; i < n; i++)
                        ASSERT_LE(std::fabs(vecTaps[i]), std::fabs(vecTaps[n / 2])) << i;
                }
    spOp->FIRAllocateGaussian(1.0, 255, true);
    EXPECT_EQ(spOp->FIRGetLength(), 1);
}

TEST(clDSPOpWindowed, RefusalsKeepTheFilter)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // A valid design is loaded first, so that the refusals have something they could damage.
    spOp->FIRAllocateGaussian(0.5, 101, false);
    const std::vector<double> vecKept = LoadedTaps<double>(*spOp);
    for (const int32_t lTaps : {0, -5})
    {
        try
        {
            spOp->FIRAllocateWindowed(0.5, lTaps, false);
            ADD_FAILURE() << "no throw";
        }
        catch (const std::range_error &e)
        {
            // Both windowed designs share the argument checks of FIRDesign, so the message carries
            // that name rather than that of the method called.
            EXPECT_STREQ(e.what(), "clDSPOp::FIRDesign(): lTaps <= 0");
        }
        EXPECT_THROW(spOp->FIRAllocateGaussian(0.5f, lTaps, true), std::range_error);
    }
    // A cutoff of 0 or NaN is refused too, with a valid tap count, so it is the cutoff check that
    // has to throw.
    EXPECT_THROW(spOp->FIRAllocateWindowed(0.0, 101, false), std::range_error);
    EXPECT_THROW(spOp->FIRAllocateGaussian(std::nan(""), 101, false), std::range_error);
    EXPECT_EQ(LoadedTaps<double>(*spOp), vecKept);
}

}  // namespace
