// The playback commands: play, pause, the stops, idle, track and seek steps,
// and the buffer reset they share.
#include <ctime>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clFilter.h"
#include "engine/EngineRandom.h"
#include "engine/ImpulseResponse.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

// Moves the engine between stopped, idle, playing and paused, steers the transport's track and
// position, and starts or joins the playback thread. Play and StopNL do not take the engine lock
// themselves, so a caller must already hold it. Going idle or pausing leaves the thread alive;
// only StopNL joins it. After a jump, ResetBuffers drops what the chain still holds, while
// ResetRamps merely fades the sound in. ResetBuffers takes BlockMutex, which comes after
// EngineMutex wherever both are held.
void clTarvanelEngine::CountTrackChange()
{
    iTrackChanges++;
    iOverloadCount = 0;
}

// ResetBuffers resets these same ramps, so a command that needs both calls this one last.
void clTarvanelEngine::ResetRamps()
{
    for (clLimiterRamp<double> &Ramp : RampIn)
        Ramp.FadeIn();
}

void clTarvanelEngine::ClearCounters()
{
    iClipCount = 0;
    iOverloadCount = 0;
    for (auto &ChannelMeters : Meters)
        for (double &dMeter : ChannelMeters)
            dMeter = -386.0;
    // Status has its own mutex and is replaced whole under it, so a reader that holds the mutex
    // does not see it half cleared.
    clSafeMutex Guard(&StatusMutex);
    Guard.Lock();
    Status = clEngineStatus{};
}

void clTarvanelEngine::PlayLocked(int32_t iTrack, bool bStartPaused)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    Play(iTrack, bStartPaused);
}

// Acts on the state found: a running engine changes track, a paused one resumes, an idle or
// stopped one starts. While paused, iTrack and bStartPaused are not looked at, so Play(5, true)
// simply resumes the current track.
void clTarvanelEngine::Play(int32_t iTrack, bool bStartPaused)
{
    Translate<std::exception>("clTarvanelEngine::Play(): ", "clTarvanelEngine::Play(): ", [&] {
        if (!bInitialized || AEngine == nullptr)
            return;
        Log.Add('&', "Play");
        if (Transport == nullptr)
            throw clXTarvanelEngine("Transport == NULL");
        EngineState eState = GetState();
        // A run that asked to stop may still have a thread to join. Finishing that stop first and
        // reading the state again lets the same call start a new run.
        if (eState == ENGINE_STOP_REQUESTED)
        {
            StopNL();
            eState = GetState();
        }
        switch (eState)
        {
            case ENGINE_PLAYING:
                // The signed comparison keeps negative numbers out of the range: with tracks 1 to
                // 9, -1 fails the test and goes on to the idle playlist check. If that fails too,
                // the track stays and only the fade-in restarts.
                if (static_cast<int32_t>(Transport->GetFirstTrack()) <= iTrack &&
                    iTrack <= static_cast<int32_t>(Transport->GetLastTrack()))
                {
                    Transport->SetTrack(static_cast<uint32_t>(iTrack));
                    CountTrackChange();
                }
                else if (IsPlaylistTransport() && iTrack < 0 && Playlist.IsIdle())
                {
                    Playlist.SetTrack(Playlist.GetFirstTrack());
                    CountTrackChange();
                }
                ResetRamps();
                break;
            case ENGINE_PAUSED:
                SetState(ENGINE_PLAYING);
                break;
            case ENGINE_STOPPED:
            case ENGINE_IDLE:
                ResetRamps();
                // StopNL closes a CD transport, so it must be opened again before its tracks can
                // be counted or selected.
                if (IsCdTransport() && !Transport->Open(strTransportName.c_str(), false))
                    throw clXTarvanelEngine("clAudioTransport::Open(): failed");
                if (Transport->IsEmpty())
                    throw clXTarvanelEngine("Empty transport");
                SelectFirstTrack(iTrack);
                // An idle engine still has its thread, so a change of state is enough; going on
                // would reset the run's fields under that thread and start a second one.
                if (eState == ENGINE_IDLE)
                {
                    SetState(bStartPaused ? ENGINE_PAUSED : ENGINE_PLAYING);
                    break;
                }
                // The new thread reads these fields, so they are set before it exists.
                // DetectPreEmphasis, for one, takes a zero base rate to mean that no filter can be
                // designed yet.
                lIdleTimeLeftUs = 0;
                uBaseRate = 0;
                lBlockBytes = 0;
                lBlockFrames = 0;
                lTailFramesLeft = 0;
                RunFailure.Clear();
                RunLosses.Clear();
                // The state has to change before the thread starts, because RunIteration ends the
                // loop on any state other than playing, paused or idle.
                SetState(bStartPaused ? ENGINE_PAUSED : ENGINE_PLAYING);
                StartThread();
                break;
            default:
                break;
        }
    });
}

// Without random order, a negative iTrack means the transport's first track. With it, iTrack is
// ignored and the start is drawn from a newly filled pool of all the track numbers.
void clTarvanelEngine::SelectFirstTrack(int32_t iTrack)
{
    if (!bRandom)
    {
        PassSkippedTracks(
            Transport->SetTrack(iTrack >= 0 ? static_cast<uint32_t>(iTrack) : Transport->GetFirstTrack()));
        CountTrackChange();
        return;
    }
    vecRandom.clear();
    SeedTrackRandom(static_cast<uint64_t>(std::time(nullptr)));
    for (uint32_t uTrack = Transport->GetFirstTrack(); uTrack <= Transport->GetLastTrack(); uTrack++)
        vecRandom.push_back(uTrack);
    // The pool is empty when the last track number is below the first; there is then nothing to
    // draw from.
    if (vecRandom.empty())
        throw clXTarvanelEngine("vecRandom.empty()");
    const size_t sizeIndex = DrawTrackIndex(vecRandom.size());
    Transport->SetTrack(vecRandom[sizeIndex]);
    CountTrackChange();
    // When iRepeat is 0 the drawn track leaves the pool, so it cannot be drawn from it again. With
    // tracks 1 to 4 and index 2, track 3 plays and 1, 2 and 4 remain.
    if (iRepeat == 0)
        vecRandom.erase(vecRandom.begin() + static_cast<std::ptrdiff_t>(sizeIndex));
}

// The run flag is set before the thread exists, so that a Stop right after
// always joins it; a thread that cannot start leaves the engine stopped.
void clTarvanelEngine::StartThread()
{
    bRunning = true;
    try
    {
        Create(nullptr);
    }
    catch (...)
    {
        bRunning = false;
        SetState(ENGINE_STOPPED);
        // Passed on so that Play can translate it for its caller, after the flag and state are put
        // back.
        throw;
    }
}

void clTarvanelEngine::PlayLast()
{
    Translate<std::exception>("clTarvanelEngine::PlayLast(): ", "clTarvanelEngine::PlayLast(): ", [&] {
        Log.Add('&', "PlayLast");
        GoTo(RequireTransport("")->GetLastTrack());
    });
}

void clTarvanelEngine::PlayChannelTest(int32_t iTrack)
{
    // Holds only until the run ends: StopNL puts bSpeakersConfig back.
    bSpeakers = true;
    if (Transport != &NoiseTransport)
    {
        const uint32_t uChannels = AEngine != nullptr ? AEngine->GetChannels() : 0;
        // Two output channels select "stereo" and six "5.1"; any other count, including the 0 used
        // when there is no output engine, selects "7.1".
        SetTransportLocked(255, uChannels == 2 ? "stereo" : uChannels == 6 ? "5.1" : "7.1");
    }
    GoTo(static_cast<uint32_t>(iTrack));
}

void clTarvanelEngine::Pause()
{
    if (IsCaptureTransport())
        return;
    Log.Add('&', "Pause");
    Locked<std::exception>("clTarvanelEngine::Pause(): ", [&] {
        switch (GetState())
        {
            case ENGINE_PLAYING:
                SetState(ENGINE_PAUSED);
                break;
            case ENGINE_PAUSED:
                SetState(ENGINE_PLAYING);
                break;
            default:
                // From stopped or idle, a pause prepares playback without sound: -1 asks for no
                // particular track and true makes the run start paused.
                Play(-1, true);
                break;
        }
    });
}

void clTarvanelEngine::Stop()
{
    Locked<std::exception>("clTarvanelEngine::Stop(): ", [this] {
        if (GetState() != ENGINE_STOPPED)
            StopNL();
    });
}

void clTarvanelEngine::StopNL()
{
    if (!bInitialized || AEngine == nullptr)
        return;
    Log.Add('&', "Stop...");
    // The exchange lets only one caller go on to the join; a later call finds false and returns.
    // Clearing the flag before Wait is essential: the thread may be trying for the engine mutex
    // held here, and LockForIteration gives up only when it sees the flag clear.
    if (!bRunning.exchange(false))
        return;
    Wait();
    // Set after the join, when the playback thread can no longer write a state of its own over it.
    SetState(ENGINE_STOPPED);
    UpdateStatus(ENGINE_STOPPED);
    Log.Add('&', "...stopped");
    bSpeakers = bSpeakersConfig;
    ApplyVolume(dVolume, bInvertPhase, true);
    if (IsCaptureTransport())
        Transport->Stop();
    else if (IsCdTransport())
        Transport->Close();
    ClearCounters();
    ResetBuffers();
}

// Completes a stop that was only requested, returning true if there was one. It must run on
// another thread than the playback thread, which cannot join itself.
bool clTarvanelEngine::StopIfRequested()
{
    return Locked<std::exception>("clTarvanelEngine::StopIfRequested(): ", [this] {
        if (GetState() != ENGINE_STOP_REQUESTED)
            return false;
        StopNL();
        return true;
    });
}

void clTarvanelEngine::StopIdle()
{
    Locked<std::exception>("clTarvanelEngine::StopIdle(): ", [this] {
        // An idle engine keeps its thread and its place; only the status and counters are
        // refreshed. Any other state gets the full stop.
        if (GetState() != ENGINE_IDLE)
        {
            StopNL();
            return;
        }
        UpdateStatus(ENGINE_IDLE);
        ClearCounters();
    });
}

void clTarvanelEngine::Idle()
{
    if (!bInitialized || AEngine == nullptr)
        return;
    Log.Add('&', "Idle");
    Locked<std::exception>("clTarvanelEngine::Idle(): ", [this] {
        const EngineState eState = GetState();
        if (eState == ENGINE_STOPPED || eState == ENGINE_IDLE)
            return;
        // A capture source is not left idling: it is stopped completely, which also stops its
        // transport.
        if (IsCaptureTransport())
        {
            StopNL();
            return;
        }
        // The sign matters to IdlePath: a positive value is counted down first, while a negative
        // one inside the idle limit is filled with silence at once.
        lIdleTimeLeftUs = int64_t(iBufferTimeUs) - iIdleMarginUs;
        SetState(ENGINE_IDLE);
        UpdateStatus(eState);
        ClearCounters();
        ResetAfterStep(eState == ENGINE_PAUSED);
    });
}

// During a quick pause the thread sleeps and runs no blocks, so old sound would wait in the
// buffers until the resume; they are emptied instead. Otherwise blocks keep flowing and a fade-in
// is enough to cover the step.
void clTarvanelEngine::ResetAfterStep(bool bPaused)
{
    if (bPaused && bQuickPause)
        ResetBuffers();
    else
        ResetRamps();
}

bool clTarvanelEngine::Next()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    return Translate<std::exception>("TarvanelEngine::Next(): ", "clTarvanelEngine::Next(): ", [this] {
        if (Transport == &ReadDSD)
            ReadDSD.SetResetSDM(true);
        // The state from before the step decides what happens at the end of the list: a playing or
        // paused run is asked to stop, while an idle or stopped engine is left alone. The join is
        // left to StopIfRequested, StopNL or the next Play.
        const EngineState eState = GetState();
        const bool bSelected = NextNL(false);
        // Past the last track the run ends as a Stop ends it.
        if (!bSelected && (eState == ENGINE_PLAYING || eState == ENGINE_PAUSED))
            StopRequest();
        return bSelected;
    });
}

bool clTarvanelEngine::Prev()
{
    Log.Add('&', "Prev");
    return Locked<std::exception>("clTarvanelEngine::Prev(): ", [this] {
        const EngineState eState = GetState();
        if (eState != ENGINE_PLAYING && eState != ENGINE_PAUSED)
            return false;
        if (Transport == &ReadDSD)
            ReadDSD.SetResetSDM(true);
        const bool bResult = Transport->Previous();
        CountTrackChange();
        // Applied again after the track has moved, so that the adaptive volume is worked out with
        // the new track selected.
        if (bAdaptiveVolume)
            ApplyVolume(dVolume, bInvertPhase, false);
        // While playing, a step back empties the buffers as well as fading in, unlike the seek
        // commands, which only fade.
        if (eState == ENGINE_PLAYING)
        {
            ResetBuffers();
            ResetRamps();
        }
        else
            ResetAfterStep(true);
        return bResult;
    });
}

void clTarvanelEngine::GoTo(uint32_t uTrack)
{
    Log.Add('&', ("GoTo " + std::to_string(uTrack)).c_str());
    Locked<std::exception>("clTarvanelEngine::GoTo(): ", [&] {
        RequireTransport("");
        const EngineState eState = GetState();
        if (eState != ENGINE_PLAYING && eState != ENGINE_PAUSED)
        {
            // PlayChannelTest's signed number comes through the unsigned parameter and is signed
            // again here, so -1 still means no particular track.
            Play(static_cast<int32_t>(uTrack), false);
            ResetRamps();
            return;
        }
        // A number outside the range leaves the current track playing, yet the buffers below are
        // reset all the same.
        if (Transport->GetFirstTrack() <= uTrack && uTrack <= Transport->GetLastTrack())
        {
            Transport->SetTrack(uTrack);
            CountTrackChange();
            if (bAdaptiveVolume)
                ApplyVolume(dVolume, bInvertPhase, false);
        }
        ResetBuffers();
        // With a quick pause no fade-in is asked for, since no block would run to use it.
        if (eState != ENGINE_PAUSED || !bQuickPause)
            ResetRamps();
    });
}

// Shared frame of the seek commands: fStep moves the transport under the engine lock, then the
// buffers or ramps follow according to the state from before. When neither playing nor paused,
// fStep is not called, though the caller has already logged the command.
template <class Step>
void clTarvanelEngine::SeekCommand(const char *cpPrefix, Step &&fStep)
{
    Locked<std::exception>(cpPrefix, [&] {
        const EngineState eState = GetState();
        if (eState != ENGINE_PLAYING && eState != ENGINE_PAUSED)
            return;
        fStep();
        ResetAfterStep(eState == ENGINE_PAUSED);
    });
}

void clTarvanelEngine::Forw()
{
    Log.Add('&', "Forw");
    SeekCommand("clTarvanelEngine::Forw(): ", [this] { Transport->SeekForward(10); });
}

void clTarvanelEngine::Back()
{
    Log.Add('&', "Back");
    SeekCommand("clTarvanelEngine::Back(): ", [this] { Transport->SeekBackward(10); });
}

void clTarvanelEngine::Seek(int32_t iSeconds)
{
    Log.Add('&', ("Seek to: " + std::to_string(iSeconds)).c_str());
    SeekCommand("clTarvanelEngine::Seek(): ", [&] { Transport->SeekTo(iSeconds); });
}

void clTarvanelEngine::Eject()
{
    Log.Add('&', "Eject");
}

// Under both locks: no block runs while the filters are replaced.
void clTarvanelEngine::ReInitConvolution()
{
    clSafeMutex Engine(&EngineMutex);
    Engine.Lock();
    clSafeMutex Block(&BlockMutex);
    Block.Lock();
    Translate<clException>("clTarvanelEngine::ReInitConvolution(): ", "clTarvanelEngine::ReInitConvolution(): ",
                           [this] { InitConvolution(); });
}

void clTarvanelEngine::ResetBuffers()
{
    // The thread releases the engine mutex before it processes a block, so holding that one is not
    // enough. This lock waits for the running block to end and keeps the next one out.
    clSafeMutex Guard(&BlockMutex);
    Guard.Lock();
    Translate<std::exception>("clTarvanelEngine::ResetBuffers(): ", "clTarvanelEngine::ResetBuffers(): ", [this] {
        for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
        {
            // DSD is indexed only up to 47, whatever ENGINE_CHANNELS is.
            if (i < 48)
                DSD[i].Reset();
            AnalysisFifo[i].Reset();
            AnalysisOverlap[i].Clear();
            if (Filter20kOp[i] != nullptr)
                Filter20kOp[i]->FIRReset();
            // Only filters in use are primed; a channel with convolution switched off keeps its
            // filter untouched.
            if (bConvolutionEnabled && bChannelConvolution[i] && ConvolutionFilter[i] != nullptr)
                PrimeConvolution(*ConvolutionFilter[i]);
            for (const auto &upPlugin : ProcessList[i])
                upPlugin->Reset();
        }
        AEngine->FillSilence();
        // The device may report more channels than the arrays hold, so the smaller count is the
        // limit.
        const uint32_t uChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
        for (uint32_t i = 0; i < uChannels; i++)
        {
            Limiter[i].Reset();
            RampIn[i].Reset();
            VolumeRamp[i].Reset();
            DelayLine[i].Reset(0.0);
            // Silence in a 1-bit stream is the alternating pattern 0xAA, the same byte FillSilence
            // writes for an SDM source; zero bytes would be a full-scale level.
            DelayLineSDM[i].Reset(0xAA);
            if (DeltaSigma[i] != nullptr)
                DeltaSigma[i]->Reset();
            Interpolator[i].Reset();
            RecDecimator[i].Reset();
            RecInterpolator[i].Reset();
            FFTDecimator[i].Reset();
            FFTInterpolator[i].Reset();
            ReSampler[i].Reset();
            if (Polyphase[i] != nullptr)
                Polyphase[i]->Reset();
            if (ClosedInterpolator[i] != nullptr)
                ClosedInterpolator[i]->Reset();
        }
    });
}

// A restarted filter holds its overlap of zeros, as it did after its set-up.
void clTarvanelEngine::PrimeConvolution(clFilter &Filter)
{
    Filter.Reset();
    PrimeImpulseFilter(Filter);
}
