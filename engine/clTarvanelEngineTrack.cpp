// Track changes on the playback thread: the preparation of each track with
// its output rate, the next track, and the converter's output files opened
// at the start and closed at the end of a run.
#include <cstdio>
#include <string>

#include "engine/EngineRandom.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

bool clTarvanelEngine::NextNL(bool bFromThread)
{
    return Translate<std::exception>("clTarvanelEngine::NextNL(): ", "clTarvanelEngine::NextNL(): ", [&] {
        const EngineState eState = GetState();
        if (eState != ENGINE_PLAYING && eState != ENGINE_PAUSED)
            return false;
        Log.Add('&', ("Next  (" + std::to_string(iOverloadCount.load()) + ")").c_str());
        clAudioTransport *pSource = RequireTransport("");
        bool bSelected = false;
        if (iRepeat == 1)
            bSelected = pSource->SetTrack(pSource->GetCurrentTrack());
        else if (bRandom)
        {
            if (vecRandom.empty())
                return false;
            const size_t sizeIndex = DrawTrackIndex(vecRandom.size());
            bSelected = pSource->SetTrack(vecRandom[sizeIndex]);
            if (iRepeat == 0)
                vecRandom.erase(vecRandom.begin() + static_cast<std::ptrdiff_t>(sizeIndex));
        }
        else if (iRepeat == 2 && pSource->GetCurrentTrack() == pSource->GetLastTrack())
            bSelected = pSource->SetTrack(pSource->GetFirstTrack());
        else
            bSelected = PassSkippedTracks(pSource->Next());
        CountTrackChange();
        if (bAdaptiveVolume)
            ApplyVolume(dVolume, bInvertPhase, false);
        if (eState == ENGINE_PLAYING)
        {
            if (!bFromThread)
            {
                ResetBuffers();
                ResetRamps();
            }
        }
        else if (bQuickPause)
            ResetBuffers();
        else if (!bFromThread)
            ResetRamps();
        return bSelected;
    });
}

bool clTarvanelEngine::WriterBegin()
{
    if (iWriterType == clStreamWriterList::TYPE_NONE)
        return true;
    try
    {
        const bool bSdmOutput = AEngine->IsSDM();
        bool bSuits = true;
        switch (iWriterType)
        {
            case clStreamWriterList::TYPE_DSDIFF:
            case clStreamWriterList::TYPE_DSF:
                bSuits = bSdmOutput;
                break;
            case clStreamWriterList::TYPE_FLAC:
            case clStreamWriterList::TYPE_WAV:
            case clStreamWriterList::TYPE_AIFF:
            case clStreamWriterList::TYPE_MP3:
                bSuits = !bSdmOutput;
                break;
            default:
                break;
        }
        if (!bSuits)
            throw clXTarvanelEngine("format content type mismatch");
        RecutSplices();
        WriterList.SetFormat(iWriterType, AEngine->GetSampleRate(), AEngine->GetBits(), AEngine->GetChannels(),
                             bWriterFlag, iWriterBits);
        if (WriterList.IsActive())
            WriterList.Begin(uint64_t(lLatencyOut) >> 1);
        return true;
    }
    catch (const clException &X)
    {
        const std::string strText = std::string("clTarvanelEngine::WriterBegin(): ") + X.what();
        Log.Add('#', strText.c_str());
        FailRun('#', strText);
        return false;
    }
}

void clTarvanelEngine::WriterEnd()
{
    if (iWriterType == clStreamWriterList::TYPE_NONE)
        return;
    try
    {
        // A failed run's file is not whole, whatever its length.
        if (RunFailure.Get().empty())
            WriterList.EndSplice();
        else
            WriterList.AbandonSplice();
    }
    catch (const clException &X)
    {
        const std::string strText = std::string("clTarvanelEngine::WriterEnd(): ") + WriterList.GetLastFile() + ": " +
                                    X.what();
        Log.Add('#', strText.c_str());
        RunFailure.Note('#', strText);
    }
}

void clTarvanelEngine::WriterFailed(const std::exception &X)
{
    const std::string strWhat = X.what();
    const size_t sizeCause = strWhat.rfind(": ");
    std::string strText = "clTarvanelEngine::WriterWrite(): " + WriterList.GetLastFile() + ": ";
    if (sizeCause == std::string::npos)
        strText += strWhat;
    else
        strText += strWhat.substr(sizeCause + 2) + " (" + strWhat.substr(0, sizeCause) + ")";
    RunFailure.Note('!', strText);
    throw clXTarvanelEngine(strText);
}

namespace
{
// Seconds with three decimals.
std::string Seconds(uint64_t uiFrames, uint32_t uRate)
{
    char cpText[32];
    std::snprintf(cpText, sizeof(cpText), "%.3f", uRate != 0 ? double(uiFrames) / double(uRate) : 0.0);
    return cpText;
}
}  // namespace

void clTarvanelEngine::NoteTrackEnd()
{
    const uint32_t uTrack = Transport->GetCurrentTrack();
    // A file by its path, a stream by its address.
    const clString strURI = Transport->GetTrackURI(uTrack);
    const std::string strSource = strURI.c_str() + (strURI.BeginsWith("file://") ? 7 : 0);
    const auto Note = [this](const std::string &strText) {
        Log.Add('#', strText.c_str());
        RunLosses.Note(strText);
    };
    const uint32_t uSourceChannels = Transport->GetSourceChannels();
    const uint32_t uOutputs = AEngine->GetChannels();
    if (!bMatrix && uSourceChannels > uOutputs)
        Note(strSource + ": " + std::to_string(uSourceChannels) + " channels, " + std::to_string(uOutputs) +
             " written");
    const uint64_t uiFrames = Transport->GetTrackFrames(uTrack);
    const uint64_t uiDelivered = Transport->GetDeliveredFrames();
    if (uiFrames != 0 && uiDelivered >= uiFrames)
        return;
    uint32_t uRate = Transport->GetTrackRate(uTrack);
    if (uRate == 0)
        uRate = Transport->GetSampleRate();
    const uint32_t uOutputRate = AEngine->GetSampleRate();
    const bool bRates = uRate != 0 && uOutputRate != 0;
    // A length the header did not give: the track's file ends with its data.
    if (uiFrames == 0)
    {
        if (bRates)
            WriterList.EndOpenSplice(uTrack, OutputFrames(uiDelivered, uRate, uOutputRate));
        return;
    }
    Note(strSource + " ended early: " + Seconds(uiDelivered, uRate) + " of " + Seconds(uiFrames, uRate) + " s");
    if (bRates)
        WriterList.ShortenSplice(uTrack, OutputFrames(uiFrames, uRate, uOutputRate) -
                                             OutputFrames(uiDelivered, uRate, uOutputRate));
}

namespace
{
const char *Enabled(bool bOn)
{
    return bOn ? "enabled" : "disabled";
}
}  // namespace

bool clTarvanelEngine::PrepareTrack(bool &bTrackChange)
{
    PlayStart = clDateTime();
    if (Transport == nullptr || AEngine == nullptr)
        return false;
    const uint64_t uBlockBytes = Transport->GetBlockSize();
    const uint64_t uSampleBytes = Transport->GetSampleSize();
    const uint32_t uChannels = Transport->GetChannels();
    if (uBlockBytes == 0 || uSampleBytes == 0 || uChannels == 0)
        return false;
    const uint64_t uFrames = uBlockBytes / uSampleBytes / uChannels * (Transport->IsSDM() ? 8 : 1);
    if (GetTransportRate() == uBaseRate && int64_t(uBlockBytes) == lBlockBytes && int64_t(uFrames) == lBlockFrames)
    {
        bTrackChange = false;
        return true;
    }
    if (bTrackChange)
    {
        Log.Add('*', "Idle for tail");
        // The converter's file of the run's last track ends with the chain's
        // ring-out; the rest of the tail is no track's.
        WriterList.EndRun(uint64_t(lLatencyOut) >> 1);
        lIdleTimeLeftUs = 0;
        lTailFramesLeft = static_cast<int64_t>(GetBufferFrames());
        SetState(ENGINE_IDLE);
        return true;
    }

    if (bAutoSDM)
        SetMode();
    IntegratorM(AEngine->IsSDM());
    uBaseRate = GetTransportRate();
    SelectFilters();
    if (!ChooseOutputRate())
        return false;

    Log.Add(' ', "Rate or blocksize change triggered");
    Log.Add(' ', (clString("Rate: ") + clString(uBaseRate) + ", block size: " + clString(uBlockBytes) +
                  ", frame size: " + clString(uFrames))
                     .c_str());
    Init();
    // What the old chain still held back went with it.
    uiChainInput = 0;
    uiChainHeld = 0;
    OutputHold.Reset();
    // After a run's tail the next file starts with the new chain's output.
    WriterList.StartRun(uint64_t(lLatencyOut) >> 1);
    if (!bVantor)
        iPrerollBlocks++;
    Log.Add(' ', (std::string("Offload: resampler=") + Enabled(uOffloadFlags & 1) + " convolution=" +
                  Enabled(uOffloadFlags & 2))
                     .c_str());
    Log.Add(' ', "Initialization complete, starting audio engine");
    if (!AEngine->IsQueueActive())
    {
        bStartPending = true;
        AEngine->SetBufferTime(dBufferTime);
    }
    bTrackChange = false;
    return true;
}

bool clTarvanelEngine::ChooseOutputRate()
{
    const bool bSdmOutput = AEngine->IsSDM();
    // Stops the back-end and sets uRate, false when the device lacks it.
    auto SwitchTo = [this](uint32_t uRate) {
        AEngine->Stop();
        if (!AEngine->IsRateAvailable(uRate))
            return false;
        AEngine->SetSampleRate(uRate);
        return true;
    };
    if (bSdmOutput ? CanDirectSDM() : CanDirectPCM())
        return AEngine->GetSampleRate() == uBaseRate || SwitchTo(uBaseRate);

    if (uRequestedRate != 0)
    {
        // A back-end without a rate takes the mode's default rate, not the
        // requested one.
        if (AEngine->GetSampleRate() == 0)
            AEngine->SetSampleRate(bSdmOutput ? uDefaultRateSDM : uDefaultRatePCM);
        else if (AEngine->GetSampleRate() != uRequestedRate && !SwitchTo(uRequestedRate))
            return false;
    }
    else if (!(bSdmOutput ? FindRateSDM(iSdmFilter, iModulator) : FindRatePCM(iPcmFilter)))
    {
        Log.Add(' ', (clString("No suitable output rate for ") + clString(uBaseRate) + ", stop").c_str());
        return false;
    }
    const uint32_t uOutputRate = AEngine->GetSampleRate();
    if (!(bSdmOutput ? CanRateSDM(uOutputRate, iSdmFilter, iModulator) : CanRatePCM(uOutputRate, iPcmFilter)))
    {
        Log.Add('#', (clString("Requested filter not possible with this rate combination ") + clString(uBaseRate) +
                      "/" + clString(uOutputRate) + ", stop")
                         .c_str());
        return false;
    }
    return true;
}
