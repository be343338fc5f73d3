// Output rate, word length and mode, the automatic PCM/SDM switch, and the
// status queries that go with them.
#include <string>

#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "sources/clAudioTransport.h"

// Passes rate, word length and PCM/SDM mode on to the current output engine and answers queries
// about them. SwitchMode does the actual mode change for both SetMode forms: it picks the normal
// or the null engine, then asks it for SDM or PCM. A mode is two bits, 1 for SDM and 2 for null
// output, and GetMode builds the same value from the current state. Because AEngine can point to
// another object after a switch, callers should fetch it anew and not keep it.
void clTarvanelEngine::SetSampleRate(uint32_t uRate)
{
    StoppedOnly<clException>("clTarvanelEngine::SetSampleRate(): ", [&] {
        // Under AutoSDM the request is dropped without a log line.
        if (!bInitialized || AEngine == nullptr || bAutoSDM)
            return;
        uRequestedRate = uRate;
        Log.Add(' ', uRate > 0 ? ("Requested output rate: " + std::to_string(uRate)).c_str()
                               : "Automatic output rate switching enabled");
        // Rate 0 means automatic: it is remembered, but the engine's present rate is left alone.
        if (uRate > 0)
            AEngine->SetSampleRate(uRate);
    });
}

uint32_t clTarvanelEngine::GetSampleRate()
{
    // Without an engine the rate is 0, as is the channel count below; GetBits goes through
    // RequireEngine instead.
    return AEngine != nullptr ? AEngine->GetSampleRate() : 0;
}

uint32_t clTarvanelEngine::GetChannels()
{
    return AEngine != nullptr ? AEngine->GetChannels() : 0;
}

void clTarvanelEngine::SetBits(uint32_t uBits)
{
    StoppedOnly<clException>("clTarvanelEngine::SetBits(): ", [&] {
        if (!bInitialized || AEngine == nullptr)
            return;
        AEngine->SetBits(uBits);
        Log.Add(' ', ("Set bits: " + std::to_string(uBits)).c_str());
    });
}

uint32_t clTarvanelEngine::GetBits()
{
    return RequireEngine("clTarvanelEngine::GetBits(): ")->GetBits();
}

bool clTarvanelEngine::SetAutoSDM(bool bAuto)
{
    if (!RequireEngine("clTarvanelEngine::SetAutoSDM(): ")->SupportsSDM())
        return false;
    bAutoSDM = bAuto;
    // A requested rate is dropped both when AutoSDM goes on and when it goes off. The return value
    // is the new state, so false can mean switched off as well as not supported.
    uRequestedRate = 0;
    Log.Add(' ', bAutoSDM ? "AutoSDM enabled" : "AutoSDM disabled");
    return bAutoSDM;
}

bool clTarvanelEngine::SetMode(uint32_t uMode)
{
    // The stopped check sits here and not in SwitchMode, so the automatic SetMode() can call
    // SwitchMode after stopping the engine itself.
    RequireStopped("clTarvanelEngine::SetMode(): ");
    return SwitchMode(uMode);
}

bool clTarvanelEngine::SwitchMode(uint32_t uMode)
{
    const char *cpPrefix = "clTarvanelEngine::SetMode(): ";
    RequireEngine(cpPrefix);
    // These figures belong to the old mode. They are cleared before the switch, so none survive if
    // it fails; uBaseRate is filled again once the mode is set.
    uBaseRate = 0;
    lBlockBytes = 0;
    lBlockFrames = 0;
    lTailFramesLeft = 0;
    lIdleTimeLeftUs = 0;
    if ((uMode & 2u) != 0)
    {
        Log.Add(' ', "Audio engine is null output");
        AEngine = AEngineNull;
    }
    else
    {
        Log.Add(' ', "Audio engine is normal");
        AEngine = AEngineNormal;
    }
    // Required a second time because AEngine has just been replaced.
    clAudioEngine *pEngine = RequireEngine(cpPrefix);
    return Translate<clException>(cpPrefix, cpPrefix, [&] {
        // The engine answers with the mode it really took. The integrator, the log line and the
        // return value follow that answer and not the request.
        const bool bSdm = pEngine->SetSDM((uMode & 1u) != 0);
        IntegratorM(bSdm);
        uBaseRate = GetTransportRate();
        Log.Add(' ', bSdm ? "Audio engine SDM mode enabled" : "Audio engine PCM mode enabled");
        return bSdm;
    });
}

uint32_t clTarvanelEngine::GetMode()
{
    clAudioEngine *pEngine = RequireEngine("clTarvanelEngine::GetMode(): ");
    // SDM on the null engine gives 3, PCM on the normal one 0.
    return (pEngine->IsSDM() ? 1u : 0u) | (pEngine == AEngineNull ? 2u : 0u);
}

bool clTarvanelEngine::GetSDM()
{
    return RequireEngine("clTarvanelEngine::GetSDM(): ")->IsSDM();
}

bool clTarvanelEngine::FullSDM()
{
    clAudioTransport *pTransport = RequireTransport("clTarvanelEngine::FullSDM(): ");
    clAudioEngine *pEngine = RequireEngine("clTarvanelEngine::FullSDM(): ");
    // An active matrix rules it out even when source and output are both SDM.
    return pTransport->IsSDM() && pEngine->IsSDM() && !bMatrix;
}

bool clTarvanelEngine::IsModeSDM()
{
    RequireInitialized("clTarvanelEngine::IsModeSDM(): ");
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    clAudioTransport *pTransport = RequireTransport("clTarvanelEngine::IsModeSDM(): ");
    clAudioEngine *pEngine = RequireEngine("clTarvanelEngine::IsModeSDM(): ");
    // Asks whether the output could run SDM for this source, not whether it does so now; FullSDM
    // tests the current mode.
    return pTransport->IsSDM() && pEngine->SupportsSDM();
}

void clTarvanelEngine::SetMode()
{
    if (!bInitialized || AEngine == nullptr || Transport == nullptr || !AEngine->SupportsSDM())
        return;
    const bool bOneBitSource = Transport->IsSDM();
    // When the output already matches the source, the engine is not stopped.
    if (AEngine->IsSDM() == bOneBitSource)
        return;
    AEngine->Stop();
    // Bit 2 is carried over, so a null output stays null: mode 2 with a one-bit source becomes 3.
    const bool bSdm = SwitchMode((GetMode() & 2u) | (bOneBitSource ? 1u : 0u));
    Log.Add(' ', bSdm ? "Auto-switch to SDM mode" : "Auto-switch to PCM mode");
}

double clTarvanelEngine::GetPlayTime()
{
    // Once stopped, the span ends at PlayEnd and no longer grows; in other states it runs up to
    // now.
    if (GetState() == ENGINE_STOPPED)
        return PlayStart.Difference(PlayEnd);
    return PlayStart.Difference(clDateTime());
}

void clTarvanelEngine::SetMeterMode(uint8_t ucMode)
{
    iMeterMode = ucMode;
    // Each reading is set back, so none taken in the former mode is left.
    for (auto &Channel : Meters)
        for (double &dMeter : Channel)
            dMeter = -386.0;
}
