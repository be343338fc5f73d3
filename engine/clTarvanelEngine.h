// clTarvanelEngine: the one object through which the user interface drives
// playback and conversion. Its clThread base runs the playback thread, its
// clThreadPool base the 128 channel workers. It owns every source, both
// output back-ends, the converter's file sink and every per-channel DSP
// object, all built at construction for 128 channels, so it is large and
// always lives on the heap.
//
// Commands run on the caller's (the GUI) thread and follow one of four
// frames: locked commands (under EngineMutex, their exceptions rethrown as
// clXTarvanelEngine "clTarvanelEngine::<Method>(): <text>"), stopped-only
// setters (refused with "<prefix>not in stopped state" unless stopped),
// option setters (never throw, failures logged '#') and guarded getters
// ("<prefix>AEngine == NULL", "<prefix>Transport == NULL"). The converter's
// splice commands take no lock and check no state: callers change the
// splices only while stopped.
//
// Lock order: EngineMutex, BlockMutex, GainMutex; StatusMutex, which guards
// Status and strStatus only, is innermost.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/clAlignedAlloc.h"
#include "core/clAlloc.h"
#include "core/clDateTime.h"
#include "core/clException.h"
#include "core/clMutex.h"
#include "core/clString.h"
#include "dsp/resample/clFFTMultiRate.h"
#include "dsp/resample/clInterpolator.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "dsp/resample/clReSampler.h"
#include "dsp/resample/clRecInterpolator.h"
#include "dsp/resample/rebuffer/clReBuffer.h"
#include "dsp/sdm/clDither.h"
#include "dsp/signal/clDelayLine.h"
#include "dsp/signal/clLimiter.h"
#include "engine/EngineNames.h"
#include "engine/EngineRecords.h"
#include "engine/OutputHold.h"
#include "engine/RunFailure.h"
#include "engine/RunLosses.h"
#include "engine/clEngineStatus.h"
#include "engine/matrix/clMatrixPlugin.h"
#include "formats/clStreamWriterList.h"
#include "playlist/clPlaylist.h"
#include "sources/clReadAudio.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadMP3.h"
#include "sources/clReadWAV.h"
#include "sources/clReadWV.h"
#include "sources/clRipdisc.h"
#include "sources/dsd/clDSD.h"
#include "sources/noise/clNoiseTransport.h"
#include "system/clLogFile.h"
#include "system/clProcessorSet.h"
#include "system/clThread.h"
#include "system/clThreadPool.h"
#include "track/clSplice.h"

class clAudioEngine;
class clAudioTransport;
class clClosedInterpolator;
class clDSPOp;
class clFilter;
class clTarvanelDeltaSigma;
class clXmlElement;
struct CrossfeedState;
struct EngineSettings;

class clTarvanelEngine : public clThread, public clThreadPool
{
    // The equaliser-file loader scales a pipeline's gain and appends to its list.
    friend class clMatrixPluginIIR;

public:
    // Builds every member for 128 channels and logs the DSP library version;
    // no back-end and no playback thread exist afterwards. pEngineElement
    // (not owned) is the "engine" settings element. Throws what the members'
    // constructors throw.
    explicit clTarvanelEngine(clXmlElement *pEngineElement);
    // Stops a running playback thread, then deletes the back-ends, the
    // per-channel objects and the members. Never throws.
    ~clTarvanelEngine() override;
    clTarvanelEngine(const clTarvanelEngine &) = delete;
    clTarvanelEngine &operator=(const clTarvanelEngine &) = delete;

protected:
    // Sets flush-to-zero and denormals-are-zero on the playback thread.
    void ThreadInit() override;
    void ThreadClean() override;
    uint32_t Execute(void *vpParam) override;

public:
    virtual void Initialize(const clString &strEngineType, bool bIdle);
    virtual void ReInitConvolution();

    // Output rate and word length.
    virtual void SetSampleRate(uint32_t uRate);
    virtual uint32_t GetSampleRate();
    virtual uint32_t GetRequestedRate() { return uRequestedRate; }
    virtual uint32_t GetChannels();
    virtual void SetBits(uint32_t uBits);
    virtual uint32_t GetBits();

    // Filters and shapers; the getters read the stored identifiers.
    virtual void SetFilter(PcmFilterId iFilter1x, PcmFilterId iFilterNx);
    virtual void SetFilter(PcmFilterId iFilter);
    virtual void GetFilters(PcmFilterId *ipFirst, PcmFilterId *ipSecond)
    {
        *ipFirst = iPcmFilter1x;
        *ipSecond = iPcmFilterNx;
    }
    virtual PcmFilterId GetFilter() { return iPcmFilter; }
    virtual void SetOversampling(SdmFilterId iFilter1x, SdmFilterId iFilterNx);
    virtual void SetOversampling(SdmFilterId iFilter);
    virtual void GetOversamplings(SdmFilterId *ipFirst, SdmFilterId *ipSecond)
    {
        *ipFirst = iSdmFilter1x;
        *ipSecond = iSdmFilterNx;
    }
    virtual SdmFilterId GetOversampling() { return iSdmFilter; }
    virtual void SetDither(int32_t iDitherId);
    virtual int32_t GetDither() { return iDither; }
    virtual void SetModulator(int32_t iModulatorId);
    virtual int32_t GetModulator() { return iModulator; }

    // Names of the active mode, filter and dither or modulator from the name
    // tables, "N/A" for an unnamed value; take no lock, pass on the "AEngine
    // == NULL" refusals of the getters they ask. GetFilterName's text stays
    // valid until its next call.
    virtual const char *GetModeName();
    virtual const char *GetFilterName();
    virtual const char *GetShaperName();

    virtual void SetConvolution(int32_t iEngine);

    // Output mode.
    virtual bool SetAutoSDM(bool bAuto);
    virtual bool GetAutoSDM() { return bAutoSDM; }
    virtual bool SetMode(uint32_t uMode);
    virtual uint32_t GetMode();
    virtual bool GetSDM();
    virtual bool FullSDM();

    // Transport selection and front-panel options.
    virtual bool SetTransportLocked(uint32_t uKind, const char *cpName);
    virtual bool SetTransport(uint32_t uKind, const char *cpName);
    virtual bool SetTransportAny(const char *cpName);
    virtual uint32_t GetTransportType();
    virtual clString GetTransportName();
    // Stores the mode modulo 3.
    virtual void SetDisplayMode(int32_t iMode);
    // Stores the mode unchanged.
    virtual void SetDisplayMode(uint32_t uMode);
    virtual int32_t GetDisplayMode();
    virtual void SetRepeat(int32_t iMode);
    virtual int32_t GetRepeat() { return iRepeat; }
    virtual void SetRandom(bool bOn);
    virtual bool GetRandom() { return bRandom; }
    virtual void SetFreeRunning(bool bOn);
    virtual bool GetFreeRunning() { return bFreeRunning.load(); }

    virtual void SetAdaptiveVolume(bool bOn);
    virtual bool GetAdaptiveVolume() { return bAdaptiveVolume; }
    virtual void Set20kFilter(bool bOn);
    virtual bool Get20kFilter() { return bFilter20k; }

    // Rates.
    virtual uint32_t GetBaseRate() { return uBaseRate; }
    virtual bool OpenAndGetTransportRate(uint32_t *upRate);
    // The current track's rate as the chain takes it (1-bit converted to PCM
    // at a sixteenth), 0 without a source; under EngineMutex.
    virtual uint32_t GetTransportRate();
    // Whether uRate can be reached from the current source with the filter
    // (and modulator): under EngineMutex, changing nothing.
    virtual bool CanRateSDM(uint32_t uRate, SdmFilterId iFilter, int32_t iModulatorId);
    virtual bool CanRatePCM(uint32_t uRate, PcmFilterId iFilter);
    virtual bool CanRate(uint32_t uRate);

    virtual bool IsConvolutionConfigured();
    virtual bool GetDirectSDM() { return bDirectSDM; }

    // Playback commands.
    virtual void PlayLocked(int32_t iTrack, bool bStartPaused);
    virtual void PlayLast();
    virtual void PlayChannelTest(int32_t iTrack);
    virtual void Pause();
    // Under EngineMutex: StopNL unless stopped. Throws clXTarvanelEngine
    // "clTarvanelEngine::Stop(): " and the text of what StopNL threw.
    virtual void Stop();
    virtual void StopIdle();
    virtual bool StopIfRequested();
    virtual void Idle();
    virtual bool Next();
    virtual bool Prev();
    virtual void GoTo(uint32_t uTrack);
    virtual void Forw();
    virtual void Back();
    virtual void Seek(int32_t iSeconds);
    virtual void Eject();

    virtual bool GetFlag() { return bConvolution; }
    virtual bool Conv(bool bOn);

    // Copies the last published record (under EngineMutex, then StatusMutex).
    virtual void GetStatus(clEngineStatus *pStatus);
    // A copy of the status text published with it (same locks).
    virtual clString GetStatusText();

    virtual bool IsModeSDM();
    virtual void SetMode();
    virtual uint32_t GetOffloadFlags() { return uOffloadFlags; }
    virtual double GetPlayTime();
    // Why the last run ended before it was asked to, as the status line
    // shows it: "! <text>" for what ended the playback thread (the back-end's
    // own reason when its device side ended first), "# <text>" for a
    // converter that could not begin; empty for a run that ended as asked.
    std::string GetRunFailure() const { return RunFailure.Get(); }
    // What the last run lost without ending, as the status line shows it:
    // "# <first loss>" (a source that ended early, channels left out), with
    // the count of the others; empty when nothing was lost.
    std::string GetRunLosses() const { return RunLosses.Get(); }
    virtual void SetMeterMode(uint8_t ucMode);

    // Volume and channel gains.
    virtual double GetVolume(bool *bpInverted);
    virtual void GetVolumeRange(double *dpMin, double *dpMax);
    virtual void SetVolume(double dVolumeDb, bool bInvert, bool bNotify);
    virtual void ApplyVolume(double dVolumeDb, bool bInvert, bool bReset);
    virtual void SetChannelGains(const double *dpGainsDb, size_t sizeCount, bool bNotify);

    // Playlist commands. Each logs its line '&' before it takes EngineMutex;
    // a clException comes back as clXTarvanelEngine "clTarvanelEngine::
    // <Method>(): <text>", other exceptions pass unchanged. A successful edit
    // raises TransportChanged after the unlock; while the playlist is current
    // in random order, vecRandom follows the track numbers.
    virtual bool IsPlaylistTransport();
    virtual bool PlaylistLoad(const clString &strName, const clAlloc &Data);
    virtual bool PlaylistLoad(const clXmlElement &Element);
    virtual bool PlaylistLoad(const char *cpPath);
    virtual bool PlaylistAddDirectory(const char *cpPath);
    // A file it does not add is logged '#' "clTarvanelEngine::PlaylistAddFile(
    // \"<path>\"): no such file" (or "not added" when the path exists).
    virtual bool PlaylistAddFile(const char *cpPath);
    virtual bool PlaylistAddURI(const char *cpURI, uint32_t uTransient, uint32_t uSecure,
                                const clXmlElement *pMetadata, bool bPreopen, bool bFreewheel);
    virtual bool PlaylistRemove(int32_t iTrack);
    virtual bool PlaylistMoveUp(int32_t iTrack);
    virtual bool PlaylistMoveDown(int32_t iTrack);
    virtual void PlaylistClear();
    virtual bool PlaylistIsEmpty();
    virtual bool PlaylistSave(const char *cpPath);
    virtual bool PlayNextURI(const char *cpURI, uint32_t uSecure, const clXmlElement *pMetadata, bool bFreewheel);
    virtual void ClearTransport();
    virtual bool LoadRemovable(const char *cpPath);

    // Matrix profiles. GetMatrixProfile takes no lock. MatrixSetProfile
    // stores the name first (kept when the set-up fails), rebuilds the
    // pipelines and re-applies the volume. MatrixGetResponse stops playback,
    // measures channel uChannel's plug-ins and gain for pMatrix at 100000 Hz
    // and appends 1048577 points from 0 Hz up; the engine's own pipelines
    // are rebuilt afterwards. Both throw clXTarvanelEngine with their prefix;
    // a channel of 128 or more is refused before anything is stopped.
    virtual clString GetMatrixProfile();
    virtual bool MatrixSetProfile(const char *cpName);
    virtual void MatrixGetResponse(const clXmlElement *pMatrix, uint32_t uChannel,
                                   std::vector<MatrixResponsePoint> &vecPoints);

    // Converter splices.
    virtual void WriterSetFormat(int32_t iType, bool bFlag, int32_t iValue);
    virtual bool WriterAddSplice(const clSplice &Splice);
    virtual void WriterCreateSplices(const clString &strDestination);
    virtual std::deque<clSplice> &WriterGetSplices(std::deque<clSplice> &Splices);
    virtual void WriterClearSplices();

    // The frames of silence of an idle tail: the buffer time (one frame with
    // a file sink), the longest filter and the input latency; with a file
    // sink one read more when the 1-bit converters are pipelined.
    virtual uint64_t GetBufferFrames();
    // Playing or idle: "Stop request (tail)"; paused or failed: "Stop request
    // (reset)"; either sets the state to stop requested and ends the tail.
    // Stopped or stop requested: nothing. Takes no lock.
    virtual void StopRequest();
    virtual void IdleRequest();
    // Copies the record into Status and cpText (empty when null) into
    // strStatus under StatusMutex only.
    virtual void SetStatus(const clEngineStatus &NewStatus, const char *cpText);

    // Notifications; the engine's bodies do nothing.
    virtual void SpectrumUpdated(const double *dpSpectrum, int32_t lBins, double dBinWidth);
    virtual void SettingsChanged();
    virtual void TransportChanged(bool bChanged);

    // True when both a transport and a back-end are set.
    bool IsReady() const { return Transport != nullptr && AEngine != nullptr; }
    clAudioTransport *GetTransport() const { return Transport; }
    clPlaylist *GetPlaylist() { return &Playlist; }
    EngineState GetState() const { return static_cast<EngineState>(iState.load()); }
    // Returns the old state.
    EngineState SetState(EngineState eState) { return static_cast<EngineState>(iState.exchange(eState)); }
    // Under BlockMutex: the channels' stages, histories and plug-ins restart,
    // convolution filters primed with a block of zeros, the back-end's queue
    // full of silence, delay lines full of their fill. Throws clXTarvanelEngine
    // "clTarvanelEngine::ResetBuffers(): " + what a stage threw.
    void ResetBuffers();
    // Sets up the 48 DSD stages for the output format. 1-bit output: no rate
    // change, the integrator filter of iSdmIntegrator ("IntegratorM: ..."
    // logged first). PCM output: the DSD-to-PCM conversion, filter and 6 dB
    // gain of the settings attributes "pdm_conv", "pdm_filt" and "dsd_6db",
    // all three or none (defaults 8, 0, 0; values outside the tables read
    // 0); then "SDM conversion parameters (c, f)" and the gain line. A
    // non-integer attribute throws "clString::ToInt(): not an integer" before
    // any stage is touched; a stage that fails leaves the others set up and
    // the first failure is rethrown afterwards.
    void IntegratorM(bool bSdmOutput);
    // The unlocked body of Stop; the caller holds EngineMutex. Not
    // initialised or no back-end: nothing. Otherwise logs '&' "Stop...", and
    // when a playback thread runs clears the run flag, joins it, sets the
    // state to stopped, publishes it, logs '&' "...stopped", restores the
    // speaker switch and the volume, stops the capture source or closes the
    // compact disc, clears counters, meters and Status and resets the buffers.
    void StopNL();
    // The unlocked body of PlayLocked; the caller holds EngineMutex. Throws
    // clXTarvanelEngine "clTarvanelEngine::Play(): " + the failure ("Transport
    // == NULL", "Empty transport", "vecRandom.empty()", "clAudioTransport::
    // Open(): failed", or what the transport or the thread's start threw).
    void Play(int32_t iTrack, bool bStartPaused);

protected:
    // SetMode's steps after the state check: the chain's format forgotten,
    // the back-end of mode bit 1 made active and asked for SDM by bit 0, the
    // integrator chosen and the source rate read again. Returns whether SDM
    // is in force. Throws clXTarvanelEngine "clTarvanelEngine::SetMode():
    // AEngine == NULL", or that prefix + what the back-end threw.
    bool SwitchMode(uint32_t uMode);

    // Playback command steps; the caller holds EngineMutex.
    // One more track change; the overload count restarts.
    void CountTrackChange();
    // Each of the 128 input ramps restarts empty at its level, the signal
    // that enters next fading up from silence.
    void ResetRamps();
    // Clip and overload counts 0, every meter -386 dB, Status zeroed.
    void ClearCounters();
    // True when Transport is the compact-disc reader or the capture source.
    bool IsCdTransport() const { return Transport == &Ripdisc; }
    bool IsCaptureTransport() const { return Transport == &ReadAudio; }
    // Builds and publishes the status record for eState: stopped, stop
    // requested, idle (or no transport) the record of zeros but the state and
    // the track changes, every time; the others the full record and its text
    // at a change of state or of the heard second, or on every call while
    // the meters run.
    void UpdateStatus(EngineState eState);
    // Playlist command steps; the caller holds EngineMutex but for
    // PlaylistEdit. ForgetPreparedTrack: uBaseRate and the block and tail
    // counters 0, so that the next Play builds a new chain. QueueTracks:
    // uFirst .. uLast appended to vecRandom while the playlist is current in
    // random order; RequeueAll: the queue replaced by every track.
    // PlaylistEdit: logs strLine, runs fEdit(bChanged) under EngineMutex with
    // strTransportName cleared, and on a true result raises
    // TransportChanged(bChanged).
    void ForgetPreparedTrack();
    void QueueTracks(uint32_t uFirst, uint32_t uLast);
    void RequeueAll();
    template <class Edit>
    bool PlaylistEdit(const char *cpPrefix, const std::string &strLine, Edit &&fEdit);

    // Selects the next track without the lock; false when there is none.
    // Playing or paused only: repeat 1 the same track, random order a track
    // drawn from vecRandom (removed with repeat 0; empty: false, nothing
    // else), repeat 2 wraps after the last; then one track change, the
    // adaptive volume again, and the resets (none for a gapless change while
    // playing). Throws clXTarvanelEngine "clTarvanelEngine::NextNL(): ...".
    bool NextNL(bool bFromThread);

    // Track preparation on the playback thread, under EngineMutex. Before
    // each block: true when the chain is ready for the current track, or an
    // idle tail started (a format change with bTrackChange set, which then
    // stays set); false when the track cannot be played. Clears bTrackChange
    // otherwise. Throws what the chain set-up throws.
    bool PrepareTrack(bool &bTrackChange);
    // PrepareTrack's rate step: the source rate on a direct path, else the
    // requested or the automatic rate, then the pair test of the rate in
    // force. False (the back-end stopped when a switch was refused) when the
    // track cannot play at any of them.
    bool ChooseOutputRate();
    // The 1x or Nx filter pair in force for uBaseRate (Nx above 50000 Hz).
    void SelectFilters();
    // The source passes at its own rate: PCM with filter "none" to a PCM
    // back-end, 1-bit with direct SDM to an SDM back-end.
    bool CanDirectPCM();
    bool CanDirectSDM();
    // Equal rates, or the larger an exact multiple of the smaller (a rate of
    // 0 belongs to no other rate's family).
    bool IsSameFamily(uint32_t uRateA, uint32_t uRateB);
    // The highest rate of the back-end's list up to the default rate (and of
    // the source's family with auto_family) that the pair test accepts
    // becomes the back-end's rate; false when none does.
    bool FindRatePCM(PcmFilterId iFilter);
    bool FindRateSDM(SdmFilterId iFilter, int32_t iModulatorId);
    // The converter's output files: WriterBegin hands the output format to
    // the file sink and starts it; false (logged '#', the run failed) when
    // the format does not suit the output mode or the sink refuses. WriterEnd
    // ends the current splice (abandons it after a failed run); a failure is
    // logged '#' and kept as the run's failure unless one is. Nothing without
    // a writer type.
    bool WriterBegin();
    void WriterEnd();
    // Runs Write, a block write of the file sink; its failure goes to
    // WriterFailed.
    template <class F>
    void WriterWrite(F Write)
    {
        try
        {
            Write();
        }
        catch (const std::exception &X)
        {
            WriterFailed(X);
        }
    }
    // Notes a failed block write as the run's failure, as the status line is
    // to show it: "clTarvanelEngine::WriterWrite(): <file>: <cause> (<the
    // calls that met it>)", the cause being the text after the last ": "
    // (the system's text); then throws it as clXTarvanelEngine.
    [[noreturn]] void WriterFailed(const std::exception &X);
    // At the end of the current track: a source with more channels than the
    // output (without the matrix) and a source that delivered fewer frames
    // than its record declares are logged '#' and noted as losses of the
    // run; the short one's splice ends where its audio did, as does the
    // open-ended splice of a track whose record gave no length. A failed
    // switch to the next file passes the writer's exception on.
    void NoteTrackEnd();
    // uiFrames at uRate as output frames at uOutputRate, rounded down.
    static uint64_t OutputFrames(uint64_t uiFrames, uint32_t uRate, uint32_t uOutputRate);
    // WriterCreateSplices' steps: the channel-map switch of the matrix
    // settings in force (the named profile, else the enabled "matrix"
    // element), and the splice of track uTrack in the destination folder,
    // queued and logged. Throw the number error of a switch attribute, the
    // transport's errors and clXTarvanelEngine "track rate is 0" or
    // "incomplete source file path".
    bool SplicesMapChannels();
    void AddTrackSplice(const clString &strDestination, uint32_t uTrack, uint32_t uOutputRate, bool bMapChannels,
                        const char *cpExtension);
    // Track uTrack's frames at uOutputRate (0 when the source does not know
    // them); throws clXTarvanelEngine "track rate is 0".
    uint64_t SpliceFrames(uint32_t uTrack, uint32_t uOutputRate);
    // The track's file, else its address, else "track " and its number.
    std::string SpliceSourceName(uint32_t uTrack);
    // The "\tSplice ... length ... frames ... s" line.
    void LogSplice(const clSplice &Splice, uint32_t uOutputRate);
    // At the start of a run: the queued track splices cut again at the
    // output rate in force, when it is not the rate they were cut at.
    void RecutSplices();
    // A track that gave no destination, left out of the converter's run
    // (none without a writer type).
    bool IsSkippedTrack(uint32_t uTrack) const;
    // With bSelected, moves on from a skipped current track to the next
    // track that is not; false when the transport ran out of tracks.
    bool PassSkippedTracks(bool bSelected);
    // The speakers' delays (samples at the output rate) and gains from the
    // "speakers" settings element, the channels' delay lines sized for PCM
    // or 1-bit output. Throws clXTarvanelEngine
    // "clTarvanelEngine::InitSpeakers(): " + the attribute or number error.
    void InitSpeakers(bool bSdmOutput);
    // Play's track choice from stopped or idle: iTrack (the first for a
    // negative one), or in random order a track drawn from a new vecRandom.
    void SelectFirstTrack(int32_t iTrack);
    // Sets the run flag and starts the playback thread; when it cannot
    // start, clears the flag, sets the state to stopped and rethrows.
    void StartThread();
    // After a step: the buffers when paused with quick pause, else the ramps.
    void ResetAfterStep(bool bPaused);
    // Forw, Back and Seek: fStep while playing or paused, then the resets.
    template <class Step>
    void SeekCommand(const char *cpPrefix, Step &&fStep);
    // Restarts the filter and primes it with its overlap of zeros.
    void PrimeConvolution(clFilter &Filter);
    // Closes the current transport ("Close previous transport").
    void CloseTransport();
    // Points Transport at the source of uKind and sets strTransportName;
    // kind 5 configures the capture source from its "input" element first.
    // False for an ASIO input with ASIO output.
    bool SelectSource(uint32_t uKind, const char *cpName);

protected:
    // An engine pool worker's start: flush-to-zero and denormals-are-zero;
    // the first max(output channels, 8) workers join the "Pro Audio" class
    // and are bound to their ChannelMask entry when it is not empty. Refusals
    // are logged '#'; the worker goes on.
    void ThreadPoolInitThread(int32_t lIndex) override;
    // Runs the ChannelJob vpArg for channel lIndex by its kind: 0 the inner
    // loop (InnerLoopPCM, or a delta-sigma branch in SDM mode), 1 the DSD
    // stage (channels below 48) and the input ramp under the matrix, 2 the
    // convolution filter or the gain compensation, 3 the pipeline's plug-ins
    // in order. An index of 128 or more does nothing.
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override;
    // The per-channel loops of kind 0 over lCount input samples; each sets
    // lResult to the samples (PCM) or bytes (SDM) produced, or on an
    // exception to 0 with a '!' line "clTarvanelEngine::<Loop>(): <text>".
    // None allocates, apart from the text of a "Limiting for channel " line.
    void InnerLoopPCM(int32_t lChannel, int32_t lCount, int64_t &lResult);
    void InnerLoopSDM2SDM(int32_t lChannel, int32_t lCount, int64_t &lResult);
    void InnerLoopMBM2SDM(int32_t lChannel, int32_t lCount, int64_t &lResult);
    // The channel's resampling stage of iPcmFilter from dpIn (lCount samples,
    // de-emphasised in place first when bDeEmphasis) into dpOut; returns the
    // samples written, zeros while a filter fills, 0 for an id above 45 and
    // for the cascades at equal rates. Throws std::length_error
    // "clTarvanelEngine::ResampleChannel(): output buffer too small" when a
    // fixed count exceeds the output buffer, and what the filters throw.
    int32_t ResampleChannel(double *dpOut, double *dpIn, int32_t lCount, int32_t lChannel, bool bDeEmphasis);
    // The delta-sigma branches' common end: delay line, meters and the
    // overload count for lBytes bytes produced.
    void FinishSDM(int32_t lChannel, int32_t lBytes, bool bOverload, int64_t &lResult);
    // The first step of destruction: the locked Stop unless stopped, its
    // failure logged '!'.
    void StopForDestruction();
    // The thread layout of the initialisation: lists the processors, chooses
    // the OpenMP places and pool threads, the DSP thread pools and pipelines
    // for iMulticore (0 off, 1 on, other values auto) and uChannels (1 ..
    // 128) channels, publishes them to the DSP classes through the
    // environment and pins the channel workers. cpVendor: the processor's
    // vendor identification; bGpu: a GPU is configured; bAutoBlocks: the
    // level-3 caches choose lBlocksPerRead. Throws clXString for a
    // TARVANEL_COREPINNING that is no unsigned integer, and the environment's
    // errors.
    void LayoutThreads(const char *cpVendor, int32_t iMulticore, uint32_t uChannels, bool bGpu, bool bAutoBlocks);
    // Fills ChannelMask and ModulatorMask of channels 0 .. uChannels - 1 from
    // the layout; does nothing with core pinning off; logs "Not enough CPU
    // cores for core pinning" and pins nothing when the cores are too few.
    void SetupCorePinning(uint32_t uChannels, bool bWithPipelines, bool bSingleModulatorCore);

    // Applies a matrix process string, items separated by runs of ',': "iir:"
    // and "riaa" items append plug-ins for uBaseRate to pipeline uPipeline's
    // list, ".txt" equaliser files their filters (and preamplifier gain),
    // ".wav" items go to vecImpulses; other items are logged and skipped.
    // Throws clXTarvanelEngine "clTarvanelEngine::ParseProcess(): <error>",
    // keeping what earlier items added.
    void ParseProcess(uint32_t uPipeline, const clString &strProcess, std::vector<clString> &vecImpulses);


    // The initialisation's steps; Initialize translates what they throw.
    void InitializeFrom(const clString &strType, bool bIdleMode);
    // The back-end named by strEngineType (unknown names: null) made with its
    // settings child, and the second null back-end, both initialised for
    // uChannels output channels.
    void CreateBackends(uint32_t uChannels);
    void ApplyBufferTimes(const EngineSettings &Settings);
    // Volume range, scaler, PCM gain compensation and the start volume.
    void ApplyVolumeSettings(const EngineSettings &Settings);
    // No current source.
    void ResetTransport();
    // 0 .. 7 as given, anything else 0.
    static int32_t MapSdmIntegrator(int32_t iValue);
    // 0, 1, 2 as given, anything else 0.
    static int32_t ClampSdmConversion(int32_t iValue);
    // Designs the low and high loudness filters of every output channel for
    // the volume dVolumeDb; nothing while loudness is off.
    void ApplyLoudness(double dVolumeDb);
    // SettingsChanged, a standard exception from it logged '#' behind cpPrefix.
    void NotifySettings(const char *cpPrefix);
    // The per-track chain. Init rebuilds every channel's chain for the
    // current transport and back-end format (uBaseRate set beforehand): block
    // geometry, buffers, analysis, input ramps, then InitPCM or InitSDM by
    // the back-end's format. Throws clXTarvanelEngine "clTarvanelEngine::
    // Init(): " + "Transport == NULL", "AEngine == NULL", "uBaseRate == 0",
    // "AEngine rate == 0" (in this order, nothing changed), "sample size ==
    // 0" or "channels == 0"; what the stages' set-up throws passes through.
    void Init();
    // The PCM chain: rate ratio, resampling stage, dither, speakers,
    // per-channel buffers, convolution and matrix, output channel resets and
    // the volume.
    void InitPCM();
    // The SDM chain: rate ratio, the channels' converters, speakers,
    // per-channel buffers, convolution and matrix, resets and the volume.
    void InitSDM();
    // Every output channel's converter from iInRate to iOutRate with the
    // oversampling filter (253-255 by iSdmConversion for 1-bit input),
    // modulator and integrator of the settings, each choice logged and
    // out-of-range values replaced by 27, 13 and 5; channel 0 first, the
    // others sharing its stages; its processor sets, the latencies of
    // channel 0, bit 0 of uOffloadFlags and the meter mode. The converters'
    // errors pass through.
    void InitOversampling(int32_t iInRate, int32_t iOutRate);
    // Every output channel's limiter and volume ramp at lRampSize, its
    // de-emphasis filter, and its delay lines emptied.
    void ResetOutputChannels(int32_t lRampSize);
    // lInputFrames, dRatio, iDirection and iIntRatio for uBaseRate to the
    // back-end's rate; lOutputFrames is left to the chain.
    void SetRateRatio();
    // "Playback engine ratio: " and dRatio.
    void LogRatio();
    // Every output channel's quantiser for iDither and the output word length.
    void InitDither();
    // The rate-change stage of iPcmFilter on every output channel, its
    // latencies and bit 0 of uOffloadFlags. Throws clXTarvanelEngine "sinc-L
    // doesn't support decimation", and "clTarvanelEngine::InitFilter(): sinc
    // filter set-up refused (factor F, length N)" when an FFT sinc stage
    // refuses its set-up; the stages' and the settings' errors pass.
    void InitFilter(int32_t iInRate, int32_t iOutRate);
    uint32_t uAnalysisSize = 512;
    uint32_t uAnalysisHop = 256;
    uint32_t uAnalysisBins = 257;
    // The playback thread's steps. The block format of the latest read (the
    // idle path plays silence of it).
    struct BlockFormat
    {
        uint32_t uRate = 0;
        uint32_t uChannels = 0;
        uint32_t uBits = 0;
        bool bFloat = false;
        uint64_t lSampleSize = 0;
        bool bSDM = false;
        uint64_t lFeatures = 0;
        uint64_t lBlockSize = 0;
    };
    // What one run of the thread keeps across its iterations.
    struct PlaybackRun
    {
        BlockFormat Format;
        bool bPrepared = false;
        bool bTrackChange = false;
    };
    // Try-locks EngineMutex through Guard, 100 yields then 1 ms sleeps
    // between attempts; false (unlocked or not) once bRunning is clear.
    bool LockForIteration(clSafeMutex &Guard);
    // One iteration by the state; false when the loop ends. Unlocks Guard.
    bool RunIteration(PlaybackRun &Run, clSafeMutex &Guard);
    // The playing (and full-pause) iteration and the idle-tail iteration;
    // both unlock Guard before the block loop runs.
    void PlayPath(PlaybackRun &Run, clSafeMutex &Guard, EngineState eState);
    void IdlePath(PlaybackRun &Run, clSafeMutex &Guard);
    // bPreEmphasis from the current track; turning on designs and clears
    // each output's de-emphasis FIR and logs once per output.
    void DetectPreEmphasis();
    void ReadBlockFormat(BlockFormat &Format);
    // uiBytes of InputBuffer set to the format's silence.
    void FillSilence(const BlockFormat &Format, uint64_t uiBytes);
    // A block of uiSamples samples of silence that is no track's (priming
    // or paused) enters the chain: its output, which comes the chain's
    // delay later, is held from the converter's files.
    void AddLeadOutput(const BlockFormat &Format, uint64_t uiSamples);
    // uiFrames frames (1-bit: bits per channel) of the source's format in
    // the output's units at the chain's ratio, rounded.
    uint64_t OutputUnits(const BlockFormat &Format, uint64_t uiFrames) const;
    // The block loop for the back-end's kind, under BlockMutex.
    void RunBlock(const BlockFormat &Format);
    // The real-time class at high priority; refusals logged, never thrown.
    void JoinProAudio();
    // A failure ends the run: the reason noted for GetRunFailure (the
    // back-end's when its device side ended first), the state failed, then
    // a stop request (not when stopped).
    void FailRun(char cLevel, const std::string &strText);
    // The block loops. The caller holds BlockMutex, not EngineMutex.
    // ProcessBlockPCM takes the block of InputBuffer (lSamplesRead samples of
    // uChannels interleaved channels, lSampleSize bytes each, or 1-bit bytes
    // for size 1) through conversion, routing, analysis or the DSD stage,
    // convolution, the matrix plug-ins, mix and post-processing and the
    // channels' inner loops into OutputBuffer, then pushes it to the back-end
    // (not when free running) and writes it to an active file sink, less
    // the output of silence that is no track's (OutputHold). A block without
    // output frames is neither pushed nor written. uRate is unused.
    // Throws clXTarvanelEngine "push to FIFO failed" when the back-end
    // refuses the block, and what the pool, the stages and the sink throw.
    void ProcessBlockPCM(uint32_t uRate, uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize,
                         bool bSDM, uint64_t lFeatures);
    // ProcessBlockSDM takes the block to 1-bit output by one of four ways: a
    // 1-bit source without the matrix passes unchanged (bDirectSDM, through
    // the byte delay lines with bSpeakers) or is re-modulated per channel;
    // any other block is converted to doubles (MQA: feature bit 0), analysed,
    // convolved, matrixed and modulated. Output channels without a source
    // carry 0xAA; so does the block of an unknown sample size, and that of a
    // 1-bit source on the matrix way without an active pipeline. Pushed and
    // written as ProcessBlockPCM; a block without output bytes neither.
    void ProcessBlockSDM(uint32_t uRate, uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize,
                         bool bSDM, uint64_t lFeatures);
    // The ways of ProcessBlockSDM for uOutputs output channels, uInner of
    // them fed.
    void DirectBlockSDM(uint32_t uChannels, uint32_t uOutputs, uint32_t uInner);
    void RemodulateBlockSDM(uint32_t uChannels, uint32_t uOutputs, uint32_t uInner);
    void MultiBitBlockSDM(uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize, bool bSDM,
                          bool bMQA, uint32_t uOutputs, uint32_t uInner);
    // Channel 0's lOutputFrames bytes of channels below uInner interleaved
    // into OutputBuffer (0xAA for the rest of uOutputs), then pushed.
    void OutputBlockSDM(uint32_t uOutputs, uint32_t uInner);
    // A block of 0xAA as long as the converters make of lInputFrames, pushed.
    void IdleBlockSDM(uint32_t uOutputs);
    // InputBuffer's lSamplesRead samples into SampleBuffer as doubles, 1-bit
    // bytes unpacked by DSD[0], an unknown sample size as silence; sets
    // lInputFrames to the frames per channel. bMQA: 24- and 32-bit samples
    // keep their top 20 bits. Returns false for an unknown sample size.
    // Throws what the 1-bit unpacking throws.
    bool ConvertInput(uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize, bool bMQA);
    // Every pipeline's source channel of SampleBuffer (lInputFrames frames of
    // uChannels) into its ChannelBuffer, active; a missing source zeroed and
    // inactive. Returns 1 + the highest active pipeline, 0 for none.
    uint32_t RoutePipelines(uint32_t uChannels);
    // MixBuffer of each output below uOutputs: the sum of its active
    // pipelines' ChannelBuffer, each times its gain, over lInputFrames.
    void MixPipelines(uint32_t uOutputs);
    // The block loops' shared stages over lInputFrames samples: analysis and
    // input ramp of pipelines 0 .. uActive - 1; the convolution jobs up to
    // the last channel with a filter (none while convolution is off); the
    // plug-in jobs, the mix and post-processing into uOutputs channels, each
    // copied back to its ChannelBuffer with its output buffer cleared (0xAA
    // for 1-bit output). RunMatrix runs under GainMutex.
    void AnalyzePipelines(uint32_t uActive);
    void SubmitConvolution();
    void RunMatrix(uint32_t uOutputs, bool bSdmOutput);
    // Jobs 0 .. uJobs - 1 of iKind over lCount samples (kind 1 converting)
    // on the worker pool; no jobs, no batch.
    void SubmitJobs(int32_t iKind, uint32_t uJobs, int64_t lCount);
    // One input channel's spectrum per uAnalysisHop new samples (half-overlapping
    // flat-top frames), counted in iOverloadCount when the frame's peak is
    // below -0.001 dB and its top bin above -72 dB, each offered to
    // SpectrumUpdated; then, with bFilter20k above 50000 Hz, the 20 kHz
    // low-pass over dpSamples in place. Throws what the filters throw.
    void AnalyzeChannel(uint32_t uChannel, double *dpSamples, uint64_t uiCount);
    // Loudness on every output's MixBuffer, then the crossfeed over MixBuffer
    // 0 and 1, uiCount samples each; nothing for 0.
    void ApplyPostProcess(uint64_t uiCount);
    // uiBytes bytes per channel of interleaved 1-bit data to the back-end
    // (not when free running: the start flag clears) and to an active file
    // sink, less the output of silence that is no track's (OutputHold). Throws
    // clXTarvanelEngine "push to FIFO failed" when the back-end
    // refuses the block, which then reaches no file.
    void PushOutputSDM(const uint8_t *ucpData, uint64_t uiBytes);
    // The channels' convolution and the matrix pipelines from the settings;
    // profile: a matrix profile element, or null for the settings' own.
    void InitConvolution();
    // Under GainMutex: every pipeline back to the identity, then the matrix
    // element (pProfile, else the `matrix` child when enabled, else the
    // `matrix_profile` of strMatrixProfile) sets the pipelines, their
    // plug-ins and the crossfeed and loudness post-processing. Throws
    // clXTarvanelEngine "clTarvanelEngine::InitMatrix(): <error>", keeping
    // the pipelines set before the failure.
    void InitMatrix(const clXmlElement *pProfile);
    // Validates and stores the loudness record for uBaseRate; a refusal is
    // logged '#' and turns loudness off. Never throws.
    void InitLoudness(double dLowFrequency, double dLowSteepness, double dLowLevel, double dHighFrequency,
                      double dHighSteepness, double dHighLevel, double dRangeLow, double dRangeHigh,
                      const clString &strLowType, const clString &strHighType);
    // InitMatrix's steps: the post_process plug-ins, the crossfeed for a
    // preset (nothing at uBaseRate 0), the pipeline elements, and the
    // convolution plug-ins of the pipelines with impulse files, built in
    // parallel ("loading of the convolution filters failed" after logging
    // each failed pipeline).
    void SetUpPostProcess(clXmlElement &Matrix);
    void SetUpCrossfeed(const clString &strPreset, uint32_t uFrequency, double dLevel);
    void SetUpPipelines(clXmlElement &Matrix);
    void SetUpPipelineConvolution(const clXmlElement &Matrix);
    std::vector<clString> PipelineImpulses[ENGINE_CHANNELS];
    // Channel convolution. SetUpConvolution: InitConvolution's steps, which
    // throw their bare texts. PrepareImpulseResampler: the shared design from
    // uImpulseRate to uBaseRate on every channel's impulse resampler.
    // GetImpulseLength: the significant length of the channel's files (0 and
    // a '#' line on failure), their rates appended to vecRates as opened.
    // LoadImpulseResponse: the files into the channel's filter, uiLongest
    // samples each (0: each file's own); lLength the combined length; false
    // with a '#' line on failure.
    void SetUpConvolution();
    void PrepareImpulseResampler(uint32_t uImpulseRate);
    uint64_t GetImpulseLength(uint32_t uChannel, const std::vector<clString> &vecList, std::vector<uint32_t> &vecRates);
    bool LoadImpulseResponse(uint32_t uChannel, uint64_t uiLongest, const std::vector<clString> &vecList,
                             int32_t &lLength);
    std::vector<clString> ImpulseList[ENGINE_CHANNELS];
    int32_t lImpulseLength[ENGINE_CHANNELS] = {};
    int64_t lLongestFilter = 0;  // longest loaded filter; the chain set-up resets it
    clPolyphaseExt DesignExtIR;
    clPolyphaseHalfband DesignHalfbandIR;

    // Command frames. Translate runs fBody and rethrows a Caught (clException
    // or std::exception) as clXTarvanelEngine cpPrefix + its text, anything
    // else as cpUnknownPrefix + "unknown exception".
    template <class Caught, class Body>
    static auto Translate(const char *cpPrefix, const char *cpUnknownPrefix, Body &&fBody) -> decltype(fBody())
    {
        try
        {
            return fBody();
        }
        catch (const Caught &X)
        {
            clRethrow<clXTarvanelEngine>(cpPrefix, X);
        }
        catch (...)
        {
            clRethrowUnknown<clXTarvanelEngine>(cpUnknownPrefix);
        }
    }
    // A locked command: fBody under EngineMutex, translated.
    template <class Caught, class Body>
    auto Locked(const char *cpPrefix, Body &&fBody) -> decltype(fBody())
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        return Translate<Caught>(cpPrefix, cpPrefix, fBody);
    }
    // A stopped-only setter: the refusal first, as written, then fBody
    // translated.
    template <class Caught, class Body>
    auto StoppedOnly(const char *cpPrefix, Body &&fBody) -> decltype(fBody())
    {
        RequireStopped(cpPrefix);
        return Translate<Caught>(cpPrefix, cpPrefix, fBody);
    }
    // An option setter: fBody under EngineMutex (the playback thread reads the
    // options under it), then SettingsChanged; what either throws is logged
    // '#' with cpPrefix, never thrown.
    template <class Body>
    void OptionSetter(const char *cpPrefix, Body &&fBody)
    {
        try
        {
            {
                clSafeMutex Guard(&EngineMutex);
                Guard.Lock();
                fBody();
            }
            SettingsChanged();
        }
        catch (const std::exception &X)
        {
            Log.Add('#', (std::string(cpPrefix) + X.what()).c_str());
        }
        catch (...)
        {
            Log.Add('#', (std::string(cpPrefix) + "unknown exception").c_str());
        }
    }
    // Throw clXTarvanelEngine cpPrefix + "not in stopped state", "AEngine ==
    // NULL", "Transport == NULL" or "not initialized" when the condition
    // fails; the getters return the object.
    void RequireStopped(const char *cpPrefix) const;
    clAudioEngine *RequireEngine(const char *cpPrefix) const;
    clAudioTransport *RequireTransport(const char *cpPrefix) const;
    void RequireInitialized(const char *cpPrefix) const;

    // Output back-ends: AEngine is one of the two owned ones, or null.
    clAudioEngine *AEngine;
    clAudioEngine *AEngineNormal;
    clAudioEngine *AEngineNull;

    // Configuration.
    int32_t iDisplayMode = 0;
    int32_t iConvolutionType = 2;
    uint32_t uBaseRate = 0;  // 0: the next block rebuilds the chain
    uint32_t uRequestedRate = 0;  // 0: automatic
    uint32_t uDefaultRatePCM = 44100;
    uint32_t uDefaultRateSDM = 2822400;
    uint32_t uOffloadFlags = 0;  // bit 0 resampler, bit 1 convolution on the GPU

    // Processor layout.
    clProcessorSet Processors;
    std::vector<ProcessorMask> vecPerformanceGroups;
    ProcessorBits AvailableMask;
    ProcessorBits CoreMask;
    ProcessorBits ReservedMask;
    ProcessorBits PoolMask;
    ProcessorBits DspPoolMask;
    ProcessorMask ChannelMask[ENGINE_CHANNELS];
    ProcessorMask ModulatorMask[ENGINE_CHANNELS];
    uint32_t uLogicalProcessors = 0;
    uint32_t uPhysicalCores = 0;
    uint32_t uPerformanceCores = 0;
    uint32_t uEfficiencyCores = 0;
    uint32_t uPoolGroup = 0;
    uint32_t uPoolThreads = 0;
    uint32_t uEfficiencyThreads = 0;

    // Chain selection.
    int32_t iDirection = 0;  // 0 equal rates, 1 up, -1 down
    int32_t iIntRatio = 0;
    double dRatio = 0.0;
    int64_t lLatencyIn = 0;
    int64_t lLatencyOut = 0;
    int64_t lBlockBytes = 0;
    double dConvolutionGain = 1.0;
    PcmFilterId iPcmFilter1x = 37;
    PcmFilterId iPcmFilterNx = 40;
    PcmFilterId iPcmFilter = 37;
    SdmFilterId iSdmFilter1x = 40;
    SdmFilterId iSdmFilterNx = 43;
    SdmFilterId iSdmFilter = 40;
    int32_t iDither = 5;
    int32_t iModulator = 13;
    SdmIntegratorId iSdmIntegrator = 5;
    SdmConversionId iSdmConversion = 2;
    int32_t iWriterType = 0;
    bool bWriterFlag = true;
    int32_t iWriterBits = 0;
    std::vector<uint32_t> vecSkippedTracks;  // tracks without a splice, in track order

    clEngineStatus Status;

    clString strFilterName;
    clString strEngineType;
    clXmlElement *XmlEngine;
    int32_t iTransportType = 0;
    clString strTransportName;
    clString strCdDrive;
    clString strMatrixProfile;
    clString strStatus;

    // Built ahead of the sources and DSP objects: each engine asks anew for
    // the GPU a failed choice refused, so a fallback is logged once per engine.
    struct clGpuChoice
    {
        clGpuChoice();
    } GpuChoice;

    // Sources, one per transport kind, and the converter's file sink.
    clReadAudio ReadAudio;
    clRipdisc Ripdisc;
    clReadFLAC ReadFLAC;
    clReadDSD ReadDSD;
    clReadWAV ReadWAV;
    clReadWV ReadWV;
    clReadMP3 ReadMP3;
    clPlaylist Playlist;
    clNoiseTransport NoiseTransport;
    clStreamWriterList WriterList;
    clAudioTransport *Transport;

    // DSP objects; the pointer arrays own their entries.
    clDSPOp *EngineOp;
    clDSPOp *AnalysisOp[ENGINE_CHANNELS];
    clDSPOp *Filter20kOp[ENGINE_CHANNELS];
    clDSPOp *LoudnessLowOp[ENGINE_CHANNELS];
    clDSPOp *LoudnessHighOp[ENGINE_CHANNELS];
    clDSD DSD[48];
    clDSPOp *ChannelOp[ENGINE_CHANNELS];
    clTarvanelDeltaSigma *DeltaSigma[ENGINE_CHANNELS];
    clInterpolator Interpolator[ENGINE_CHANNELS];
    clPolyphase *Polyphase[ENGINE_CHANNELS];
    clPolyphase PolyphaseIR[ENGINE_CHANNELS];
    clRecDecimator RecDecimator[ENGINE_CHANNELS];
    clRecInterpolator RecInterpolator[ENGINE_CHANNELS];
    clClosedInterpolator *ClosedInterpolator[ENGINE_CHANNELS];
    clFFTDecimator FFTDecimator[ENGINE_CHANNELS];
    clFFTInterpolator FFTInterpolator[ENGINE_CHANNELS];
    clReSampler ReSampler[ENGINE_CHANNELS];
    clFilter *ConvolutionFilter[ENGINE_CHANNELS];
    clDither Dither[ENGINE_CHANNELS];
    clLimiter<double> Limiter[ENGINE_CHANNELS];
    clLimiterRamp<double> VolumeRamp[ENGINE_CHANNELS];
    clLimiterRamp<double> RampIn[ENGINE_CHANNELS];
    clDelayLine<double> DelayLine[ENGINE_CHANNELS];
    clDelayLine<unsigned char> DelayLineSDM[ENGINE_CHANNELS];
    std::vector<std::shared_ptr<clMatrixPlugin>> ConvolutionList[ENGINE_CHANNELS];
    std::vector<std::shared_ptr<clMatrixPlugin>> MatrixList[ENGINE_CHANNELS];
    std::vector<std::shared_ptr<clMatrixPlugin>> ProcessList[ENGINE_CHANNELS];

    // Designers shared by all channels.
    clPolyphaseGauss DesignGauss;
    clPolyphaseHalfband DesignHalfband[2];
    clPolyphaseExt DesignExt;
    clPolyphaseLanczos DesignLanczos;
    clPolyphaseMQA DesignMQA;

    // Time, meters and per-channel records.
    clDateTime PlayStart;
    clDateTime PlayEnd;
    clRunFailure RunFailure;
    clRunLosses RunLosses;
    double Meters[ENGINE_CHANNELS][3];  // dB; -386.0 is the reset value
    MatrixMapEntry ChannelMap[ENGINE_CHANNELS];
    SpeakerGain ChannelGain[ENGINE_CHANNELS];
    ChannelJob Jobs[ENGINE_CHANNELS];
    void *JobList[ENGINE_CHANNELS];  // &Jobs[i], as ThreadPoolSubmit takes them

    // Block buffers.
    clDSPAlloc InputBuffer;
    clDSPAlloc SampleBuffer;
    clDSPAlloc AnalysisWindow;
    clDSPAlloc AnalysisOverlap[ENGINE_CHANNELS];
    clDSPAlloc AnalysisFrame[ENGINE_CHANNELS];
    clDSPAlloc AnalysisBins[ENGINE_CHANNELS];
    clDSPAlloc Spectrum[ENGINE_CHANNELS];
    clDSPAlloc ChannelBuffer[ENGINE_CHANNELS];
    clDSPAlloc MixBuffer[ENGINE_CHANNELS];
    clDSPAlloc ChannelOutBuffer[ENGINE_CHANNELS];
    clDSPAlloc ChannelIntBuffer[ENGINE_CHANNELS];
    clDSPAlloc OutputBuffer;
    clDSPAlloc ZeroBuffer;
    clDSPAlloc DirectSdmBuffer;
    clReBuffer AnalysisFifo[ENGINE_CHANNELS];

    CrossfeedState *Crossfeed;

    // Flags.
    bool bTrace = false;
    bool bVantor = false;
    bool bInitialized = false;
    bool bStartPending = false;
    bool bMatrix = false;
    bool bVolumeControl = true;
    bool bClip = false;
    bool bVolumeHw = false;
    bool bAdaptiveVolume = false;
    bool bFilter20k = false;
    bool bInvertPhase = false;
    bool bSpeakers = false;
    bool bSpeakersConfig = false;
    bool bConvolutionEnabled = false;
    bool bExpandHF = false;
    bool bAutoFamily = false;
    bool bAutoSDM = false;
    bool bDirectSDM = false;
    bool bPipelines = false;
    bool bThreadPools = false;
    bool bChannelConvolution[ENGINE_CHANNELS] = {};
    bool bRandom = false;
    bool bQuickPause = false;
    bool bIdle = false;
    uint8_t iMeterMode = 0;
    bool bConvolution = false;
    bool bTailTimed = false;
    bool bPreEmphasis = false;
    bool bSdmInput = false;  // the 1-bit block loop's channel buffers hold 1-bit bytes
    bool bLoudness = false;
    LoudnessSection LoudnessLow = {};
    LoudnessSection LoudnessHigh = {};
    double dLoudnessRangeLow = 0.0;
    double dLoudnessRangeHigh = 0.0;

    // Timing and volume.
    double dBufferTime = 1.0;
    int32_t iBufferTimeUs = 1000000;
    int32_t iIdleMarginUs = 500000;
    int32_t iIdleTimeUs = -10000000;
    double dVolumeScaler = 1.0;
    double dVolumeMin = -60.0;
    double dVolumeMax = 0.0;
    double dVolume = 0.0;
    double dAdaptiveGain = 1.0;
    double dGainComp = 1.0;
    int32_t iRepeat = 0;

    // Playback counters.
    std::atomic<bool> bRunning;
    std::atomic<int32_t> iState;
    std::atomic<bool> bFreeRunning;
    std::atomic<int32_t> iClipCount;
    std::atomic<int32_t> iOverloadCount;
    std::atomic<int32_t> iTrackChanges;
    std::atomic<int32_t> iPrerollBlocks;
    int64_t lIdleTimeLeftUs = 0;
    int64_t lBlocksPerRead = 8;
    int64_t lBlockSamples = 0;
    int64_t lBlockFrames = 0;
    int64_t lSamplesRead = 0;
    int64_t lInputFrames = 0;
    int64_t lOutputFrames = 0;
    int64_t lTailFramesLeft = 0;
    // Frames (1-bit: bits per channel) the chain has taken since it was
    // built, those of them that were no track's silence, and its output
    // with the ranges of it held from the files.
    uint64_t uiChainInput = 0;
    uint64_t uiChainHeld = 0;
    clOutputHold OutputHold;
    // The last published state and second, remembered between publications.
    int32_t iLastStatusState = 0;
    int32_t iLastStatusSeconds = 0;

    clMutex EngineMutex;
    clMutex GainMutex;
    clMutex BlockMutex;
    clMutex StatusMutex;

    std::vector<uint32_t> vecRandom;  // tracks not yet played in random order

private:
    // Sets flush-to-zero and denormals-are-zero on the calling thread.
    static void SetDenormalsToZero();
    // Initialises every DSD stage alike, in parallel; see IntegratorM.
    void InitializeDSD(uint32_t uKind, uint32_t uFilter, bool b6dB, bool bDecimate);
    // Deletes every per-channel object and EngineOp that exists.
    void DeleteChannelObjects();
};
