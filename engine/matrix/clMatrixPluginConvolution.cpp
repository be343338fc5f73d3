/*
 * Builds one convolution filter from a list of impulse files and runs the audio blocks through it.
 * The constructor reads the settings that LoadImpulses depends on, then has it bring each file to
 * the plug-in's rate, combine them and create the filter. Process and Reset act only once
 * bInitialized reports that this succeeded. The object owns its DSP helper and filter through raw
 * pointers, which Release frees.
 */
#include "engine/matrix/clMatrixPluginConvolution.h"

#include <memory>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "engine/ImpulseResponse.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

clString Quoted(const clString &strText)
{
    return clString("\"") + strText + "\"";
}

// A fresh resampler from uFileRate to uTargetRate with the design for that
// direction.
void DesignResampler(clPolyphase &Resampler, uint32_t uFileRate, uint32_t uTargetRate)
{
    const auto lIn = int32_t(uFileRate);
    const auto lOut = int32_t(uTargetRate);
    // Lowering and raising the rate use different designs. Equal rates do not get here, as
    // LoadImpulses resamples only when the rates differ.
    if (uFileRate > uTargetRate)
    {
        if (!clPolyphaseExt::CanConvert(lIn, lOut, 3))
            throw clXMatrixPlugin("unsupported rate combination");
        auto upDesign = std::make_unique<clPolyphaseExt>();
        upDesign->Initialize(lIn, lOut, 3, 1048576);
        Resampler.Initialize(*upDesign);
    }
    else
    {
        if (!clPolyphaseDesign::CanConvert(lIn, lOut))
            throw clXMatrixPlugin("unsupported rate combination");
        auto upDesign = std::make_unique<clPolyphaseHalfband>();
        upDesign->Initialize(lIn, lOut, 7.0);
        Resampler.Initialize(*upDesign);
    }
}

}  // namespace

clMatrixPluginConvolution::clMatrixPluginConvolution(uint32_t uSampleRate, const clString &strSpec,
                                                     const clXmlElement &Settings,
                                                     const std::vector<clString> &vecImpulses)
    : clMatrixPlugin(uSampleRate, strSpec)
{
    if (uSampleRate == 0)
        return;
    // Needed before loading, since reading, resampling and combining the impulses all work through
    // it.
    pDSP = dspop_new();
    try
    {
        const clString *pValue = nullptr;
        const char *cpEngine = "overlap-add";
        // Only an engine value of 0 switches to overlap-save. An absent attribute or another
        // number keeps the default type 2, overlap-add.
        if (Settings.GetAttribute(&pValue, "engine") && pValue->ToInt() == 0)
        {
            iConvolutionType = 1;
            cpEngine = "overlap-save";
        }
        if (Settings.GetAttribute(&pValue, "expand_hf"))
            bExpandHF = pValue->ToInt() != 0;
        bInitialized = LoadImpulses(uSampleRate, vecImpulses);
        if (bInitialized)
            Log.Add(' ', (clString("Convolution plugin initialized for ") + clString(uSampleRate) + " using engine " +
                          cpEngine)
                             .c_str());
    }
    catch (const clException &X)
    {
        // The destructor does not run for an object whose constructor throws, so both handlers
        // must free the pointers themselves.
        Release();
        clRethrow<clXMatrixPlugin>(
            (clString("clMatrixPluginConvolution::clMatrixPluginConvolution(") + Quoted(strSpec) + "): ").c_str(), X);
    }
    catch (...)
    {
        Release();
        throw;
    }
}

clMatrixPluginConvolution::~clMatrixPluginConvolution()
{
    Release();
}

void clMatrixPluginConvolution::Release()
{
    delete pDSP;
    // Cleared after deletion, so a second Release does no harm.
    pDSP = nullptr;
    delete pFilter;
    pFilter = nullptr;
}

bool clMatrixPluginConvolution::LoadImpulses(uint32_t uSampleRate, const std::vector<clString> &vecImpulses)
{
    // Zeroed first, so a file that fails to load leaves no stale length from an earlier call.
    iFilterLength = 0;
    clDSPAlloc Accumulated;
    int32_t lAccumulated = 0;
    for (const clString &strName : vecImpulses)
    {
        clWaveIO Wave;
        uint32_t uRate = 0;
        const uint64_t uiCount = OpenImpulse(Wave, strName, uRate);
        clDSPAlloc Buffer;
        ReadImpulse(Wave, uiCount, uiCount, Buffer);
        auto lSamples = int32_t(uiCount);
        Log.Add(' ', (clString("Impulse response read from file ") + strName + " (" + clString(uiCount) + ") = " +
                      clString(ImpulseDcGain(*pDSP, static_cast<const double *>(Buffer.GetPtr()), lSamples)) + " dB")
                         .c_str());
        if (uRate != uSampleRate)
        {
            const double dRatio = double(uSampleRate) / double(uRate);
            // A new resampler for each file, because the design depends on that file's rate and no
            // history may carry over from the previous one.
            clPolyphase Resampler;
            DesignResampler(Resampler, uRate, uSampleRate);
            ResampleImpulse(*pDSP, Resampler, Buffer, lSamples, dRatio);
            Log.Add(' ', (clString("Impulse response ") + Quoted(strName) + " resampled with ratio: " +
                          clString(dRatio))
                             .c_str());
            // Only a raised rate leaves an empty band to fill: a 44100 Hz file holds nothing above
            // 22050 Hz, while at 96000 Hz the band reaches 48000 Hz.
            if (dRatio > 1.0 && bExpandHF)
            {
                lSamples = ExpandHF(*pDSP, Buffer, lSamples, dRatio);
                Log.Add(' ', (clString("HF expansion for ") + Quoted(strName)).c_str());
            }
        }
        // Combining comes after the rate conversion, since responses can only be combined sample
        // by sample at one common rate.
        CombineImpulses(*pDSP, Accumulated, lAccumulated, static_cast<const double *>(Buffer.GetPtr()), lSamples);
    }
    iFilterLength = lAccumulated;
    // An empty list ends here too. The constructor then leaves the plug-in uninitialized, and
    // audio passes unchanged.
    if (lAccumulated < 1)
        return false;
    const auto *dpResponse = static_cast<const double *>(Accumulated.GetPtr());
    delete pFilter;
    // Cleared before Create, so that if it throws, Release does not delete the old filter a second
    // time.
    pFilter = nullptr;
    pFilter = clFilter::Create();
    if (!pFilter->Initialize(dpResponse, lAccumulated, iConvolutionType))
        return false;
    PrimeFilter(*pFilter);
    if (pFilter->IsAccelerated())
        iOffloadCount.fetch_add(1);
    double dMin = 0.0;
    double dMax = 0.0;
    pDSP->MinMax(&dMin, &dMax, dpResponse, lAccumulated);
    Log.Add(' ', (clString("Convolution filter of length ") + clString(lAccumulated) + " initialized " + " = " +
                  clString(GetPeakGain(dpResponse, lAccumulated)) + " dB (" + clString(dMin) + " - " +
                  clString(dMax) + ")")
                     .c_str());
    return true;
}

void clMatrixPluginConvolution::Process(double *dpBuffer, uint32_t uCount)
{
    if (!bInitialized)
        return;
    // Input and output share the buffer, so Put must take the samples before Get overwrites them.
    // When Get has nothing to deliver, the piece is zeroed; otherwise the unfiltered input would
    // be heard.
    ForEachPiece(dpBuffer, uCount, [this](double *dpPiece, int32_t lCount) {
        pFilter->Put(dpPiece, lCount);
        if (!pFilter->Get(dpPiece, lCount))
            pDSP->Zero(dpPiece, lCount);
    });
}

void clMatrixPluginConvolution::Reset()
{
    if (!bInitialized)
        return;
    pFilter->Reset();
    // Priming follows the reset just as it follows creation in LoadImpulses, so Process meets the
    // same starting state both times.
    PrimeFilter(*pFilter);
}

int clMatrixPluginConvolution::GetOffloadCount()
{
    return iOffloadCount.load();
}
