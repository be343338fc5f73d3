/*
 * Supplies the default behaviour that readers inherit. Current-track questions pass
 * GetCurrentTrack() to the virtual per-track operation, so a reader that overrides the per-track
 * form changes both answers. Block arithmetic, remaining times and navigation are likewise built
 * from other virtual calls, while source control and seeking do nothing until overridden. The
 * shared state is the track table, the atomic index and position, and the folder picture used when
 * a track has none.
 */
#include "sources/clAudioTransport.h"

#include <cmath>
#include <limits>

#include "system/clEnvironment.h"
#include "system/clLogFile.h"

clAudioTransport::clAudioTransport()
{
    // Testing IsSet first keeps an unset variable away from the number conversion, which throws on
    // text that is no unsigned integer. A value of 0 leaves mapping on.
    if (clEnvironment::IsSet("TARVANEL_NOCHMAP"))
        bNoChannelMap = clEnvironment::GetValue("TARVANEL_NOCHMAP").ToUInt() != 0;
    if (bNoChannelMap)
        Log.Add(' ', "Transport automatic channel mapping disabled");
}

clAudioTransport::~clAudioTransport()
{
    // The derived reader is already destroyed here. ResetTracks is not virtual and touches only
    // this class's members, so it can still run.
    ResetTracks();
}

bool clAudioTransport::IsSupportedFile(const clString &, const clString &)
{
    return false;
}

bool clAudioTransport::OpenURI(clStreamReader *pStream, bool)
{
    // Ownership passes here as to every reader's OpenURI.
    delete pStream;
    uCurrent = 0;
    return false;
}

void clAudioTransport::Stop()
{
}

const char *clAudioTransport::GetFile()
{
    return GetTrackFile(GetCurrentTrack());
}

bool clAudioTransport::IsSecure()
{
    return IsTrackSecure(GetCurrentTrack());
}

clString clAudioTransport::GetURI()
{
    return GetTrackURI(GetCurrentTrack());
}

const char *clAudioTransport::GetMimeType()
{
    return GetTrackMimeType(GetCurrentTrack());
}

uint64_t clAudioTransport::GetFeatures()
{
    return GetTrackFeatures(GetCurrentTrack());
}

uint64_t clAudioTransport::GetExtraInfo()
{
    return GetTrackExtraInfo(GetCurrentTrack());
}

uint32_t clAudioTransport::GetNumber()
{
    return GetTrackNumber(GetCurrentTrack());
}

double clAudioTransport::GetGain()
{
    // Going through the virtual album-gain call means a reader that overrides that one changes the
    // applied gain as well.
    return GetCurrentAlbumGain();
}

double clAudioTransport::GetCurrentTrackGain()
{
    return GetTrackGain(GetCurrentTrack());
}

double clAudioTransport::GetCurrentAlbumGain()
{
    return GetTrackAlbumGain(GetCurrentTrack());
}

const char *clAudioTransport::GetName()
{
    return GetTrackName(GetCurrentTrack());
}

const char *clAudioTransport::GetArtist()
{
    return GetTrackArtist(GetCurrentTrack());
}

const char *clAudioTransport::GetComposer()
{
    return GetTrackComposer(GetCurrentTrack());
}

const char *clAudioTransport::GetPerformer()
{
    return GetTrackPerformer(GetCurrentTrack());
}

const char *clAudioTransport::GetAlbum()
{
    return GetTrackAlbum(GetCurrentTrack());
}

const char *clAudioTransport::GetGenre()
{
    return GetTrackGenre(GetCurrentTrack());
}

const char *clAudioTransport::GetDate()
{
    return GetTrackDate(GetCurrentTrack());
}

const char *clAudioTransport::GetAlbumArtist()
{
    return GetTrackAlbumArtist(GetCurrentTrack());
}

const char *clAudioTransport::GetId()
{
    return GetTrackId(GetCurrentTrack());
}

int32_t clAudioTransport::GetPictureType()
{
    const int32_t iType = GetTrackPictureType(GetCurrentTrack());
    // Type, size and bytes each choose their source separately. They describe one picture only if
    // a track's record sets all three or none of them.
    return iType != 0 ? iType : iCoverType;
}

uint32_t clAudioTransport::GetPictureSize()
{
    const uint32_t uSize = GetTrackPictureSize(GetCurrentTrack());
    return uSize != 0 ? uSize : uCoverSize;
}

const unsigned char *clAudioTransport::GetPicture()
{
    const unsigned char *ucpPicture = GetTrackPicture(GetCurrentTrack());
    // With no folder picture either, cpCover is empty and the result is null.
    return ucpPicture != nullptr ? ucpPicture : cpCover.get();
}

uint64_t clAudioTransport::GetMetadataSize()
{
    return GetTrackMetadataSize(GetCurrentTrack());
}

const void *clAudioTransport::GetMetadata()
{
    return GetTrackMetadata(GetCurrentTrack());
}

const clTrackInfo *clAudioTransport::GetCurrentTrackInfo()
{
    return GetTrackInfo(GetCurrentTrack());
}

double clAudioTransport::GetLength()
{
    return GetTrackLength(GetCurrentTrack());
}

void clAudioTransport::GetLengthMinSec(int32_t &iMinutes, int32_t &iSeconds)
{
    SplitMinSec(GetLength(), iMinutes, iSeconds);
}

uint64_t clAudioTransport::GetFrames()
{
    return GetTrackFrames(GetCurrentTrack());
}

uint64_t clAudioTransport::GetDeliveredFrames()
{
    return uiPosition;
}

uint64_t clAudioTransport::GetBlockSamples()
{
    const uint64_t uSampleSize = GetSampleSize();
    // A sample here is one channel's value: a 2352-byte block of 2-byte samples holds 1176
    // samples, which GetBlockFrames turns into 588 frames for two channels.
    return uSampleSize != 0 ? GetBlockSize() / uSampleSize : 0;
}

uint64_t clAudioTransport::GetBlockFrames()
{
    const uint64_t uChannels = GetChannels();
    return uChannels != 0 ? GetBlockSamples() / uChannels : 0;
}

uint32_t clAudioTransport::GetBitRate()
{
    // 44100 x 16 x 2 gives 1411200 bits per second; a product of 2^32 or more would wrap.
    return GetSampleRate() * GetSampleBits() * GetChannels();
}

bool clAudioTransport::IsFloat()
{
    return false;
}

bool clAudioTransport::IsSDM()
{
    return false;
}

uint32_t clAudioTransport::GetNativeRate()
{
    // The atomic index is loaded once, so the value checked against the table is the value used to
    // index it even if another thread changes tracks in between.
    const uint32_t uIndex = uCurrent;
    if (uIndex >= vecTracks.size())
        return 0;
    return vecTracks[uIndex].GetInfo()->uSampleRate;
}

uint32_t clAudioTransport::GetSourceChannels()
{
    return GetChannels();
}

uint32_t clAudioTransport::GetFirstTrack()
{
    return 1;
}

uint32_t clAudioTransport::GetLastTrack()
{
    // Next and GetTotalRemaining stop at this number, so a reader with several tracks has to
    // override it along with SetTrack.
    return 1;
}

bool clAudioTransport::SetTrack(uint32_t)
{
    return false;
}

uint32_t clAudioTransport::GetCurrentTrack()
{
    return uCurrent + 1;
}

bool clAudioTransport::IsTransient()
{
    return false;
}

void clAudioTransport::GetTrackLengthMinSec(uint32_t uTrack, int32_t &iMinutes, int32_t &iSeconds)
{
    SplitMinSec(GetTrackLength(uTrack), iMinutes, iSeconds);
}

void clAudioTransport::GetPositionMinSec(int32_t &iMinutes, int32_t &iSeconds)
{
    SplitMinSec(GetPosition(), iMinutes, iSeconds);
}

double clAudioTransport::GetRemaining()
{
    return GetLength() - GetPosition();
}

void clAudioTransport::GetRemainingMinSec(int32_t &iMinutes, int32_t &iSeconds)
{
    SplitMinSec(GetRemaining(), iMinutes, iSeconds);
}

double clAudioTransport::GetTotalRemaining()
{
    const double dRemaining = GetRemaining();
    double dFollowing = 0.0;
    // Starts after the current track, whose remainder is already counted: on track 3 of 5 it adds
    // tracks 4 and 5, on the last track nothing.
    for (uint32_t uTrack = GetCurrentTrack() + 1; uTrack <= GetLastTrack(); uTrack++)
        dFollowing += GetTrackLength(uTrack);
    return dRemaining + dFollowing;
}

void clAudioTransport::GetTotalRemainingMinSec(int32_t &iMinutes, int32_t &iSeconds)
{
    SplitMinSec(GetTotalRemaining(), iMinutes, iSeconds);
}

bool clAudioTransport::HasPreEmphasis(uint32_t)
{
    return false;
}

bool clAudioTransport::Previous()
{
    const uint32_t uTrack = GetCurrentTrack();
    // Comparing with <= also refuses a current track below the first, so the subtraction never
    // asks for a track before it.
    if (uTrack <= GetFirstTrack())
        return false;
    return SetTrack(uTrack - 1);
}

bool clAudioTransport::Next()
{
    const uint32_t uTrack = GetCurrentTrack();
    // Comparing with >= also covers a last track of 0, where GetCurrentTrack can still answer 1.
    if (uTrack >= GetLastTrack())
        return false;
    return SetTrack(uTrack + 1);
}

void clAudioTransport::SeekBackward(int32_t)
{
}

void clAudioTransport::SeekForward(int32_t)
{
}

void clAudioTransport::SeekTo(int32_t)
{
}

bool clAudioTransport::IsEmpty()
{
    return vecTracks.empty();
}

void clAudioTransport::SplitMinSec(double dSeconds, int32_t &iMinutes, int32_t &iSeconds)
{
    // Whole seconds first: dividing the fraction of minutes back out would
    // lose a second to rounding (61 s as 1:00).
    constexpr double dLimit = 60.0 * 2147483648.0;
    // NaN fails both limit comparisons below and would reach the integer conversion, which is
    // undefined for it; it counts as 0:00 instead.
    if (std::isnan(dSeconds))
        dSeconds = 0.0;
    // The limit is 128849018880 seconds, the first value whose minutes exceed an int32_t.
    // Infinities end here too, so the conversions below always receive a value that fits.
    if (dSeconds >= dLimit || dSeconds <= -dLimit)
    {
        iMinutes = dSeconds > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
        iSeconds = 0;
        return;
    }
    // Division and remainder both truncate toward zero, so a negative time has both parts negative
    // or zero: -61.5 s becomes -1 and -1.
    const int64_t iWhole = static_cast<int64_t>(dSeconds);
    iMinutes = static_cast<int32_t>(iWhole / 60);
    iSeconds = static_cast<int32_t>(iWhole % 60);
}
