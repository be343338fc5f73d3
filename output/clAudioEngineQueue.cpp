// clAudioEngine: the queue operations, device-side transfers and DoP.
#include "output/clAudioEngine.h"

#include "system/clLogFile.h"

#include <algorithm>
#include <emmintrin.h>

namespace
{

constexpr uint32_t uWaitMs = 10000;
constexpr unsigned char ucSDMSilence = 0xAA;
// Single wire: entries 0 and 1; dual wire: entries 2 to 5.
constexpr unsigned char ucpMarkers[6] = {0x05, 0xFA, 0x06, 0x06, 0xF9, 0xF9};
constexpr uint32_t uSingleFirst = 0, uSinglePhases = 2;
constexpr uint32_t uDualFirst = 2, uDualPhases = 4;

// Packs uFrames DoP frames of sizeChannels words each from pairs of
// byte-frames; the marker of each frame is ucpPhaseMarkers[uPhase], the phase
// running on modulo uPhases. Eight channels at a time become eight words
// through byte and word interleaves: zero, second byte, first byte, marker,
// from the low byte up.
void Pack(int32_t *ipDst, const unsigned char *ucpSrc, uint64_t uFrames, size_t sizeChannels,
          const unsigned char *ucpPhaseMarkers, uint32_t &uPhase, uint32_t uPhases)
{
    const __m128i Zero = _mm_setzero_si128();
    // The channel count rounded down to a multiple of 8: of 10 channels, 8 go through the vector
    // loop and 2 through the scalar one; stereo is wholly scalar.
    const size_t sizeVector = sizeChannels & ~size_t(7);
    // A local phase: the stores through ipDst may alias the caller's.
    uint32_t uNext = uPhase;
    for (uint64_t f = 0; f < uFrames; f++)
    {
        const unsigned char ucMarker = ucpPhaseMarkers[uNext];
        uNext = uNext + 1 == uPhases ? 0 : uNext + 1;
        const unsigned char *ucpFirst = ucpSrc;
        const unsigned char *ucpSecond = ucpSrc + sizeChannels;
        const __m128i Marker = _mm_set1_epi8(char(ucMarker));
        size_t c = 0;
        for (; c < sizeVector; c += 8)
        {
            // Loads exactly 8 bytes, so the last group does not read past its row of channels.
            const __m128i First = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ucpFirst + c));
            const __m128i Second = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ucpSecond + c));
            // Low holds second byte over zero, High marker over first byte, as 16-bit lanes. With
            // marker 0x05, first 0x12 and second 0x34 they are 0x3400 and 0x0512, which the word
            // interleave joins to 0x05123400.
            const __m128i Low = _mm_unpacklo_epi8(Zero, Second);
            const __m128i High = _mm_unpacklo_epi8(First, Marker);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ipDst + c), _mm_unpacklo_epi16(Low, High));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ipDst + c + 4), _mm_unpackhi_epi16(Low, High));
        }
        const uint32_t uMarkerBits = uint32_t(ucMarker) << 24;
        for (; c < sizeChannels; c++)
            ipDst[c] = int32_t(uMarkerBits | uint32_t(ucpFirst[c]) << 16 | uint32_t(ucpSecond[c]) << 8);
        ipDst += sizeChannels;
        ucpSrc += 2 * sizeChannels;
    }
    // Handed back so that the next block goes on with the following marker; a restart at each
    // block would break the alternation a DoP receiver looks for.
    uPhase = uNext;
}

}  // namespace

bool clAudioEngine::TakeResetForTransfer()
{
    // The exchange lets one request fail one transfer, even when several threads ask at once.
    if (!bResetRequest.exchange(false))
        return false;
    bResetTaken.store(true);
    return true;
}

template <class T>
bool clAudioEngine::Push(clSyncQueue<T> &Queue, const T *pSrc, uint64_t uFrames, bool &bPrefill)
{
    if (uFrames == 0)
        return true;
    // A run's first blocks wait for nothing; its device starts afresh.
    if (TakeResetForTransfer() || (!bPrefill && bDeviceEnded.load()))
        return false;
    const size_t sizeCount = QueueCount(uFrames, uChannels);
    if (bPrefill)
    {
        SetQueueActive(true);
        // The result becomes the new prefill state: false means the block was not queued, so the
        // same block is pushed again below, this time waiting.
        bPrefill = Queue.TryPush(pSrc, sizeCount);
        if (bPrefill)
            return true;
        // Must come before the waiting push: the queue has no room for the block, and until the
        // device runs nothing takes frames out.
        StartOnDemand();
    }
    return Queue.Push(pSrc, sizeCount, uWaitMs);
}

template <class T>
bool clAudioEngine::Pull(clSyncQueue<T> &Queue, T *pDst, uint64_t uFrames)
{
    if (uFrames == 0)
        return true;
    if (TakeResetForTransfer())
        return false;
    return Queue.Pull(pDst, QueueCount(uFrames, uChannels), uWaitMs);
}

template <class T>
bool clAudioEngine::Read(clSyncQueue<T> &Queue, T *pDst, uint64_t uFrames, T Silence, const char *cpUnderrun)
{
    const size_t sizeCount = QueueCount(uFrames, uChannels);
    // The underrun test and the refill under one hold of the queue's lock,
    // so no push lands between them to be overwritten.
    const int32_t iStatus = Queue.TryPullStatusOrFill(pDst, sizeCount, Silence);
    // 0 means the whole block was pulled; 1 means the queue was active but short and has been
    // refilled; anything else is an inactive queue.
    if (iStatus == 0)
        return true;
    // Written in both failing cases, so the device does not play what its buffer held before.
    // After a refill the producer has the full buffer time again to catch up.
    std::fill_n(pDst, sizeCount, Silence);
    if (iStatus == 1)
    {
        if (bTrace)
            LogLine('?', cpUnderrun);
        return true;
    }
    return false;
}

template <class T>
bool clAudioEngine::Write(clSyncQueue<T> &Queue, const T *pSrc, uint64_t uFrames, const char *cpOverrun)
{
    const int32_t iStatus = Queue.TryPushStatus(pSrc, QueueCount(uFrames, uChannels));
    if (iStatus == 0)
        return true;
    // The codes differ from those in Read: here 2 is the active queue without room. Emptying it
    // loses the backlog once, and the capture goes on with fresh blocks instead of staying a full
    // buffer behind.
    if (iStatus == 2)
    {
        if (bTrace)
            LogLine('?', cpOverrun);
        Queue.Reset();
        return true;
    }
    return false;
}

void clAudioEngine::StartOnDemand()
{
    try
    {
        Start();
        return;
    }
    catch (const clXAudioEngine &e)
    {
        LogLine('#', (clString(" StartOnDemand(): ") + e.what()).c_str());
        LogLine(' ', " starting failed, attempt to reinitialize...");
    }
    // Runs after the handler has ended, so an exception from here or from the second Start reaches
    // the caller. Both calls are virtual and use the back-end's own versions.
    Reinitialize();
    Start();
}

void clAudioEngine::Start()
{
    // Everything left from the last run is cleared before the queue becomes active: an old reset
    // request would fail the first push or pull, an old status word would end the first waiting
    // pull, and a set bDeviceEnded would keep transfers from waiting.
    bResetRequest.exchange(false);
    bResetTaken.exchange(false);
    uStatusWord.exchange(0);
    ClearDeviceFailure();
    SetQueueActive(true);
}

void clAudioEngine::ClearDeviceFailure()
{
    clSafeMutex Guard(&FailureMutex);
    Guard.Lock();
    strDeviceFailure.clear();
    bDeviceEnded = false;
}

// The order matters. The reason is stored first, so whoever sees bDeviceEnded set can already read
// it. The flag is set before the wake-ups, because a woken push or pull asks KeepWaiting or
// KeepWaitingForRoom again and would go back to sleep if the flag were still false. Both queues
// are woken, whichever one is selected.
void clAudioEngine::DeviceFailed(const std::string &strReason)
{
    {
        clSafeMutex Guard(&FailureMutex);
        Guard.Lock();
        strDeviceFailure = strReason;
    }
    bDeviceEnded = true;
    PCMQueue.WakeProducers();
    PCMQueue.WakeConsumers();
    SDMQueue.WakeProducers();
    SDMQueue.WakeConsumers();
}

std::string clAudioEngine::GetDeviceFailure() const
{
    clSafeMutex Guard(&FailureMutex);
    Guard.Lock();
    // The copy is made under the lock, so a DeviceFailed on the device thread cannot change the
    // text halfway through.
    return strDeviceFailure;
}

bool clAudioEngine::SetQueueActive(bool bActivate)
{
    // The SDM flag is read at each call, so the mode must not change between activation and
    // deactivation; the second call would otherwise reach the other queue.
    return bSDM ? SDMQueue.SetActive(bActivate) : PCMQueue.SetActive(bActivate);
}

bool clAudioEngine::IsQueueActive()
{
    return bSDM ? SDMQueue.IsActive() : PCMQueue.IsActive();
}

void clAudioEngine::FillSilence()
{
    if (uDirection == 0)
    {
        if (bSDM)
            SDMQueue.Fill(ucSDMSilence);
        else
            PCMQueue.Fill(0);
    }
    else if (uDirection == 1)
    {
        // Silence in an input queue would be pulled as if it had been captured, so input starts
        // empty.
        ResetQueue();
    }
}

bool clAudioEngine::PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill)
{
    // Names the PCM queue directly, while the activation inside Push goes by the SDM flag. The
    // caller therefore has to use the push that matches the current mode; the same holds for
    // PushSDM.
    return Push(PCMQueue, ipSamples, uFrames, bPrefill);
}

bool clAudioEngine::PushSDM(const unsigned char *ucpData, uint64_t uFrames, bool &bPrefill)
{
    return Push(SDMQueue, ucpData, uFrames, bPrefill);
}

bool clAudioEngine::PullPCM(int32_t *ipDst, uint64_t uFrames)
{
    return Pull(PCMQueue, ipDst, uFrames);
}

bool clAudioEngine::PullSDM(unsigned char *ucpDst, uint64_t uFrames)
{
    return Pull(SDMQueue, ucpDst, uFrames);
}

bool clAudioEngine::ReadPCM(int32_t *ipDst, uint64_t uFrames)
{
    return Read(PCMQueue, ipDst, uFrames, int32_t(0), " PCM output queue underrun");
}

bool clAudioEngine::ReadSDM(unsigned char *ucpDst, uint64_t uFrames)
{
    return Read(SDMQueue, ucpDst, uFrames, ucSDMSilence, " SDM output queue underrun");
}

bool clAudioEngine::WritePCM(const int32_t *ipSrc, uint64_t uFrames)
{
    return Write(PCMQueue, ipSrc, uFrames, " PCM input queue overrun");
}

bool clAudioEngine::WriteSDM(const unsigned char *ucpSrc, uint64_t uFrames)
{
    return Write(SDMQueue, ucpSrc, uFrames, " SDM input queue overrun");
}

unsigned char *clAudioEngine::Scratch(size_t sizeBytes)
{
    // The returned pointer is valid until a call with another size, which may move the buffer.
    // Reads and writes share it, which relies on one device-side operation running at a time.
    if (size_t(ByteScratch.GetSize()) != sizeBytes)
    {
        // The clamp keeps a saturated count from turning into a negative size.
        ByteScratch.SetSize(sizeBytes > size_t(INT64_MAX) ? INT64_MAX : int64_t(sizeBytes), 64);
        ByteScratch.Lock();
    }
    return static_cast<unsigned char *>(ByteScratch.GetPtr());
}

bool clAudioEngine::ReadDoPWords(int32_t *ipDst, uint64_t uFrames, uint32_t uFirstMarker, uint32_t uPhases)
{
    const size_t sizeChannels = uChannels;
    // Each DoP word takes two SDM bytes: 512 frames of 2 channels need 1024 byte-frames, or 2048
    // bytes. Doubling saturates instead of wrapping to a small count.
    const uint64_t uByteFrames = uFrames > UINT64_MAX / 2 ? UINT64_MAX : 2 * uFrames;
    unsigned char *ucpBytes = Scratch(QueueCount(uByteFrames, sizeChannels));
    const bool bResult = ReadSDM(ucpBytes, uByteFrames);
    // Packs even when ReadSDM returned false, since the scratch then holds silence. The device
    // still gets valid words such as 0x05AAAA00, and the marker sequence runs on without a gap.
    Pack(ipDst, ucpBytes, uFrames, sizeChannels, ucpMarkers + uFirstMarker, uDoPPhase, uPhases);
    return bResult;
}

bool clAudioEngine::ReadDoP(int32_t *ipDst, uint64_t uFrames)
{
    return ReadDoPWords(ipDst, uFrames, uSingleFirst, uSinglePhases);
}

bool clAudioEngine::ReadDoPDualWire(int32_t *ipDst, uint64_t uFrames)
{
    return ReadDoPWords(ipDst, uFrames, uDualFirst, uDualPhases);
}

// Works in three steps: find the marker phase and test every word, unpack the block if it passed,
// then report a mode change and route the data. It reads ipSrc[0] unconditionally, so callers must
// first rule out zero frames and zero channels.
bool clAudioEngine::WriteDoPWords(const int32_t *ipSrc, uint64_t uFrames, uint32_t uFirstMarker, uint32_t uPhases)
{
    const size_t sizeChannels = uChannels;
    const auto Marker = [&](uint32_t uPhase) { return ucpMarkers[uFirstMarker + uPhase]; };
    const auto WordMarker = [](int32_t iWord) { return (unsigned char)(uint32_t(iWord) >> 24); };

    // Re-synchronise on the first word: the first entry of each marker pair
    // (0x05 or 0xFA; 0x06 or 0xF9) names its phase.
    uint32_t uPhase = uDoPPhase;
    const unsigned char ucFirst = WordMarker(ipSrc[0]);
    bool bDoP = true;
    if (ucFirst != Marker(uPhase))
    {
        bDoP = false;
        // The step visits phases 0 and 1 for single wire, 0 and 2 for dual wire. Example for dual
        // wire: phase 1 expects 0x06 but the word has 0xF9; p = 0 does not match, p = 2 does, and
        // the test goes on from phase 2.
        for (uint32_t p = 0; p < uPhases; p += uPhases / 2)
            if (ucFirst == Marker(p))
            {
                uPhase = p;
                bDoP = true;
                break;
            }
    }
    for (uint64_t f = 0; bDoP && f < uFrames; f++)
    {
        const unsigned char ucMarker = Marker(uPhase);
        const int32_t *ipFrame = ipSrc + f * sizeChannels;
        // All channels of a frame must carry the same marker; a single differing word makes the
        // whole block count as not DoP.
        for (size_t c = 0; c < sizeChannels; c++)
            if (WordMarker(ipFrame[c]) != ucMarker)
            {
                bDoP = false;
                break;
            }
        uPhase = uPhase + 1 == uPhases ? 0 : uPhase + 1;
    }
    // A failed block leaves the running phase as it was, so the next block is first compared with
    // the last good position.
    if (bDoP)
        uDoPPhase = uPhase;
    bDoPDetected = bDoP;

    unsigned char *ucpBytes = nullptr;
    if (bDoP)
    {
        ucpBytes = Scratch(QueueCount(2 * uFrames, sizeChannels));
        for (uint64_t f = 0; f < uFrames; f++)
        {
            const int32_t *ipFrame = ipSrc + f * sizeChannels;
            unsigned char *ucpFirst = ucpBytes + 2 * f * sizeChannels;
            for (size_t c = 0; c < sizeChannels; c++)
            {
                // The reverse of Pack: 0x05123400 gives 0x12 in the first byte-frame and 0x34, one
                // row of channels later, in the second. The marker and the low byte are dropped.
                ucpFirst[c] = (unsigned char)(uint32_t(ipFrame[c]) >> 16);
                ucpFirst[sizeChannels + c] = (unsigned char)(uint32_t(ipFrame[c]) >> 8);
            }
        }
    }
    if (bDoPDetected != bSDM)
    {
        // A DoP word carries 16 one-bit samples per channel, hence the factor. DoP found in PCM
        // mode at 176400 reports 2822400; PCM found in SDM mode at 2822400 reports 176400. The
        // word is stored before the wake-up, because the woken pull gives up only when it sees a
        // non-zero status.
        uStatusWord.exchange(bSDM ? uRate >> 4 : uRate << 4);
        if (bSDM)
            SDMQueue.WakeConsumers();
        else
            PCMQueue.WakeConsumers();
    }
    if (!bSDM)
        return WritePCM(ipSrc, uFrames);
    if (bDoP)
        return WriteSDM(ucpBytes, 2 * uFrames);
    return false;
}

bool clAudioEngine::WriteDoP(const int32_t *ipSrc, uint64_t uFrames)
{
    // A block without words has no marker to test.
    if (uFrames == 0 || uChannels == 0)
        return false;
    return WriteDoPWords(ipSrc, uFrames, uSingleFirst, uSinglePhases);
}

bool clAudioEngine::WriteDoPDualWire(const int32_t *ipSrc, uint64_t uFrames)
{
    // A single frame shows only one marker of a pair, so it cannot tell the first 0x06 or 0xF9
    // from the second.
    if (uFrames < 2 || uChannels == 0)
        return false;
    return WriteDoPWords(ipSrc, uFrames, uDualFirst, uDualPhases);
}
