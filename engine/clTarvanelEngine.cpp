/*
 * Builds and tears down the engine's per-channel objects and holds the guards that commands use.
 * The constructor fills the channel tables and allocates the operators; the destructor stops
 * playback before it deletes what the playback thread uses. The atomic state decides whether that
 * stop is needed and what a stop request does. The Require functions turn a wrong state or a null
 * pointer into an exception with the caller's prefix.
 */
#include "engine/clTarvanelEngine.h"

#include <xmmintrin.h>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/gpu/clCudaDevice.h"
#include "engine/Crossfeed.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "output/clAudioEngine.h"
#include "system/clEnvironment.h"

namespace
{
// Takes the pointer by reference so that the caller's own copy becomes null; a repeated call then
// deletes null, which does nothing.
template <class T>
void DeleteAndNull(T *&pObject)
{
    delete pObject;
    pObject = nullptr;
}
}  // namespace

clTarvanelEngine::clGpuChoice::clGpuChoice()
{
    clCudaDevice::ForgetFailures();
}

clTarvanelEngine::clTarvanelEngine(clXmlElement *pEngineElement)
    : AEngine(nullptr),
      AEngineNormal(nullptr),
      AEngineNull(nullptr),
      Status(),
      XmlEngine(pEngineElement),
      Transport(nullptr),
      EngineOp(nullptr),
      AnalysisOp(),
      Filter20kOp(),
      LoudnessLowOp(),
      LoudnessHighOp(),
      ChannelOp(),
      DeltaSigma(),
      Polyphase(),
      ClosedInterpolator(),
      ConvolutionFilter(),
      Jobs(),
      Crossfeed(nullptr),
      bRunning(false),
      iState(ENGINE_STOPPED),
      bFreeRunning(false),
      iClipCount(0),
      iOverloadCount(0),
      iTrackChanges(0),
      iPrerollBlocks(0)
{
    bTrace = clEnvironment::IsSet("TARVANEL_TRACE");
    Log.Add(' ', "Meldrix version 25.0.2");
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        ChannelMap[i] = {static_cast<uint32_t>(i), i, 1.0, 0};
        ChannelGain[i] = {1.0, 0};
        // These addresses point into this object, so they hold only while it stays where it was
        // built.
        JobList[i] = &Jobs[i];
        for (double &dMeter : Meters[i])
            dMeter = -386.0;
    }
    try
    {
        EngineOp = dspop_new();
        for (clDSPOp *&pOp : ChannelOp)
            pOp = dspop_new();
    }
    catch (...)
    {
        // A constructor that throws never runs its own destructor, so the operators made so far
        // are deleted here; entries not reached are still null from the initialiser list.
        DeleteChannelObjects();
        throw;
    }
}

clTarvanelEngine::~clTarvanelEngine()
{
    StopForDestruction();
    DeleteAndNull(AEngineNormal);
    DeleteAndNull(AEngineNull);
    AEngine = nullptr;
    DeleteChannelObjects();
    CrossfeedClose(Crossfeed);
    Crossfeed = nullptr;
}

void clTarvanelEngine::StopForDestruction()
{
    if (GetState() == ENGINE_STOPPED)
        return;
    // An exception leaving the destructor would end the program, so a standard one from Stop is
    // logged and the deletion goes on.
    try
    {
        clTarvanelEngine::Stop();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', X.what());
    }
}

void clTarvanelEngine::DeleteChannelObjects()
{
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        DeleteAndNull(AnalysisOp[i]);
        DeleteAndNull(Filter20kOp[i]);
        DeleteAndNull(LoudnessLowOp[i]);
        DeleteAndNull(LoudnessHighOp[i]);
        DeleteAndNull(DeltaSigma[i]);
        DeleteAndNull(Polyphase[i]);
        DeleteAndNull(ClosedInterpolator[i]);
        DeleteAndNull(ConvolutionFilter[i]);
        DeleteAndNull(ChannelOp[i]);
    }
    DeleteAndNull(EngineOp);
}

void clTarvanelEngine::SetDenormalsToZero()
{
    // The OR keeps the rounding mode and exception masks. The register belongs to one thread, so
    // each thread that needs this mode must set it itself.
    _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero, denormals-are-zero
}

void clTarvanelEngine::ThreadInit()
{
    SetDenormalsToZero();
}

void clTarvanelEngine::ThreadClean() {}

void clTarvanelEngine::StopRequest()
{
    switch (GetState())
    {
        case ENGINE_PLAYING:
        case ENGINE_IDLE:
            lTailFramesLeft = 0;
            SetState(ENGINE_STOP_REQUESTED);
            Log.Add(' ', "Stop request (tail)");
            break;
        // Same steps as for playing and idle; only the logged word differs.
        case ENGINE_PAUSED:
        case ENGINE_FAILED:
            lTailFramesLeft = 0;
            SetState(ENGINE_STOP_REQUESTED);
            Log.Add(' ', "Stop request (reset)");
            break;
        default:
            break;
    }
}

void clTarvanelEngine::SpectrumUpdated(const double *, int32_t, double) {}

void clTarvanelEngine::SettingsChanged() {}

void clTarvanelEngine::TransportChanged(bool) {}

void clTarvanelEngine::RequireStopped(const char *cpPrefix) const
{
    // ENGINE_FAILED is refused too: a failed run must be stopped before a guarded setting can
    // change.
    if (GetState() != ENGINE_STOPPED)
        throw clXTarvanelEngine(std::string(cpPrefix) + "not in stopped state");
}

// The returned pointer is still owned by the engine; callers must not delete it.
clAudioEngine *clTarvanelEngine::RequireEngine(const char *cpPrefix) const
{
    if (AEngine == nullptr)
        throw clXTarvanelEngine(std::string(cpPrefix) + "AEngine == NULL");
    return AEngine;
}

clAudioTransport *clTarvanelEngine::RequireTransport(const char *cpPrefix) const
{
    if (Transport == nullptr)
        throw clXTarvanelEngine(std::string(cpPrefix) + "Transport == NULL");
    return Transport;
}

void clTarvanelEngine::RequireInitialized(const char *cpPrefix) const
{
    if (!bInitialized)
        throw clXTarvanelEngine(std::string(cpPrefix) + "not initialized");
}
