// What the playback thread keeps up between blocks: the status record it
// publishes, the length of an idle tail and the idle request at the end of
// the last track.
#include <algorithm>
#include <string>

#include "engine/clTarvanelEngine.h"

namespace
{
// The status text: "artist - album - name", the album only with an artist.
std::string StatusText(clAudioTransport &Source)
{
    // A transport may return null for a missing text. It becomes an empty string here, because
    // building a std::string from a null pointer is undefined.
    auto Text = [](const char *cpText) { return std::string(cpText != nullptr ? cpText : ""); };
    const std::string strArtist = Text(Source.GetArtist());
    std::string strText;
    if (!strArtist.empty())
    {
        strText = strArtist + " - ";
        const std::string strAlbum = Text(Source.GetAlbum());
        if (!strAlbum.empty())
            strText += strAlbum + " - ";
    }
    return strText + Text(Source.GetName());
}
}  // namespace

void clTarvanelEngine::UpdateStatus(EngineState eState)
{
    // Without a running track there is nothing to measure, so the record carries just the state
    // and the track change count, and no text. The remembered state and second are still updated,
    // so the comparison further down starts from this record.
    if (eState == ENGINE_STOPPED || eState == ENGINE_STOP_REQUESTED || eState == ENGINE_IDLE || Transport == nullptr)
    {
        clEngineStatus Record{};
        Record.state = eState;
        Record.trackChanges = iTrackChanges;
        SetStatus(Record, nullptr);
        iLastStatusState = eState;
        iLastStatusSeconds = 0;
        return;
    }
    // Half of lLatencyIn, taken as frames at the base rate, in microseconds: 8820 at 44100 gives
    // 4410 * 1000000 / 44100 = 100000. Multiplying before dividing keeps the precision, and a base
    // rate of 0 yields 0 instead of a division by zero.
    const uint64_t uChainUs =
        uBaseRate != 0 ? (uint64_t(lLatencyIn) / 2) * 1000000u / uBaseRate : 0;
    const int32_t iLatencyUs = static_cast<int32_t>(uChainUs + uint64_t(int64_t(iBufferTimeUs)));
    const double dPosition = Transport->GetPosition();
    // What is heard lags the transport by the latency; the clamp keeps it from going negative just
    // after the start. Position 125.9 s with 400000 us of latency gives 125.5 s, or 2.0917
    // minutes, which splits into 2 minutes and 5 seconds.
    const double dHeard = std::max(0.0, dPosition - double(iLatencyUs) / 1000000.0) / 60.0;
    const int32_t iHeardMinutes = static_cast<int32_t>(dHeard);
    const int32_t iHeardSeconds = static_cast<int32_t>((dHeard - iHeardMinutes) * 60.0);
    // Skips the work while the state and the heard second are unchanged. With a meter mode set,
    // each call publishes.
    if (eState == iLastStatusState && iHeardSeconds == iLastStatusSeconds && iMeterMode == 0)
        return;

    clEngineStatus Record{};
    Record.state = eState;
    Record.track = static_cast<int32_t>(Transport->GetCurrentTrack());
    Record.lastTrack = static_cast<int32_t>(Transport->GetLastTrack());
    Record.trackChanges = iTrackChanges;
    Record.transient = Transport->IsTransient();
    Record.latencyUs = iLatencyUs;
    // An unknown display mode leaves displayTime as the record was initialised.
    switch (iDisplayMode)
    {
        case 0:
            Record.displayTime = dPosition;
            break;
        case 1:
            Record.displayTime = Transport->GetRemaining();
            break;
        case 2:
            Record.displayTime = Transport->GetTotalRemaining();
            break;
        default:
            break;
    }
    Record.position = dPosition;
    Record.length = Transport->GetLength();
    Record.heardMinutes = iHeardMinutes;
    Record.heardSeconds = iHeardSeconds;
    Transport->GetPositionMinSec(Record.positionMinutes, Record.positionSeconds);
    Transport->GetRemainingMinSec(Record.remainingMinutes, Record.remainingSeconds);
    Transport->GetLengthMinSec(Record.lengthMinutes, Record.lengthSeconds);
    Record.clips = iClipCount;
    Record.overloads = iOverloadCount;
    // Copies the meters as one flat run, so the record's array must keep the same layout of three
    // values per channel.
    std::copy(&Meters[0][0], &Meters[0][0] + ENGINE_CHANNELS * 3, &Record.meters[0][0]);

    std::string strText = StatusText(*Transport);
    if (strText.empty() && IsCdTransport())
        strText = "CD";
    SetStatus(Record, strText.c_str());
    iLastStatusState = eState;
    iLastStatusSeconds = iHeardSeconds;
}

uint64_t clTarvanelEngine::GetBufferFrames()
{
    // With a writer type set, a single frame stands in for the output buffer; otherwise it is the
    // frames of the buffer time, such as 44100 * 0.5 = 22050.
    const uint64_t uOutputFrames = iWriterType != 0 ? 1 : static_cast<uint64_t>(double(uBaseRate) * dBufferTime);
    // Pipelined 1-bit converters give each block's output with the next
    // call: the converter's tail takes one read more, so that the chain's
    // ring-out comes out before the chain is rebuilt or the run ends.
    const bool bTrailing = iWriterType != 0 && bPipelines && AEngine != nullptr && AEngine->IsSDM();
    const uint64_t uTrailing = bTrailing ? uint64_t(lBlockFrames) * uint64_t(lBlocksPerRead) : 0;
    return uOutputFrames + uint64_t(lLongestFilter) + uint64_t(lLatencyIn) + uTrailing;
}

void clTarvanelEngine::IdleRequest()
{
    // Only a playing engine goes idle; a paused one is stopped instead, and other states ignore
    // the request.
    switch (GetState())
    {
        case ENGINE_PLAYING:
            // The tail is counted either in microseconds or in frames. Whichever applies is set
            // before the state changes, so code acting on ENGINE_IDLE finds it in place.
            if (bIdle || bTailTimed)
                lIdleTimeLeftUs = int64_t(iBufferTimeUs) - iIdleMarginUs;
            else
            {
                lIdleTimeLeftUs = 0;
                lTailFramesLeft = static_cast<int64_t>(GetBufferFrames());
            }
            SetState(ENGINE_IDLE);
            Log.Add(' ', "Idle request");
            break;
        case ENGINE_PAUSED:
            StopRequest();
            break;
        default:
            break;
    }
}
