// The playback thread: track preparation, blocks from the source or silence,
// gapless track changes, idle tails and the end steps.
#include "engine/clTarvanelEngine.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/clDateTime.h"
#include "output/clAudioEngine.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace
{
// Logs a caught exception of the thread at '!'; returns the line's text.
std::string LogFailure(const std::exception *pX)
{
    // A null pX stands for an exception that is not a std::exception and so has no text to give.
    const std::string strText =
        std::string("clTarvanelEngine::Execute(): ") + (pX != nullptr ? pX->what() : "unknown exception");
    Log.Add('!', strText.c_str());
    return strText;
}
}  // namespace

// Tries for the lock instead of blocking on it. StopNL clears bRunning and then waits for this
// thread while its caller holds the mutex, so a blocking lock would leave the two waiting for each
// other. The result is also false when the stop arrives just as the lock is won.
bool clTarvanelEngine::LockForIteration(clSafeMutex &Guard)
{
    for (uint32_t uRetry = 0; !Guard.TryLock(); uRetry++)
    {
        if (!bRunning)
            return false;
        // The first 100 tries sleep for 0 ms to get a short-held lock quickly; later ones sleep 1
        // ms so that a long wait does not keep a core busy.
        platform::SleepMilliseconds(uRetry < 100 ? 0 : 1);
    }
    return bRunning;
}

// Copied under the engine lock, because the block runs after the lock is released and NextNL may
// by then have moved the transport to a track of another format.
void clTarvanelEngine::ReadBlockFormat(BlockFormat &Format)
{
    Format.uRate = Transport->GetSampleRate();
    Format.uChannels = Transport->GetChannels();
    Format.uBits = Transport->GetSampleBits();
    Format.bFloat = Transport->IsFloat();
    Format.lSampleSize = Transport->GetSampleSize();
    Format.bSDM = Transport->IsSDM();
    Format.lFeatures = Transport->GetFeatures();
    Format.lBlockSize = Transport->GetBlockSize();
}

void clTarvanelEngine::FillSilence(const BlockFormat &Format, uint64_t uiBytes)
{
    std::memset(InputBuffer.GetPtr(), Format.bSDM ? 0xAA : 0, uiBytes);
}

// Converts source frames to output units, rounded to the nearest; for SDM output a unit is eight
// 1-bit frames. For example, 100 frames at 44100 give 4800000 / 44100 = 108.8, so 109 units at
// 48000. A zero source rate gives 0.
uint64_t clTarvanelEngine::OutputUnits(const BlockFormat &Format, uint64_t uiFrames) const
{
    const uint64_t uiPerSecond = uint64_t(Format.uRate) * (AEngine->IsSDM() ? 8 : 1);
    // A run's frames at 1-bit rates times such a rate pass 64 bits.
    const unsigned __int128 uiScaled = static_cast<unsigned __int128>(uiFrames) * AEngine->GetSampleRate();
    return uiPerSecond != 0 ? uint64_t((uiScaled + uiPerSecond / 2) / uiPerSecond) : 0;
}

void clTarvanelEngine::AddLeadOutput(const BlockFormat &Format, uint64_t uiSamples)
{
    // Counted from the frames the chain has taken, not from the blocks it
    // gives: a chain's first output block is a few frames short, and
    // pipelined 1-bit converters give each block's output a call late. The
    // sound still in the chain's delay when a pause starts is a track's;
    // before any track's sound has entered, the chain's output is held from
    // its start, so that a track's first ringing is kept.
    const uint64_t uiFrames = uiSamples / Format.uChannels * (Format.bSDM ? 8 : 1);
    // Both counters grow alike while only lead silence goes in, so a difference means that a
    // track's sound has entered the chain.
    const bool bSound = uiChainHeld != uiChainInput;
    const uint64_t uiDelay = bSound ? (uint64_t(lLatencyOut) >> 1) / (AEngine->IsSDM() ? 8 : 1) : 0;
    // RunBlock has not yet counted this block, so uiChainInput is still its start. Taking the
    // difference of two running totals stops rounding from adding up: at 44100 to 48000, four
    // blocks of 100 frames give 109, 109, 109 and 108, which is the exact total of 435.
    const uint64_t uiFrom = OutputUnits(Format, uiChainInput);
    OutputHold.Hold(uiFrom + uiDelay, OutputUnits(Format, uiChainInput + uiFrames) - uiFrom);
    uiChainHeld += uiFrames;
}

void clTarvanelEngine::RunBlock(const BlockFormat &Format)
{
    clSafeMutex Guard(&BlockMutex);
    Guard.Lock();
    // A 1-bit sample here is a byte of eight frames: 8192 samples in two channels are 4096 PCM
    // frames or 32768 SDM frames. The channel count must not be zero, which both callers check
    // first.
    uiChainInput += uint64_t(lSamplesRead) / Format.uChannels * (Format.bSDM ? 8 : 1);
    if (AEngine->IsSDM())
        ProcessBlockSDM(Format.uRate, Format.uChannels, Format.uBits, Format.bFloat, Format.lSampleSize, Format.bSDM,
                        Format.lFeatures);
    else
        ProcessBlockPCM(Format.uRate, Format.uChannels, Format.uBits, Format.bFloat, Format.lSampleSize, Format.bSDM,
                        Format.lFeatures);
}

void clTarvanelEngine::DetectPreEmphasis()
{
    if (Transport == nullptr)
        return;
    const uint32_t uTrack = Transport->GetCurrentTrack();
    const bool bEmphasis = Transport->HasPreEmphasis(uTrack);
    // Only a change of the flag does any work, so a run of blocks from one track sets the filters
    // up once.
    if (bEmphasis == bPreEmphasis)
        return;
    bPreEmphasis = bEmphasis;
    if (!bEmphasis)
        return;
    const uint32_t uOutputs = AEngine->GetChannels();
    for (uint32_t c = 0; c < uOutputs && c < ENGINE_CHANNELS; c++)
    {
        // Designed here: the chain's set-up runs with the flag clear.
        if (uBaseRate != 0)
            ChannelOp[c]->FIRAllocateDeEmphasis(double(uBaseRate), 257);
        ChannelOp[c]->FIRReset();
        Log.Add(' ', (clString("Track ") + clString(uTrack) + " has pre-emphasis, de-emphasis enabled (FIR)").c_str());
    }
}

// Entered with the engine lock held and leaves with it released on each path. The block itself
// runs after the release, so commands can get in while it is processed.
void clTarvanelEngine::PlayPath(PlaybackRun &Run, clSafeMutex &Guard, EngineState eState)
{
    DetectPreEmphasis();
    Run.bPrepared = PrepareTrack(Run.bTrackChange);
    if (!Run.bPrepared)
    {
        StopRequest();
        Guard.Unlock();
        return;
    }
    // A change still pending after the preparation plays nothing in this pass; IdlePath clears the
    // mark once the tail has gone out.
    if (Run.bTrackChange)
    {
        Guard.Unlock();
        return;
    }
    BlockFormat &Format = Run.Format;
    ReadBlockFormat(Format);
    // Counted in samples over all channels: a block of 4096 bytes with 4-byte samples, read two at
    // a time, gives 2048. Fewer than this from the source means the track has ended.
    const uint64_t uiExpected =
        Format.lSampleSize != 0 ? Format.lBlockSize / Format.lSampleSize * uint64_t(lBlocksPerRead) : 0;
    // Paused: silence, also with bVantor on (the quick pause aside).
    if (eState == ENGINE_PAUSED || (!bVantor && bStartPending))
    {
        FillSilence(Format, uint64_t(lBlocksPerRead) * Format.lBlockSize);
        lSamplesRead = int64_t(uiExpected);
        if (Format.uChannels != 0)
            AddLeadOutput(Format, uiExpected);
    }
    else if (iPrerollBlocks.load() != 0)
    {
        FillSilence(Format, uint64_t(lBlocksPerRead) * Format.lBlockSize);
        lSamplesRead = int64_t(uiExpected);
        // One count is used up per pass, and the transport is not read meanwhile, so the track
        // loses nothing to the silence put before it.
        iPrerollBlocks.fetch_sub(1);
        if (Format.uChannels != 0)
            AddLeadOutput(Format, uiExpected);
    }
    else
        lSamplesRead = int64_t(Transport->Read(InputBuffer.GetPtr(), uint64_t(lBlocksPerRead)));
    if (Format.uRate == 0 || Format.uChannels == 0)
    {
        StopRequest();
        Guard.Unlock();
        Log.Add('!', (clString("Invalid transport rate=") + clString(Format.uRate) + " channels=" +
                      clString(Format.uChannels))
                         .c_str());
        return;
    }
    // The silent branches set exactly the expected count, so only a real read can come up short.
    // The samples it did deliver are still played below in the old track's format, even when the
    // next track is already selected.
    if (uint64_t(lSamplesRead) < uiExpected)
    {
        Log.Add(' ', (clString("End of track at ") + clString(Transport->GetPosition()) + "/" +
                      clString(Transport->GetLength()) + "/" + clString(Transport->GetRemaining()))
                         .c_str());
        UpdateStatus(eState);
        NoteTrackEnd();
        bTailTimed = Transport->IsTransient();
        if (NextNL(true))
            Run.bTrackChange = true;
        else
            IdleRequest();
    }
    Guard.Unlock();
    // An empty read gives no block to pace the loop, so a short sleep takes its place.
    if (lSamplesRead > 0)
        RunBlock(Format);
    else
        USleep(1);
}

void clTarvanelEngine::IdlePath(PlaybackRun &Run, clSafeMutex &Guard)
{
    const int64_t lTimeLeft = lIdleTimeLeftUs;
    // lIdleTimeLeftUs counts down through zero, and iIdleTimeUs is the lower limit. With a limit
    // of -1000000 and -400000 left, silence is timed: a block of 4800 frames at 48000 takes off
    // 100000 and leaves -500000.
    const bool bTimed = lTimeLeft < 0 && lTimeLeft > int64_t(iIdleTimeUs);
    const int64_t lFrames = lTailFramesLeft;
    const BlockFormat &Format = Run.Format;
    if ((lFrames > 0 || bTimed) && Run.bPrepared && Format.lSampleSize != 0 && Format.uChannels != 0 &&
        Format.uRate != 0)
    {
        const int64_t lBlock = int64_t(Format.lBlockSize / Format.lSampleSize) * lBlocksPerRead;
        if (bTimed)
        {
            lSamplesRead = lBlock;
            lIdleTimeLeftUs = lTimeLeft - (lBlock / int64_t(Format.uChannels)) * 1000000 / int64_t(Format.uRate);
        }
        else
        {
            // The last piece is cut to the frames left: 1000 stereo frames against a block of 8192
            // samples give 2000 samples and leave 0.
            lSamplesRead = std::min(lFrames * int64_t(Format.uChannels), lBlock);
            lTailFramesLeft = lFrames - lSamplesRead / int64_t(Format.uChannels);
        }
        Guard.Unlock();
        FillSilence(Format, Format.lSampleSize * uint64_t(lSamplesRead));
        if (lSamplesRead > 0)
            RunBlock(Format);
        return;
    }
    // The old track's tail is out, so the pending change can go on; the next pass prepares the new
    // track in PlayPath.
    if (Run.bTrackChange)
    {
        Run.bTrackChange = false;
        SetState(ENGINE_PLAYING);
        Guard.Unlock();
        Log.Add('*', "Idle tail complete");
        return;
    }
    uint32_t uWaitMs = 100;
    if (!bIdle)
    {
        StopRequest();
        uWaitMs = 0;
    }
    else if (lTimeLeft == 0)
    {
        // At zero, a buffer's worth of silence is set up as the tail. The subtraction below then
        // moves the time on to -100000, so this is done once per countdown.
        lTailFramesLeft = int64_t(GetBufferFrames());
        uWaitMs = 0;
    }
    else if (lTimeLeft <= int64_t(iIdleTimeUs))
    {
        StopRequest();
        uWaitMs = 0;
    }
    // These 100000 microseconds match the usual 100 ms sleep, which follows the release of the
    // lock so that a command need not wait for it.
    lIdleTimeLeftUs -= 100000;
    Guard.Unlock();
    platform::SleepMilliseconds(uWaitMs);
}

// Does one pass under the engine lock and returns whether the loop should go on. The state is read
// once, so the whole pass acts on the same one.
bool clTarvanelEngine::RunIteration(PlaybackRun &Run, clSafeMutex &Guard)
{
    if (!LockForIteration(Guard))
        return false;
    const EngineState eState = GetState();
    UpdateStatus(eState);
    switch (eState)
    {
    case ENGINE_PLAYING:
        PlayPath(Run, Guard, eState);
        return true;
    case ENGINE_PAUSED:
        if (!bQuickPause)
            PlayPath(Run, Guard, eState);
        else
        {
            // A quick pause sends nothing to the output. The sleep is outside the lock, so a
            // resume is accepted at once but may be noticed up to 250 ms later.
            Guard.Unlock();
            platform::SleepMilliseconds(250);
        }
        return true;
    case ENGINE_IDLE:
        IdlePath(Run, Guard);
        return true;
    default:
        Guard.Unlock();
        return false;
    }
}

void clTarvanelEngine::JoinProAudio()
{
    // Zero means success. The higher priority is tried only after the join has worked, and a
    // failure of either is logged while playback goes on.
    if (const int iError = platform::ThreadJoinProAudio())
        Log.AddErrno('#', "clTarvanelEngine::Execute(): AvSetMmThreadCharacteristics()", iError);
    else if (const int iError = platform::ThreadSetHighPriority())
        Log.AddErrno('#', "clTarvanelEngine::Execute(): AvSetMmThreadPriority()", iError);
}

PLATFORM_CATCHES_CANCEL uint32_t clTarvanelEngine::Execute(void *)
{
    Log.Add('+', "Playback engine running");
    PlaybackRun Run;
    try
    {
        {
            // The start-up's lock, taken as the loop takes it: a Stop that
            // holds the mutex to join must not wait for ever.
            clSafeMutex Guard(&EngineMutex);
            if (LockForIteration(Guard))
            {
                Run.bPrepared = PrepareTrack(Run.bTrackChange);
                if (!Run.bPrepared)
                    StopRequest();
                // A failure here only requests the stop; the loop below then ends on that state
                // and the end steps still run.
                if (!WriterBegin())
                    StopRequest();
            }
        }
        JoinProAudio();
        Log.Add(' ', (clString("Teams: ") + clString(int32_t(omp_get_num_teams()))).c_str());
        Log.Add(' ', (clString("Places: ") + clString(int32_t(omp_get_num_places()))).c_str());
        Log.Add(' ', (clString("Parallel threads: ") + clString(int32_t(omp_get_max_threads()))).c_str());
        Log.Add(' ', (clString("Nested parallelism: ") + clString(int32_t(omp_get_max_active_levels()))).c_str());
        const uint32_t uOutputs = AEngine->GetChannels();
        Log.Add(' ', (clString("Parallel pipelines: ") + clString(bPipelines ? uOutputs * 2 : uOutputs)).c_str());
        ThreadPoolCreate(ENGINE_CHANNELS);
        PlayStart = clDateTime();
        while (bRunning)
        {
            clSafeMutex Guard(&EngineMutex);
            if (!RunIteration(Run, Guard))
                break;
        }
        platform::ThreadLeaveProAudio();
    }
    catch (const std::exception &X)
    {
        FailRun('!', LogFailure(&X));
    }
    catch (const platform::ThreadCancelUnwind &)
    {
        // Cancellation unwinds the thread as an exception and must be passed on. This handler has
        // to stand before the catch-all, which would swallow it.
        throw;
    }
    catch (...)
    {
        FailRun('!', LogFailure(nullptr));
    }
    // The end steps have their own try block because they run after a failed run too. An exception
    // here is logged only, so it does not replace the failure already noted.
    try
    {
        PlayEnd = clDateTime();
        ThreadPoolDestroy();
        UpdateStatus(GetState());
        AEngine->Stop();
        WriterEnd();
    }
    catch (const std::exception &X)
    {
        LogFailure(&X);
    }
    catch (const platform::ThreadCancelUnwind &)
    {
        throw;
    }
    catch (...)
    {
        LogFailure(nullptr);
    }
    Log.Add('-', "Playback engine stopped");
    return 0;
}

void clTarvanelEngine::FailRun(char cLevel, const std::string &strText)
{
    const std::string strDevice = AEngine != nullptr ? AEngine->GetDeviceFailure() : std::string();
    // The device's own failure text, when there is one, is noted instead of the exception's, since
    // it lies closer to the cause.
    RunFailure.Note(cLevel, strDevice.empty() ? strText : strDevice);
    if (GetState() != ENGINE_STOPPED)
    {
        SetState(ENGINE_FAILED);
        StopRequest();
    }
}
