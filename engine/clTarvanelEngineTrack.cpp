// Track changes on the playback thread: the next track, and the converter's
// output files opened at the start and closed at the end of a run.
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
            bSelected = pSource->Next();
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
        WriterList.SetFormat(iWriterType, AEngine->GetSampleRate(), AEngine->GetBits(), AEngine->GetChannels(),
                             bWriterFlag, iWriterBits);
        if (WriterList.IsActive())
            WriterList.Begin(uint64_t(lLatencyOut) >> 1);
        return true;
    }
    catch (const clException &X)
    {
        Log.Add('#', (std::string("clTarvanelEngine::WriterBegin(): ") + X.what()).c_str());
        return false;
    }
}

void clTarvanelEngine::WriterEnd()
{
    if (iWriterType == clStreamWriterList::TYPE_NONE)
        return;
    try
    {
        WriterList.EndSplice();
    }
    catch (const clException &X)
    {
        Log.Add('#', (std::string("clTarvanelEngine::WriterEnd(): ") + X.what()).c_str());
    }
}
