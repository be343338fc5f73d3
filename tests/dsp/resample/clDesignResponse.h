// Test helpers for polyphase designs: probes of their fields, snapshots,
// the kept window, and the measured magnitude response of a prototype that
// runs at dProtoRate (L times the input rate), relative to its DC gain.
#pragma once

#include <fftw3.h>
#include "tests/SanitizerBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/resample/clPolyphaseDesign.h"
#include "dsp/primitives/clDSPOp.h"

struct clDesignResponse
{
    double dEdgeDb;   // level at the pass-band edge
    double dFloorDb;  // highest level from the stop-band start to dProtoRate / 2
};

// The edge level is the DFT at exactly dEdgeHz, summed in long double; the
// floor is the peak of an FFTW transform zero-padded to at least 4 N points
// (2 N for designs of a million taps and more).
inline clDesignResponse MeasureDesign(const clPolyphaseDesign &Design, double dProtoRate, double dEdgeHz,
                                      double dStopHz)
{
    const int32_t lLength = Design.GetLength();
    const double *dpH = Design.GetCoefficients();
    // A phasor turned by the edge frequency, re-aimed exactly every 4096 taps.
    const long double ldRate = dProtoRate;
    const long double ldTwoPi = 6.283185307179586476925286766559L;
    const long double ldStep = ldTwoPi * static_cast<long double>(dEdgeHz) / ldRate;
    const long double ldStepCos = cosl(ldStep);
    const long double ldStepSin = sinl(ldStep);
    long double ldDC = 0.0L;
    long double ldRe = 0.0L;
    long double ldIm = 0.0L;
    long double ldCos = 1.0L;
    long double ldSin = 0.0L;
    for (int32_t j = 0; j < lLength; j++)
    {
        if (j % 4096 == 0)
        {
            const long double ldTheta = ldTwoPi * (fmodl(static_cast<long double>(dEdgeHz) * j, ldRate) / ldRate);
            ldCos = cosl(ldTheta);
            ldSin = sinl(ldTheta);
        }
        ldDC += dpH[j];
        ldRe += dpH[j] * ldCos;
        ldIm -= dpH[j] * ldSin;
        const long double ldNextCos = ldCos * ldStepCos - ldSin * ldStepSin;
        ldSin = ldSin * ldStepCos + ldCos * ldStepSin;
        ldCos = ldNextCos;
    }
    const double dDC = std::fabs(static_cast<double>(ldDC));
    clDesignResponse Response;
    Response.dEdgeDb = 20.0 * std::log10(static_cast<double>(hypotl(ldRe, ldIm)) / dDC);

    int64_t llSize = 1024;
    while (llSize < int64_t(lLength) * (lLength >= 1000000 ? 2 : 4))
        llSize *= 2;
    double *dpIn = fftw_alloc_real(size_t(llSize));
    fftw_complex *spOut = fftw_alloc_complex(size_t(llSize / 2 + 1));
    fftw_plan Plan = fftw_plan_dft_r2c_1d(int(llSize), dpIn, spOut, FFTW_ESTIMATE);
    std::copy(dpH, dpH + lLength, dpIn);
    std::fill(dpIn + lLength, dpIn + llSize, 0.0);
    fftw_execute(Plan);
    double dPeak = 0.0;
    for (int64_t k = int64_t(std::ceil(dStopHz / dProtoRate * double(llSize))); k <= llSize / 2; k++)
        dPeak = std::max(dPeak, std::hypot(spOut[k][0], spOut[k][1]));
    fftw_destroy_plan(Plan);
    fftw_free(spOut);
    fftw_free(dpIn);
    Response.dFloorDb = 20.0 * std::log10(dPeak / dDC + 1e-300);
    return Response;
}

// True in the sanitizer build, where designs of millions of taps are left to
// the Release build.
inline constexpr bool bSanitized =
#if defined(TARVANEL_ASAN)
    true;
#else
    false;
#endif

// Exposes the fields a design writes.
template <typename Design>
struct Probe : Design
{
    using Design::bDecimate;
    using Design::dInvRatio;
    using Design::dpCoeffs;
    using Design::dpWindow;
    using Design::dRatio;
    using Design::lLength;
    using Design::lPhases;
    using Design::lRatioP;
    using Design::lRatioQ;
    using Design::lTaps;
    using Design::ulWindowLen;
};

// The rates the variant and extended-precision cases convert between.
inline constexpr int32_t lA = 44100;
inline constexpr int32_t lB = 48000;
inline constexpr int32_t lC = 352800;

inline double MiddlePhaseSum(const clPolyphaseDesign &Design)
{
    std::vector<double> Phase(Design.GetTaps());
    Design.GetPhase(Phase.data(), Design.GetPhases() / 2);
    double dSum = 0.0;
    for (double d : Phase)
        dSum += d;
    return dSum;
}

enum class eWin
{
    None,
    Gaussian,
    Kaiser,
    Nuttall,
    HFT248D,
    Chebyshev
};

// The window a design should have kept, made afresh by the primitives.
inline std::vector<double> ExpectedWindow(eWin Window, double dParam, int32_t lCount)
{
    std::unique_ptr<clDSPOp> DSP(dspop_new());
    std::vector<double> W(lCount);
    switch (Window)
    {
        case eWin::Gaussian:
            DSP->WinGaussian(W.data(), dParam, lCount);
            break;
        case eWin::Kaiser:
            DSP->WinKaiserSym(W.data(), dParam, lCount);
            break;
        case eWin::Nuttall:
            DSP->WinNuttall(W.data(), lCount);
            break;
        case eWin::HFT248D:
            DSP->WinHFT248D(W.data(), lCount, true);
            break;
        case eWin::Chebyshev:
            DSP->WinDolphChebyshev(W.data(), dParam, lCount);
            break;
        case eWin::None:
            W.clear();
            break;
    }
    return W;
}

// Everything a refused Initialize must leave alone.
struct Snapshot
{
    bool bDecimate;
    int32_t lP, lQ, lPhases, lTaps, lLength;
    double dRatio, dInvRatio;
    const double *dpCoeffs;
    const double *dpWindow;
    uint32_t ulWindowLen;
    std::vector<double> Coeffs;

    template <typename P>
    explicit Snapshot(const P &D)
        : bDecimate(D.bDecimate), lP(D.lRatioP), lQ(D.lRatioQ), lPhases(D.lPhases), lTaps(D.lTaps),
          lLength(D.lLength), dRatio(D.dRatio), dInvRatio(D.dInvRatio), dpCoeffs(D.dpCoeffs),
          dpWindow(D.dpWindow), ulWindowLen(D.ulWindowLen), Coeffs(D.dpCoeffs, D.dpCoeffs + D.lLength)
    {
    }
    bool operator==(const Snapshot &O) const
    {
        return bDecimate == O.bDecimate && lP == O.lP && lQ == O.lQ && lPhases == O.lPhases && lTaps == O.lTaps &&
               lLength == O.lLength && dRatio == O.dRatio && dInvRatio == O.dInvRatio && dpCoeffs == O.dpCoeffs &&
               dpWindow == O.dpWindow && ulWindowLen == O.ulWindowLen && Coeffs == O.Coeffs;
    }
};

// A finished design and the window it kept.
struct Made
{
    std::unique_ptr<clPolyphaseDesign> spDesign;
    const double *dpWindow;
    uint32_t ulWindowLen;
};

template <typename P, typename... Args>
std::function<Made()> Make(Args... Arg)
{
    return [=] {
        auto spDesign = std::make_unique<Probe<P>>();
        spDesign->Initialize(Arg...);
        const double *dpWindow = spDesign->dpWindow;
        const uint32_t ulWindowLen = spDesign->ulWindowLen;
        return Made {std::move(spDesign), dpWindow, ulWindowLen};
    };
}

// One design of a variant class, with what its shape and window must be.
struct DesignShapeCase
{
    const char *cpName;
    std::function<Made()> fnMake;
    int32_t lP;
    int32_t lQ;
    int32_t lTaps;
    bool bDecimate;
    eWin Window;  // None: none kept, or one the phase conversion outgrew
    double dParam;
};

inline void ExpectShape(const DesignShapeCase &Case, const clPolyphaseDesign &Design)
{
    int32_t lP = 0;
    int32_t lQ = 0;
    Design.GetRatio(&lP, &lQ);
    EXPECT_EQ(lP, Case.lP);
    EXPECT_EQ(lQ, Case.lQ);
    EXPECT_EQ(Design.GetPhases(), Case.lP);
    EXPECT_EQ(Design.GetTaps(), Case.lTaps);
    EXPECT_EQ(Design.GetLength(), int64_t(Case.lP) * Case.lTaps);
    EXPECT_EQ(Design.IsDecimator(), Case.bDecimate);
}

// Measured response of one design: the level at the pass-band edge, F times
// the lower rate's Nyquist frequency (the input's for clPolyphaseOcta, whose
// cut-off is never scaled), and the stop-band floor from (2 - F) times that
// frequency (1.1 times for F = 1) up. Floors below -240 dB sit at the
// rounding noise of double coefficients and are only bounded.
struct ResponseCase
{
    const char *cpName;
    std::function<Made()> fnMake;
    int32_t lInRate;
    int32_t lOutRate;
    double dF;
    bool bInputNyquist;
    double dEdgeDb;
    double dFloorDb;
    // Heavy designs (millions of taps, or a long phase conversion) are
    // measured in the Release build only.
    bool bReleaseOnly = false;
};

inline constexpr double dNoiseFloorDb = -240.0;

inline void ExpectResponse(const ResponseCase &Case, const clPolyphaseDesign &Design)
{
    int32_t lP = 0;
    int32_t lQ = 0;
    Design.GetRatio(&lP, &lQ);
    const double dNyquist = (Case.bInputNyquist ? Case.lInRate : std::min(Case.lInRate, Case.lOutRate)) / 2.0;
    const double dStop = dNyquist * (Case.dF < 1.0 ? 2.0 - Case.dF : 1.1);
    const clDesignResponse Response = MeasureDesign(Design, double(lP) * Case.lInRate, Case.dF * dNyquist, dStop);
    testing::Test::RecordProperty("edge_db", std::to_string(Response.dEdgeDb));
    testing::Test::RecordProperty("floor_db", std::to_string(Response.dFloorDb));
    EXPECT_NEAR(Response.dEdgeDb, Case.dEdgeDb, 0.01) << Case.cpName;
    if (Case.dFloorDb < dNoiseFloorDb)
        EXPECT_LT(Response.dFloorDb, dNoiseFloorDb) << Case.cpName;
    else
        EXPECT_NEAR(Response.dFloorDb, Case.dFloorDb, 1.0) << Case.cpName;
}


// Eight threads released together each make one request; their answers.
inline std::vector<clPolyphaseDesign *> RequestFromThreads(const std::function<clPolyphaseDesign *()> &fnRequest)
{
    constexpr int iThreads = 8;
    std::latch Start(iThreads);
    std::vector<clPolyphaseDesign *> Got(iThreads, nullptr);
    std::vector<std::thread> Threads;
    for (int i = 0; i < iThreads; i++)
        Threads.emplace_back([&, i] {
            Start.arrive_and_wait();
            Got[i] = fnRequest();
        });
    for (std::thread &T : Threads)
        T.join();
    return Got;
}
