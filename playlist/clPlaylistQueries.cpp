/*
 * Answers questions about the tracks of a playlist and passes playback calls to the reader now
 * open. Per-track questions read the stored entry; current-track questions try the stored value
 * first and ask the reader when that value is absent. The remaining calls go straight to the
 * reader and, without one, either return a default or throw. The entries and spReader are read
 * under Mutex, which the small templates lock, so most methods here only choose a template and a
 * fallback. Some methods lock before calling a template, so Mutex must let one thread take it
 * twice.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "playlist/clPlaylist.h"

namespace
{

// The bound below which a gain or length counts as absent.
constexpr double dEpsilon = 2.220446049250313e-16;

// Turns an unset shared text into null, which the current-track methods take as the sign to ask
// the reader.
const char *TextOf(const clSharedText &spText)
{
    return spText ? spText.get() : nullptr;
}

}  // namespace

// The caller must hold Mutex, because the result refers to an element inside dequeEntries.
const clPlaylistEntry &clPlaylist::Entry(const char *cpOperation, uint32_t uTrack) const
{
    // Track numbers start at 1, so track 1 is index 0. Track 0 wraps to 4294967295 and fails the
    // same bounds test, so it needs no test of its own.
    const uint32_t uIndex = uTrack - 1;
    if (uIndex >= dequeEntries.size())
        throw clXTransport(std::string("clPlaylist::") + cpOperation + "(): trackn > last");
    return dequeEntries[uIndex];
}

// Looks the entry up and runs fnValue while the lock is held. An unknown track number throws
// clXTransport with cpOperation in its text, and the guard is released as the exception passes.
template <class T, class Fn>
T clPlaylist::EntryValue(const char *cpOperation, uint32_t uTrack, Fn fnValue)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return fnValue(Entry(cpOperation, uTrack));
}

// Value has been fetched before this call, under a lock of its own. The lock here covers only the
// use of spReader. With an absent value and no reader, the absent value itself is returned.
template <class T, class FnPresent, class FnReader>
T clPlaylist::CurrentValue(T Value, FnPresent fnPresent, FnReader fnReader)
{
    if (fnPresent(Value))
        return Value;
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return spReader ? fnReader(*spReader) : Value;
}

// For calls where having no reader is an ordinary state: Default is returned then. The lock is
// held while fnReader runs, so the reader can't be exchanged under the call by code that takes the
// same lock.
template <class T, class Fn>
T clPlaylist::Forward(T Default, Fn fnReader)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return spReader ? fnReader(*spReader) : Default;
}

// For calls that have no usable answer without a reader; the exception names the operation.
template <class T, class Fn>
T clPlaylist::ForwardOrThrow(const char *cpOperation, Fn fnReader)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (!spReader)
        throw clXTransport(std::string("clPlaylist::") + cpOperation + "(): SubTr == NULL");
    return fnReader(*spReader);
}

// Per-track questions.

#define TV_ENTRY(Type, Method, Name, Expr)                                                  \
    Type clPlaylist::Method(uint32_t uTrack)                                                \
    {                                                                                       \
        return EntryValue<Type>(Name, uTrack, [](const clPlaylistEntry &E) -> Type { return Expr; }); \
    }

// Each line below defines one method, whose last argument is computed from the entry under the
// lock. Some have fallbacks: with no stored bit rate it is bits times rate times channels, as 16 *
// 44100 * 2 = 1411200; a missing artist gives the album artist; an empty mime type gives null; an
// unknown length gives 0.
TV_ENTRY(bool, IsTrackSecure, "IsTrackSecure", E.bSecure)
TV_ENTRY(clString, GetTrackURI, "GetTrackURI", E.strURI.c_str())
TV_ENTRY(const char *, GetTrackMimeType, "GetTrackMimeType", E.strMimeType.IsEmpty() ? nullptr : E.strMimeType.c_str())
TV_ENTRY(uint32_t, GetTrackRate, "GetTrackRate", E.TrackInfo.uSampleRate)
TV_ENTRY(uint32_t, GetTrackBits, "GetTrackBits", E.TrackInfo.uBits)
TV_ENTRY(uint32_t, GetTrackChannels, "GetTrackChannels", E.TrackInfo.uChannels)
TV_ENTRY(uint32_t, GetTrackBitRate, "GetTrackBitRate",
         E.TrackInfo.uBitRate != 0 ? E.TrackInfo.uBitRate
                                   : uint32_t(E.TrackInfo.uBits * E.TrackInfo.uSampleRate * E.TrackInfo.uChannels))
TV_ENTRY(uint64_t, GetTrackFrames, "GetTrackFrames", E.TrackInfo.uiFrames)
TV_ENTRY(uint64_t, GetTrackFeatures, "GetTrackFeatures", E.TrackInfo.uiFeatures)
TV_ENTRY(uint64_t, GetTrackExtraInfo, "GetTrackExtraInfo", E.TrackInfo.uiExtraInfo)
TV_ENTRY(double, GetTrackGain, "GetTrackGain", E.TrackInfo.dTrackGain)
TV_ENTRY(double, GetTrackAlbumGain, "GetAlbumGain", E.TrackInfo.dAlbumGain)
TV_ENTRY(const char *, GetTrackName, "GetTrackName", TextOf(E.TrackInfo.spTitle))
TV_ENTRY(const char *, GetTrackArtist, "GetTrackArtist",
         E.TrackInfo.spArtist ? TextOf(E.TrackInfo.spArtist) : TextOf(E.TrackInfo.spAlbumArtist))
TV_ENTRY(const char *, GetTrackComposer, "GetTrackComposer", TextOf(E.TrackInfo.spComposer))
TV_ENTRY(const char *, GetTrackPerformer, "GetTrackPerformer", TextOf(E.TrackInfo.spPerformer))
TV_ENTRY(const char *, GetTrackAlbum, "GetTrackAlbum", TextOf(E.TrackInfo.spAlbum))
TV_ENTRY(const char *, GetTrackGenre, "GetTrackGenre", TextOf(E.TrackInfo.spGenre))
TV_ENTRY(const char *, GetTrackDate, "GetTrackDate", TextOf(E.TrackInfo.spDate))
TV_ENTRY(const char *, GetTrackAlbumArtist, "GetTrackAlbumArtist", TextOf(E.TrackInfo.spAlbumArtist))
TV_ENTRY(const char *, GetTrackId, "GetTrackId", TextOf(E.TrackInfo.spId))
TV_ENTRY(int32_t, GetTrackPictureType, "GetTrackPictureType", E.TrackInfo.iPictureType)
TV_ENTRY(uint32_t, GetTrackPictureSize, "GetTrackPictureSize", E.TrackInfo.uPictureSize)
TV_ENTRY(const unsigned char *, GetTrackPicture, "GetTrackPicture", E.TrackInfo.spPicture.get())
TV_ENTRY(uint64_t, GetTrackMetadataSize, "GetTrackMetadataSize", E.TrackInfo.uiMetadataSize)
TV_ENTRY(const void *, GetTrackMetadata, "GetTrackMetadata", E.TrackInfo.spMetadata.get())
TV_ENTRY(const clTrackInfo *, GetTrackInfo, "GetTracInfo", &E.TrackInfo)
TV_ENTRY(double, GetTrackLength, "GetTrackLength", E.dLength > 0.0 ? E.dLength : 0.0)

#undef TV_ENTRY

const char *clPlaylist::GetTrackFile(uint32_t uTrack)
{
    // Gives the local path of a track, or null for a web address, which has none. The result
    // points into the entry's own text and is not a copy.
    return EntryValue<const char *>("GetTrackFile", uTrack, [](const clPlaylistEntry &E) -> const char * {
        const char *cpURI = E.strURI.c_str();
        if (std::strncmp(cpURI, "http:", 5) == 0 || std::strncmp(cpURI, "https:", 6) == 0)
            return nullptr;
        if (std::strncmp(cpURI, "file://", 7) == 0)
            return cpURI + 7;
        if (std::strncmp(cpURI, "file:", 5) == 0)
            return cpURI + 5;
        return cpURI;
    });
}

// Current-track questions.

#define TV_CURRENT(Type, Method, TrackMethod, Present)                                              \
    Type clPlaylist::Method()                                                                       \
    {                                                                                               \
        return CurrentValue<Type>(                                                                  \
            TrackMethod(GetCurrentTrack()), [](Type V) { return Present; },                         \
            [](clAudioTransport &R) { return R.Method(); });                                         \
    }

// The last argument says when the stored value counts as present: numbers when not 0, texts and
// pictures when not null. Gains are compared by magnitude, so -6.5 is present and 0.0 sends the
// question to the reader. A current track number outside the list throws before the reader is
// asked.
TV_CURRENT(uint64_t, GetFeatures, GetTrackFeatures, V != 0)
TV_CURRENT(uint64_t, GetExtraInfo, GetTrackExtraInfo, V != 0)
TV_CURRENT(double, GetCurrentTrackGain, GetTrackGain, std::fabs(V) > dEpsilon)
TV_CURRENT(double, GetCurrentAlbumGain, GetTrackAlbumGain, std::fabs(V) > dEpsilon)
TV_CURRENT(const char *, GetName, GetTrackName, V != nullptr)
TV_CURRENT(const char *, GetArtist, GetTrackArtist, V != nullptr)
TV_CURRENT(const char *, GetComposer, GetTrackComposer, V != nullptr)
TV_CURRENT(const char *, GetPerformer, GetTrackPerformer, V != nullptr)
TV_CURRENT(const char *, GetAlbum, GetTrackAlbum, V != nullptr)
TV_CURRENT(const char *, GetGenre, GetTrackGenre, V != nullptr)
TV_CURRENT(const char *, GetDate, GetTrackDate, V != nullptr)
TV_CURRENT(const char *, GetAlbumArtist, GetTrackAlbumArtist, V != nullptr)
TV_CURRENT(const char *, GetId, GetTrackId, V != nullptr)
TV_CURRENT(int32_t, GetPictureType, GetTrackPictureType, V != 0)
TV_CURRENT(uint32_t, GetPictureSize, GetTrackPictureSize, V != 0)
TV_CURRENT(const unsigned char *, GetPicture, GetTrackPicture, V != nullptr)
TV_CURRENT(uint64_t, GetFrames, GetTrackFrames, V != 0)

#undef TV_CURRENT

double clPlaylist::GetLength()
{
    const double dLengthNow = CurrentValue<double>(
        GetTrackLength(GetCurrentTrack()), [](double V) { return V > dEpsilon; },
        [](clAudioTransport &R) { return R.GetLength(); });
    // The reader's answer passes through here as well, so a negative length from it, such as -1.0,
    // is returned as 0.0.
    return dLengthNow < dEpsilon ? 0.0 : dLengthNow;
}

double clPlaylist::GetGain()
{
    // Uses the stored gain alone: an entry with gain 0 gives 0 here, where GetCurrentTrackGain
    // would go on to the reader.
    return GetTrackGain(GetCurrentTrack());
}

// Forwarded operations.

uint64_t clPlaylist::GetBlockSize()
{
    // Needs an open reader; without one the caller gets clXTransport and not a size of 0.
    return ForwardOrThrow<uint64_t>("GetBlockSize", [](clAudioTransport &R) { return R.GetBlockSize(); });
}

uint64_t clPlaylist::GetSampleSize()
{
    return ForwardOrThrow<uint64_t>("GetSampleSize", [](clAudioTransport &R) { return R.GetSampleSize(); });
}

uint32_t clPlaylist::GetSampleBits()
{
    return Forward<uint32_t>(0, [](clAudioTransport &R) { return R.GetSampleBits(); });
}

uint32_t clPlaylist::GetBitRate()
{
    return Forward<uint32_t>(0, [](clAudioTransport &R) { return R.GetBitRate(); });
}

bool clPlaylist::IsFloat()
{
    return Forward<bool>(false, [](clAudioTransport &R) { return R.IsFloat(); });
}

bool clPlaylist::IsSDM()
{
    // Locked here so that the test for an empty list, the reading of bCurrentSDM and the forwarded
    // call see one state. Forward takes the same lock again inside it.
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // An empty list answers false whatever bCurrentSDM still holds. With entries but no reader,
    // the remembered value is the answer.
    if (dequeEntries.empty())
        return false;
    return Forward<bool>(bCurrentSDM, [](clAudioTransport &R) { return R.IsSDM(); });
}

uint32_t clPlaylist::GetSampleRate()
{
    return Forward<uint32_t>(0, [](clAudioTransport &R) { return R.GetSampleRate(); });
}

uint32_t clPlaylist::GetNativeRate()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // Same order as in IsSDM: an empty list gives 0, an open reader gives its own rate, and
    // uiCurrentRate stands in when there is no reader.
    if (dequeEntries.empty())
        return 0;
    return Forward<uint32_t>(uiCurrentRate, [](clAudioTransport &R) { return R.GetNativeRate(); });
}

uint32_t clPlaylist::GetChannels()
{
    return Forward<uint32_t>(0, [](clAudioTransport &R) { return R.GetChannels(); });
}

uint32_t clPlaylist::GetSourceChannels()
{
    return Forward<uint32_t>(0, [](clAudioTransport &R) { return R.GetSourceChannels(); });
}

uint64_t clPlaylist::Read(void *vpBuffer, uint64_t uBlocks)
{
    // The lock is held for the whole read, so a seek or query from another thread waits until it
    // ends. A result of 0 may also mean that no reader is open.
    return Forward<uint64_t>(0, [&](clAudioTransport &R) { return R.Read(vpBuffer, uBlocks); });
}

double clPlaylist::GetPosition()
{
    return Forward<double>(0.0, [](clAudioTransport &R) { return R.GetPosition(); });
}

uint64_t clPlaylist::GetDeliveredFrames()
{
    return Forward<uint64_t>(0, [](clAudioTransport &R) { return R.GetDeliveredFrames(); });
}

void clPlaylist::SeekBackward(int32_t iSeconds)
{
    // The template has to return a value, so the lambda gives a 0 that is then ignored.
    ForwardOrThrow<int>("SeekBackward", [&](clAudioTransport &R) { R.SeekBackward(iSeconds); return 0; });
}

void clPlaylist::SeekForward(int32_t iSeconds)
{
    ForwardOrThrow<int>("SeekForward", [&](clAudioTransport &R) { R.SeekForward(iSeconds); return 0; });
}

void clPlaylist::SeekTo(int32_t iSeconds)
{
    ForwardOrThrow<int>("SeekTo", [&](clAudioTransport &R) { R.SeekTo(iSeconds); return 0; });
}
