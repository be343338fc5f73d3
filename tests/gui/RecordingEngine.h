// The engine of the GUI tests: a QTarvanelEngine that writes down every
// command it receives from the thread that made it (name and arguments, in
// order), then runs the engine's own. The engine's calls among its own
// commands, and calls from other threads, are neither written down nor
// answered. A command can instead be answered (a result, nothing, or a
// refusal) without running the engine's, which is how tests reach commands
// still to be built. Status records fed to it are what GetStatus copies, one
// per call, before the engine's own again.
#pragma once

#include <any>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"

class clRecordingEngine : public QTarvanelEngine
{
public:
    // As QTarvanelEngine; no back-end until Initialize.
    explicit clRecordingEngine(clXmlElement *pEngineElement);
    // Joins a running playback thread before the records go.
    ~clRecordingEngine() override;

    // "Name(arg, arg)" for each call in order. Texts in double quotes,
    // elements as <name>, booleans as true and false, numbers in their
    // shortest form; out-parameters are left out.
    std::vector<std::string> Calls() const;
    // The calls of one command name (all overloads).
    std::vector<std::string> CallsOf(const std::string &strName) const;
    void ClearCalls();

    // From now on every call of strName returns Value (of the command's
    // result type) without running the engine's.
    template <class T>
    void Answer(const std::string &strName, T Value)
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        mapAnswers[strName] = Reply{std::any(std::move(Value)), {}};
    }
    // From now on calls of strName, a command without result, do nothing.
    void Skip(const std::string &strName);
    // From now on calls of strName throw clXTarvanelEngine strText.
    void Refuse(const std::string &strName, const std::string &strText);
    // Calls of strName run the engine's again.
    void RunEngine(const std::string &strName);

    // The next GetStatus without a record copies this one.
    void FeedStatus(const clEngineStatus &Record);

    // Back to a fresh engine's command state for the next test: stopped, PCM
    // output, no transport, no answers, calls or fed records.
    void Reset();

    void Initialize(const clString &strEngineType, bool bIdle) override;
    void ReInitConvolution() override;
    void SetSampleRate(uint32_t uRate) override;
    uint32_t GetSampleRate() override;
    uint32_t GetRequestedRate() override;
    uint32_t GetChannels() override;
    void SetBits(uint32_t uBits) override;
    uint32_t GetBits() override;
    void SetFilter(PcmFilterId iFilter1x, PcmFilterId iFilterNx) override;
    void SetFilter(PcmFilterId iFilter) override;
    void GetFilters(PcmFilterId *ipFirst, PcmFilterId *ipSecond) override;
    PcmFilterId GetFilter() override;
    void SetOversampling(SdmFilterId iFilter1x, SdmFilterId iFilterNx) override;
    void SetOversampling(SdmFilterId iFilter) override;
    void GetOversamplings(SdmFilterId *ipFirst, SdmFilterId *ipSecond) override;
    SdmFilterId GetOversampling() override;
    void SetDither(int32_t iDitherId) override;
    int32_t GetDither() override;
    void SetModulator(int32_t iModulatorId) override;
    int32_t GetModulator() override;
    const char *GetModeName() override;
    const char *GetFilterName() override;
    const char *GetShaperName() override;
    void SetConvolution(int32_t iEngine) override;
    bool SetAutoSDM(bool bAuto) override;
    bool GetAutoSDM() override;
    bool SetMode(uint32_t uMode) override;
    uint32_t GetMode() override;
    bool GetSDM() override;
    bool FullSDM() override;
    bool SetTransportLocked(uint32_t uKind, const char *cpName) override;
    bool SetTransport(uint32_t uKind, const char *cpName) override;
    bool SetTransportAny(const char *cpName) override;
    uint32_t GetTransportType() override;
    clString GetTransportName() override;
    void SetDisplayMode(int32_t iMode) override;
    void SetDisplayMode(uint32_t uMode) override;
    int32_t GetDisplayMode() override;
    void SetRepeat(int32_t iMode) override;
    int32_t GetRepeat() override;
    void SetRandom(bool bOn) override;
    bool GetRandom() override;
    void SetFreeRunning(bool bOn) override;
    bool GetFreeRunning() override;
    void SetAdaptiveVolume(bool bOn) override;
    bool GetAdaptiveVolume() override;
    void Set20kFilter(bool bOn) override;
    bool Get20kFilter() override;
    uint32_t GetBaseRate() override;
    bool OpenAndGetTransportRate(uint32_t *upRate) override;
    uint32_t GetTransportRate() override;
    bool CanRateSDM(uint32_t uRate, SdmFilterId iFilter, int32_t iModulatorId) override;
    bool CanRatePCM(uint32_t uRate, PcmFilterId iFilter) override;
    bool CanRate(uint32_t uRate) override;
    bool IsConvolutionConfigured() override;
    bool GetDirectSDM() override;
    void PlayLocked(int32_t iTrack, bool bStartPaused) override;
    void PlayLast() override;
    void PlayChannelTest(int32_t iTrack) override;
    void Pause() override;
    void Stop() override;
    void StopIdle() override;
    bool StopIfRequested() override;
    void Idle() override;
    bool Next() override;
    bool Prev() override;
    void GoTo(uint32_t uTrack) override;
    void Forw() override;
    void Back() override;
    void Seek(int32_t iSeconds) override;
    void Eject() override;
    bool GetFlag() override;
    bool Conv(bool bOn) override;
    void GetStatus(clEngineStatus *pStatus) override;
    clString GetStatusText() override;
    bool IsModeSDM() override;
    void SetMode() override;
    uint32_t GetOffloadFlags() override;
    double GetPlayTime() override;
    void SetMeterMode(uint8_t ucMode) override;
    double GetVolume(bool *bpInverted) override;
    void GetVolumeRange(double *dpMin, double *dpMax) override;
    void SetVolume(double dVolumeDb, bool bInvert, bool bNotify) override;
    void ApplyVolume(double dVolumeDb, bool bInvert, bool bReset) override;
    void SetChannelGains(const double *dpGainsDb, size_t sizeCount, bool bNotify) override;
    bool IsPlaylistTransport() override;
    bool PlaylistLoad(const clString &strName, const clAlloc &Data) override;
    bool PlaylistLoad(const clXmlElement &Element) override;
    bool PlaylistLoad(const char *cpPath) override;
    bool PlaylistAddDirectory(const char *cpPath) override;
    bool PlaylistAddFile(const char *cpPath) override;
    bool PlaylistAddURI(const char *cpURI, uint32_t uTransient, uint32_t uSecure, const clXmlElement *pMetadata,
                        bool bPreopen, bool bFreewheel) override;
    bool PlaylistRemove(int32_t iTrack) override;
    bool PlaylistMoveUp(int32_t iTrack) override;
    bool PlaylistMoveDown(int32_t iTrack) override;
    void PlaylistClear() override;
    bool PlaylistIsEmpty() override;
    bool PlaylistSave(const char *cpPath) override;
    bool PlayNextURI(const char *cpURI, uint32_t uSecure, const clXmlElement *pMetadata, bool bPreopen) override;
    void ClearTransport() override;
    bool LoadRemovable(const char *cpPath) override;
    clString GetMatrixProfile() override;
    bool MatrixSetProfile(const char *cpName) override;
    void MatrixGetResponse(const clXmlElement *pMatrix, uint32_t uChannel,
                           std::vector<MatrixResponsePoint> &vecPoints) override;
    void WriterSetFormat(int32_t iType, bool bFlag, int32_t iValue) override;
    bool WriterAddSplice(const clSplice &Splice) override;
    void WriterCreateSplices(const clString &strDestination) override;
    // An answer here is the list of splices (std::deque<clSplice>) copied
    // into Splices.
    std::deque<clSplice> &WriterGetSplices(std::deque<clSplice> &Splices) override;
    void WriterClearSplices() override;
    uint64_t GetBufferFrames() override;

private:
    struct Reply
    {
        std::any Value;
        std::string strRefusal;
    };
    // Depth of recorded commands running on this thread, counted while one
    // of these lives.
    inline static thread_local int iDepth = 0;
    struct InCommand
    {
        InCommand() { iDepth++; }
        ~InCommand() { iDepth--; }
    };
    // The call comes from outside the engine on the owner thread.
    bool FromOutside() const { return std::this_thread::get_id() == idOwner && iDepth == 0; }

    // The call's record and answer when it comes from outside, then the
    // answer or fRun.
    template <class R, class Run>
    R Command(const char *cpName, std::string strArgs, Run &&fRun)
    {
        if (!FromOutside())
            return fRun();
        std::any Answered;
        if (Note(cpName, std::move(strArgs), Answered))
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return std::any_cast<R>(Answered);
        }
        const InCommand Running;
        return fRun();
    }
    // Writes the call down; true with Answered set when it has an answer
    // (a refusal is thrown here).
    bool Note(const char *cpName, std::string strArgs, std::any &Answered);

    const std::thread::id idOwner;
    mutable std::mutex Mtx;
    std::vector<std::pair<std::string, std::string>> vecCalls;
    std::map<std::string, Reply> mapAnswers;
    std::deque<clEngineStatus> dequeFed;
};
