// The channels' convolution: settings, measuring and loading the impulse
// responses, one resampler design shared by every channel.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/resample/clFilter.h"
#include "engine/EngineInfo.h"
#include "engine/ImpulseResponse.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"

// Reads the convolution settings, measures the impulse responses, designs one resampler if their
// rate is known, and then builds a filter for each configured channel in parallel. Measuring has
// to come first, because all channels are loaded with the longest length and must share one
// sampling rate. Errors in the settings or files surface as one engine exception with a common
// prefix. bConvolutionEnabled turns true only at the very end, so a failed or absent set-up leaves
// SubmitConvolution doing nothing.
void clTarvanelEngine::InitConvolution()
{
    try
    {
        SetUpConvolution();
    }
    catch (const std::exception &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::InitConvolution(): ", X);
    }
}

// Starts from a full reset, so nothing from the previous track's set-up survives an early return
// or an exception.
void clTarvanelEngine::SetUpConvolution()
{
    bConvolutionEnabled = false;
    bExpandHF = false;
    iConvolutionType = OverlapAdd;
    dConvolutionGain = 1.0;
    for (uint32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        // The modulator has been given a pointer to this filter, so it must be detached before the
        // filter is deleted.
        if (DeltaSigma[i] != nullptr)
            DeltaSigma[i]->SetConvolutionFilter(nullptr);
        delete ConvolutionFilter[i];
        ConvolutionFilter[i] = nullptr;
        bChannelConvolution[i] = false;
        ImpulseList[i].clear();
    }
    // Clears this one bit and leaves the others alone; it is set again below when at least one
    // filter reports acceleration.
    uOffloadFlags &= ~2u;

    clXmlElement *pConvolution = nullptr;
    const clString *pValue = nullptr;
    // Missing settings are no error: convolution simply stays off.
    if (uBaseRate == 0 || XmlEngine == nullptr || !XmlEngine->GetElement(&pConvolution, "convolution") ||
        !pConvolution->GetAttribute(&pValue, "enabled") || pValue->ToInt() == 0)
        return;
    if (pConvolution->GetAttribute(&pValue, "expand_hf"))
        bExpandHF = pValue->ToInt() != 0;
    if (pConvolution->GetAttribute(&pValue, "engine"))
    {
        // Zero selects overlap-save and any other value overlap-add, which is also the default
        // without the attribute.
        iConvolutionType = pValue->ToInt() != 0 ? OverlapAdd : OverlapSave;
        Info(iConvolutionType == OverlapAdd ? "Convolution engine: overlap-add" : "Convolution engine: overlap-save");
    }
    if (pConvolution->GetAttribute(&pValue, "gain_comp"))
    {
        const double dDecibels = pValue->ToDouble();
        Info(clString("Convolution gain compensation: ") + clString(dDecibels));
        // Converts decibels to a linear factor: -6 dB becomes about 0.501.
        dConvolutionGain = std::pow(10.0, dDecibels / 20.0);
    }
    for (clXmlElement *pImpulse : pConvolution->listElements)
    {
        if (!pImpulse->strName.Equals("impulse"))
            continue;
        const uint32_t uChannel = pImpulse->GetAttribute("channel").ToUInt();
        if (uChannel < ENGINE_CHANNELS)
            ParseProcess(uChannel, pImpulse->GetAttribute("wav"), ImpulseList[uChannel]);
    }

    // First pass, run serially: it finds the longest response and checks that the files agree on
    // one sampling rate, so a single resampler design can serve every channel.
    uint64_t uiLongest = 0;
    uint32_t uImpulseRate = 0;
    for (uint32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        if (ImpulseList[i].empty())
            continue;
        std::vector<uint32_t> vecRates;
        uiLongest = std::max(uiLongest, GetImpulseLength(i, ImpulseList[i], vecRates));
        if (vecRates.empty())
            vecRates.push_back(0);
        for (const uint32_t uRate : vecRates)
        {
            if (uImpulseRate == 0)
                uImpulseRate = uRate;
            else if (uRate != uImpulseRate)
                throw clXTarvanelEngine("inconsistent impulse response sampling rates");
        }
    }
    Info(clString("Longest IR: ") + clString(uiLongest));
    // Ends without an exception, and convolution stays disabled.
    if (uiLongest == 0)
    {
        Log.Add('?', "Zero length impulse responses");
        return;
    }

    // Must be done before the parallel loop, in which each channel uses its own PolyphaseIR entry.
    if (uImpulseRate != 0)
        PrepareImpulseResampler(uImpulseRate);

    // Atomic because the loop's threads count into them. An exception may not leave an OpenMP loop
    // body, so LoadImpulseResponse catches its own and returns false, and the throw follows after
    // the loop.
    std::atomic<int32_t> iFailures(0);
    std::atomic<int32_t> iAccelerated(0);
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        bChannelConvolution[i] = false;
        if (ImpulseList[i].empty())
            Log.Add('#', (clString("No impulse response for channel ") + clString(i)).c_str());
        else
        {
            bChannelConvolution[i] = LoadImpulseResponse(uint32_t(i), uiLongest, ImpulseList[i], lImpulseLength[i]);
            if (!bChannelConvolution[i])
                iFailures++;
        }
        if (ConvolutionFilter[i] != nullptr && ConvolutionFilter[i]->IsAccelerated())
            iAccelerated++;
    }
    if (iFailures != 0)
        throw clXTarvanelEngine("failed to load impulse response(s)");
    if (iAccelerated != 0)
        uOffloadFlags |= 2u;
    for (uint32_t i = 0; i < ENGINE_CHANNELS; i++)
        if (bChannelConvolution[i])
            lLongestFilter = std::max(lLongestFilter, int64_t(lImpulseLength[i]));
    bConvolutionEnabled = true;
    Info("Convolution engine ready and enabled");
}

// Chooses the design by direction: a 176400 Hz response for a 44100 Hz track takes the first
// branch, a 44100 Hz response for a 176400 Hz track the second.
void clTarvanelEngine::PrepareImpulseResampler(uint32_t uImpulseRate)
{
    const auto lIn = int32_t(uImpulseRate);
    const auto lOut = int32_t(uBaseRate);
    if (uImpulseRate > uBaseRate)
    {
        if (!clPolyphaseExt::CanConvert(lIn, lOut, 3))
            throw clXTarvanelEngine("unsupported rate combination");
        DesignExtIR.Initialize(lIn, lOut, 3, 1048576);
        PolyphaseIR[0].Initialize(DesignExtIR);
    }
    else
    {
        if (!clPolyphaseDesign::CanConvert(lIn, lOut))
            throw clXTarvanelEngine("unsupported rate combination");
        DesignHalfbandIR.Initialize(lIn, lOut, 7.0);
        PolyphaseIR[0].Initialize(DesignHalfbandIR);
    }
    // The design is computed once and copied, which gives each channel an object of its own for
    // the parallel loading.
    for (uint32_t i = 1; i < ENGINE_CHANNELS; i++)
        PolyphaseIR[i] = PolyphaseIR[0];
}

// Returns the longest length over the channel's files without trailing zeros: a last non-zero
// sample at index 4095 gives 4096. A file that fails is logged and makes the result 0, while
// vecRates keeps the rates collected until then.
uint64_t clTarvanelEngine::GetImpulseLength(uint32_t uChannel, const std::vector<clString> &vecList,
                                            std::vector<uint32_t> &vecRates)
{
    int32_t lLast = 0;
    try
    {
        for (const clString &strName : vecList)
        {
            clWaveIO Wave;
            uint32_t uRate = 0;
            const uint64_t uiCount = OpenImpulse(Wave, strName, uRate);
            vecRates.push_back(uRate);
            clDSPAlloc Buffer;
            ReadImpulse(Wave, uiCount, uiCount, Buffer);
            lLast = std::max(lLast, EngineOp->FindLastNonZero(static_cast<const double *>(Buffer.GetPtr()),
                                                              int32_t(uiCount)));
        }
    }
    catch (const clException &X)
    {
        Log.Add('#', (clString("Retrieving impulse length for channel ") + clString(uChannel) + " failed: " + X.what())
                         .c_str());
        return 0;
    }
    return lLast > 0 ? uint64_t(lLast) + 1 : 0;
}

// Builds the single filter of one channel from its list of files. It runs on several threads at
// once and so touches only members of its own channel for writing, and it reports failure by
// returning false.
bool clTarvanelEngine::LoadImpulseResponse(uint32_t uChannel, uint64_t uiLongest, const std::vector<clString> &vecList,
                                           int32_t &lLength)
{
    lLength = 0;
    try
    {
        const clString strChannel(uChannel);
        clDSPAlloc Accumulated;
        int32_t lAccumulated = 0;
        for (const clString &strName : vecList)
        {
            clWaveIO Wave;
            uint32_t uRate = 0;
            const uint64_t uiCount = OpenImpulse(Wave, strName, uRate);
            clDSPAlloc Buffer;
            // The length passed on is the longest over all channels, counted at the response's own
            // rate before resampling.
            ReadImpulse(Wave, uiCount, uiLongest != 0 ? uiLongest : uiCount, Buffer);
            auto lSamples = int32_t(Buffer.GetSize() / int32_t(sizeof(double)));
            Info(clString("Impulse response read from file ") + strName + " for channel " + strChannel + " = " +
                 clString(ImpulseDcGain(*EngineOp, static_cast<const double *>(Buffer.GetPtr()), lSamples)) + " dB");
            // Responses already at the track's rate skip this. For a 44100 Hz response on an 88200
            // Hz track the ratio is 2.0, and only such upward conversions can use the HF
            // expansion.
            if (uBaseRate != 0 && uRate != uBaseRate)
            {
                const double dRatio = double(uBaseRate) / double(uRate);
                ResampleImpulse(*EngineOp, PolyphaseIR[uChannel], Buffer, lSamples, dRatio);
                Info(clString("Impulse response resampled with ratio: ") + clString(dRatio));
                if (dRatio > 1.0 && bExpandHF)
                {
                    lSamples = ExpandHF(*EngineOp, Buffer, lSamples, dRatio);
                    Info(clString("HF expansion for channel ") + strChannel);
                }
            }
            // Each file is merged into the running result, so a channel ends up with one filter
            // however many files it lists.
            CombineImpulses(*EngineOp, Accumulated, lAccumulated, static_cast<const double *>(Buffer.GetPtr()),
                            lSamples);
        }
        lLength = lAccumulated;
        // An empty result counts as a failure in the caller, which then throws for the whole
        // set-up.
        if (lAccumulated < 1)
            return false;
        auto *dpResponse = static_cast<double *>(Accumulated.GetPtr());
        if (dConvolutionGain < 1.0)
            EngineOp->Mul(dpResponse, dConvolutionGain, lAccumulated);

        if (DeltaSigma[uChannel] != nullptr)
            DeltaSigma[uChannel]->SetConvolutionFilter(nullptr);
        delete ConvolutionFilter[uChannel];
        // Nulled before Create, so if that throws, no pointer to the deleted filter remains to be
        // deleted again.
        ConvolutionFilter[uChannel] = nullptr;
        ConvolutionFilter[uChannel] = clFilter::Create();
        clFilter &Filter = *ConvolutionFilter[uChannel];
        if (!Filter.Initialize(dpResponse, lAccumulated, iConvolutionType))
            return false;
        PrimeImpulseFilter(Filter);
        // Attached only after Initialize has succeeded and the filter is primed, so the modulator
        // never receives a half-built one.
        if (bConvolution && DeltaSigma[uChannel] != nullptr)
            DeltaSigma[uChannel]->SetConvolutionFilter(&Filter);
        double dMin = 0.0;
        double dMax = 0.0;
        EngineOp->MinMax(&dMin, &dMax, dpResponse, lAccumulated);
        Info(clString("Convolution filter of length ") + clString(lAccumulated) + " initialized for channel " +
             strChannel + " = " + clString(GetPeakGain(dpResponse, lAccumulated)) + " dB (" + clString(dMin) + " - " +
             clString(dMax) + ")");
        return true;
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (clString("Loading convolution filter impulse response file(s) for channel ") +
                      clString(uChannel) + " failed: " + X.what())
                         .c_str());
        return false;
    }
}
