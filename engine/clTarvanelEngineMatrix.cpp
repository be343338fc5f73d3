// Matrix pipelines and the post-processing set up with them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "engine/Crossfeed.h"
#include "engine/EngineInfo.h"
#include "engine/clTarvanelEngine.h"
#include "engine/matrix/clMatrixPluginConvolution.h"

namespace
{

// The low 16 bits hold the cut frequency in hertz and the bits above them the level in tenths of a
// decibel. Here 0x02BC is 700 and 0x3C is 60, which is 6.0 dB.
constexpr uint32_t uPackedCmoy = 0x3C02BC;    // 700 Hz, 6.0 dB
constexpr uint32_t uPackedJmeier = 0x5F028A;  // 650 Hz, 9.5 dB
constexpr uint32_t uPackedDefault = 0x2D02BC; // 700 Hz, 4.5 dB

// 1 peaking by bandwidth, 2 peaking by Q, else 0 (shelf).
int32_t LoudnessType(const clString &strType)
{
    if (strType.Equals("peak"))
        return 1;
    if (strType.Equals("peakq"))
        return 2;
    return 0;
}

// An attribute below 128 as given, otherwise uDefault.
uint32_t ChannelAttribute(const clXmlElement &Element, const char *cpName, uint32_t uDefault, uint32_t uCurrent)
{
    // A missing attribute keeps uCurrent, so an earlier setting survives. A number that is out of
    // range, such as 200, gives uDefault instead.
    const clString *pValue = nullptr;
    if (!Element.GetAttribute(&pValue, cpName))
        return uCurrent;
    const uint32_t uValue = pValue->ToUInt();
    return uValue < ENGINE_CHANNELS ? uValue : uDefault;
}

// "L" and a linear factor, else decibels.
double GainAttribute(const clString &strGain)
{
    // "L0.5" gives 0.5 directly, while "-6" gives 10^(-6/20), about 0.501. The length test keeps
    // SubString from starting past the end of a bare "L".
    if (strGain.BeginsWith("L"))
        return (strGain.GetLength() > 1 ? strGain.SubString(1) : clString()).ToDouble();
    return std::pow(10.0, strGain.ToDouble() / 20.0);
}

}  // namespace

// Checks the settings before storing them, so a refused set leaves the filter and range fields
// unchanged and just clears bLoudness.
void clTarvanelEngine::InitLoudness(double dLowFrequency, double dLowSteepness, double dLowLevel,
                                    double dHighFrequency, double dHighSteepness, double dHighLevel, double dRangeLow,
                                    double dRangeHigh, const clString &strLowType, const clString &strHighType)
{
    const double dRate = uBaseRate;
    // A base rate of 0 also ends here for frequencies from 0 up, which keeps the divisions below
    // away from zero.
    if (dLowFrequency >= dRate / 2.0 || dHighFrequency >= dRate / 2.0)
    {
        Log.Add('#', "Loudness frequency higher than Nyquist, loudness disabled");
        bLoudness = false;
        return;
    }
    // Written as a negation so that a NaN limit is refused too, along with equal or reversed
    // limits.
    if (!(dRangeLow < dRangeHigh))
    {
        Log.Add('#', "Loudness level range is invalid, loudness disabled");
        bLoudness = false;
        return;
    }
    bLoudness = true;
    // Frequencies are stored as a fraction of half the sample rate. At 48000 Hz, 80 Hz becomes 80
    // / 48000 * 2, about 0.0033.
    LoudnessLow = {LoudnessType(strLowType), dLowFrequency / dRate * 2.0, dLowSteepness, dLowLevel};
    LoudnessHigh = {LoudnessType(strHighType), dHighFrequency / dRate * 2.0, dHighSteepness, dHighLevel};
    dLoudnessRangeLow = dRangeLow;
    dLoudnessRangeHigh = dRangeHigh;
    Info("Loudness plugin initialized");
}

// Rebuilds the matrix from defaults under GainMutex. The profile is pProfile if given, else the
// one named by strMatrixProfile, else the "matrix" element of the engine settings.
void clTarvanelEngine::InitMatrix(const clXmlElement *pProfile)
{
    clSafeMutex Guard(&GainMutex);
    Guard.Lock();
    try
    {
        ResetRamps();
        CrossfeedClose(Crossfeed);
        // Clearing the pointer makes SetUpCrossfeed open a new instance instead of using the
        // closed one.
        Crossfeed = nullptr;
        bLoudness = false;
        LoudnessLow = {};
        LoudnessHigh = {};
        dLoudnessRangeLow = 0.0;
        dLoudnessRangeHigh = 0.0;
        for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
        {
            // Each channel starts by feeding itself at unity gain, so a channel without a pipeline
            // element passes straight through.
            ChannelMap[i] = {static_cast<uint32_t>(i), i, 1.0, 0};
            ProcessList[i].clear();
            PipelineImpulses[i].clear();
        }

        const clXmlElement *pChosen = pProfile;
        if (pChosen == nullptr && strMatrixProfile.IsEmpty())
        {
            clXmlElement *pMatrix = nullptr;
            const clString *pEnabled = nullptr;
            // The "enabled" attribute is checked only for this default element. A profile that was
            // passed in or named is used without that test.
            if (XmlEngine == nullptr || !XmlEngine->GetElement(&pMatrix, "matrix") ||
                !pMatrix->GetAttribute(&pEnabled, "enabled") || pEnabled->ToInt() == 0)
                return;
            pChosen = pMatrix;
        }
        else if (pChosen == nullptr)
        {
            clXmlElement *pNamed = nullptr;
            if (XmlEngine == nullptr ||
                !XmlEngine->FindElement(&pNamed, "matrix_profile", "name", strMatrixProfile.c_str()))
                throw clXTarvanelEngine("specified profile not found!");
            pChosen = pNamed;
        }
        // The rename is done on a copy, so the profile keeps its own name in the settings.
        clXmlElement Matrix(*pChosen);
        Matrix.strName = "matrix";

        SetUpPostProcess(Matrix);
        // The pipelines must come before the convolution set-up, which works from the
        // PipelineImpulses they fill. bMatrix is set after all three steps, so an exception in one
        // of them does not turn it on.
        SetUpPipelines(Matrix);
        SetUpPipelineConvolution(Matrix);
        bMatrix = true;
        Info("Matrix processing enabled");
    }
    catch (const clException &X)
    {
        clRethrow<clXTarvanelEngine>("clTarvanelEngine::InitMatrix(): ", X);
    }
}

void clTarvanelEngine::SetUpPostProcess(clXmlElement &Matrix)
{
    clXmlElement *pPost = nullptr;
    if (!Matrix.GetElement(&pPost, "post_process"))
        return;
    // Plugins are handled in document order, so a later enabled one of the same type replaces the
    // settings of an earlier one.
    for (const clXmlElement *pPlugin : pPost->listElements)
    {
        if (!pPlugin->strName.Equals("plugin"))
            continue;
        const clString strType = pPlugin->GetAttributeDefault("type", "");
        if (strType.Equals("bauer"))
        {
            if (pPlugin->GetAttributeDefault("enabled", "0").ToInt() == 0)
                continue;
            const clString strPreset = pPlugin->GetAttributeDefault("preset", "default");
            // Frequency and level are passed along for every preset, but SetUpCrossfeed uses them
            // only for "custom".
            SetUpCrossfeed(strPreset, pPlugin->GetAttributeDefault("frequency", "600").ToUInt(),
                           pPlugin->GetAttributeDefault("level", "3.0").ToDouble());
            Info(clString("Bauer cross-feed post-process active: ") + strPreset);
        }
        else if (strType.Equals("loudness"))
        {
            if (pPlugin->GetAttributeDefault("enabled", "0").ToInt() == 0)
                continue;
            const auto Number = [pPlugin](const char *cpName, const char *cpDefault) {
                return pPlugin->GetAttributeDefault(cpName, cpDefault).ToDouble();
            };
            const auto Integer = [pPlugin](const char *cpName, const char *cpDefault) {
                return double(pPlugin->GetAttributeDefault(cpName, cpDefault).ToInt());
            };
            InitLoudness(Integer("low_frequency", "80"), Number("low_steepness", "0.5"), Number("low_level", "20.0"),
                         Integer("high_frequency", "5000"), Number("high_steepness", "1.0"),
                         Number("high_level", "10.0"), Number("range_low", "-60.0"), Number("range_high", "-20.0"),
                         pPlugin->GetAttributeDefault("low_type", "lshelf"),
                         pPlugin->GetAttributeDefault("high_type", "hshelf"));
            Info("Loudness post-process active");
        }
    }
}

// Without a base rate, or when opening fails, it returns quietly and the matrix works without
// cross-feed. Preset names it does not know get the default values.
void clTarvanelEngine::SetUpCrossfeed(const clString &strPreset, uint32_t uFrequency, double dLevel)
{
    if (uBaseRate == 0)
        return;
    if (Crossfeed == nullptr)
        Crossfeed = CrossfeedOpen();
    if (Crossfeed == nullptr)
        return;
    CrossfeedSetRate(Crossfeed, uBaseRate);
    if (strPreset.Equals("custom"))
    {
        CrossfeedSetCut(Crossfeed, static_cast<int32_t>(uFrequency));
        // The feed is set in tenths of a decibel, the unit of the packed presets. Rounding turns
        // 4.5 into 45 and 4.56 into 46.
        CrossfeedSetFeed(Crossfeed, static_cast<int32_t>(std::lround(dLevel * 10.0)));
    }
    else if (strPreset.Equals("cmoy"))
        CrossfeedSetLevel(Crossfeed, uPackedCmoy);
    else if (strPreset.Equals("jmeier"))
        CrossfeedSetLevel(Crossfeed, uPackedJmeier);
    else
        CrossfeedSetLevel(Crossfeed, uPackedDefault);
}

void clTarvanelEngine::SetUpPipelines(clXmlElement &Matrix)
{
    // Elements that are not pipelines, lack a channel or name one out of range are skipped without
    // an error. Several pipelines may name the same channel: a later one changes just the
    // attributes it carries.
    for (const clXmlElement *pPipeline : Matrix.listElements)
    {
        const clString *pValue = nullptr;
        if (!pPipeline->strName.Equals("pipeline") || !pPipeline->GetAttribute(&pValue, "channel"))
            continue;
        const uint32_t uChannel = pValue->ToUInt();
        if (uChannel >= ENGINE_CHANNELS)
            continue;
        MatrixMapEntry &Entry = ChannelMap[uChannel];
        Entry.uSource = ChannelAttribute(*pPipeline, "source", uChannel, Entry.uSource);
        Entry.iTarget = static_cast<int32_t>(
            ChannelAttribute(*pPipeline, "mixdown", uChannel, static_cast<uint32_t>(Entry.iTarget)));
        if (pPipeline->GetAttribute(&pValue, "gain"))
            Entry.dGain = GainAttribute(*pValue);
        // A channel whose impulse list stays empty gets no convolution plugin later.
        if (pPipeline->GetAttribute(&pValue, "process"))
            ParseProcess(uChannel, *pValue, PipelineImpulses[uChannel]);
        Info(clString("Matrix pipeline ") + clString(uChannel) + ": " + clString(Entry.uSource) + " -> " +
             clString(static_cast<uint32_t>(Entry.iTarget)) + " " + clString(20.0 * std::log10(Entry.dGain)) + "/" +
             clString(Entry.dGain));
    }
}

void clTarvanelEngine::SetUpPipelineConvolution(const clXmlElement &Matrix)
{
    // The loop runs in parallel, so what the iterations share is atomic. Everything else they
    // write belongs to channel i alone.
    std::atomic<int> iOffloaded{0};
    std::atomic<bool> bFailed{false};
    int32_t lFilterLength[ENGINE_CHANNELS] = {};
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        if (PipelineImpulses[i].empty())
            continue;
        // An exception must not leave an OpenMP loop body. It is logged and noted in bFailed here,
        // and the throw follows once the loop has ended, so several failing channels are all
        // reported.
        try
        {
            auto spPlugin =
                std::make_shared<clMatrixPluginConvolution>(uBaseRate, clString(), Matrix, PipelineImpulses[i]);
            iOffloaded.fetch_add(spPlugin->GetOffloadCount());
            lFilterLength[i] = std::max(lFilterLength[i], int32_t(spPlugin->GetFilterLength()));
            ProcessList[i].push_back(std::move(spPlugin));
        }
        catch (const std::exception &X)
        {
            Log.Add('#', (clString("clTarvanelEngine::InitMatrix(") + clString(i) + "): " + X.what()).c_str());
            bFailed.store(true);
        }
    }
    // The flag is added with OR, which keeps the bits already set for other offloaded work.
    if (iOffloaded.load() > 0)
        uOffloadFlags |= 2u;
    if (bFailed.load())
        throw clXTarvanelEngine("loading of the convolution filters failed");
    // The maximum is taken here, after the parallel loop, so lLongestFilter needs no lock. It can
    // only grow, so a longer filter recorded before is kept.
    for (int32_t lLength : lFilterLength)
        lLongestFilter = std::max(lLongestFilter, int64_t(lLength));
}
