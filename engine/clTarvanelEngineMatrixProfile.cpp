// The matrix profile commands: the active profile's name, switching it, and
// the measured response of one channel's pipeline.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "engine/clTarvanelEngine.h"
#include "system/clXmlElement.h"

namespace
{
constexpr uint32_t uResponseRate = 100000;
constexpr int32_t lResponseImpulse = 1 << 21;
constexpr int32_t lResponsePoints = lResponseImpulse / 2 + 1;

// Whether Op's forward real transform has a positive exponent (the portable
// forms) rather than the vector library's negative one: one sample at
// position 1 of four gives bin 1 = e^(+-i pi/2). Leaves a 4-point set-up.
bool ForwardExponentPositive(clDSPOp &Op)
{
    Op.FFTInitialize(4, true);
    alignas(64) const double dImpulse[4] = {0.0, 1.0, 0.0, 0.0};
    alignas(64) CplxD Bins[3] = {};
    Op.FFTRaw(Bins, dImpulse);
    return Bins[1].I > 0.0;
}
}  // namespace

clString clTarvanelEngine::GetMatrixProfile()
{
    return strMatrixProfile;
}

bool clTarvanelEngine::MatrixSetProfile(const char *cpName)
{
    strMatrixProfile = cpName != nullptr ? cpName : "";
    Log.Add('&', (std::string("Set matrix profile: ") + strMatrixProfile.c_str()).c_str());
    try
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        InitMatrix(nullptr);
        ApplyVolume(dVolume, bInvertPhase, true);
        return true;
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::MatrixSetProfile(): ", X);
    }
}

void clTarvanelEngine::MatrixGetResponse(const clXmlElement *pMatrix, uint32_t uChannel,
                                         std::vector<MatrixResponsePoint> &vecPoints)
{
    if (uChannel >= ENGINE_CHANNELS)
        throw clXTarvanelEngine("clTarvanelEngine::MatrixGetResponse(): channel out of range");
    try
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        const uint32_t uSavedRate = uBaseRate;
        std::unique_ptr<clDSPOp> upOp(dspop_new());
        if (GetState() != ENGINE_STOPPED)
            StopNL();
        uBaseRate = uResponseRate;
        InitMatrix(pMatrix);

        clDSPAlloc Impulse;
        auto *dpImpulse = static_cast<double *>(Impulse.SetSize(int64_t(lResponseImpulse) * int64_t(sizeof(double))));
        std::fill(dpImpulse, dpImpulse + lResponseImpulse, 0.0);
        dpImpulse[0] = 1.0;
        for (const std::shared_ptr<clMatrixPlugin> &spPlugin : ProcessList[uChannel])
            spPlugin->Process(dpImpulse, uint32_t(lResponseImpulse));
        upOp->Mul(dpImpulse, ChannelMap[uChannel].dGain, lResponseImpulse);

        clDSPAlloc Bins;
        clDSPAlloc Levels;
        clDSPAlloc Phases;
        auto *spBins = static_cast<CplxD *>(Bins.SetSize(int64_t(lResponsePoints) * int64_t(sizeof(CplxD))));
        auto *dpLevels = static_cast<double *>(Levels.SetSize(int64_t(lResponsePoints) * int64_t(sizeof(double))));
        auto *dpPhases = static_cast<double *>(Phases.SetSize(int64_t(lResponsePoints) * int64_t(sizeof(double))));
        std::unique_ptr<clDSPOp> upTransform(dspop_new());
        const bool bConjugate = ForwardExponentPositive(*upTransform);
        upTransform->FFTInitialize(lResponseImpulse, true);
        upTransform->FFTRaw(spBins, dpImpulse);
        upTransform->MagnitudeDB(dpLevels, spBins, lResponsePoints);
        upTransform->Phase(dpPhases, spBins, lResponsePoints);
        // The phase is that of H(e^jw) whichever form of the DSP object the
        // environment gave: the portable transforms' spectra of a real block
        // are the conjugates of the vector library's.
        if (bConjugate)
            upTransform->Negate(dpPhases, lResponsePoints);

        vecPoints.reserve(vecPoints.size() + size_t(lResponsePoints));
        for (int32_t i = 0; i < lResponsePoints; i++)
            vecPoints.push_back({double(i) * 50000.0 / double(lResponsePoints), std::isfinite(dpLevels[i]) ? dpLevels[i] : -300.0,
                                 std::isfinite(dpPhases[i]) ? dpPhases[i] : 0.0});

        uBaseRate = uSavedRate;
        InitMatrix(nullptr);
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::MatrixGetResponse(): ", X);
    }
}
