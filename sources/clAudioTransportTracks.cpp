// The track rows and the per-track questions of the transport base.
#include "sources/clAudioTransport.h"

#include <cctype>
#include <cstring>
#include <string>

// Delegates with a default-made record, so spInfo is set from the start and GetInfo() gives a
// record even before the first SetInfo().
clAudioTransport::clTrack::clTrack(const clString &strFileName, const char *cpMimeType) :
    clTrack(strFileName, clTrackInfo(), cpMimeType)
{
}

// Copies Info into a shared const record. Later changes to the caller's object don't reach the
// row; new values come in through SetInfo(), which swaps in a whole new record.
clAudioTransport::clTrack::clTrack(const clString &strFileName, const clTrackInfo &Info,
                                   const char *cpMimeType) :
    strFile(strFileName), strMimeType(cpMimeType), spInfo(std::make_shared<const clTrackInfo>(Info))
{
}

// Shares the source's current record instead of copying it, which is sound because records are
// const. GetInfo() reads it under the source's mutex. The new row has its own mutex and starts
// with no retired records.
clAudioTransport::clTrack::clTrack(const clTrack &Src) :
    strFile(Src.strFile), strMimeType(Src.strMimeType), spInfo(Src.GetInfo())
{
}

clAudioTransport::clTrack &clAudioTransport::clTrack::operator=(const clTrack &Src)
{
    // Without this test, assigning a row to itself would retire its current record while
    // publishing the same one again.
    if (this != &Src)
    {
        strFile = Src.strFile;
        strMimeType = Src.strMimeType;
        // Goes through Publish() so that readers holding pointers into this row's old record keep
        // them. The two strings above are assigned in place, outside InfoMutex, which guards
        // spInfo alone.
        Publish(Src.GetInfo());
    }
    return *this;
}

// Builds the new record before Publish() takes the mutex, so a failing allocation leaves the row
// as it was and readers don't wait for the copy.
void clAudioTransport::clTrack::SetInfo(const clTrackInfo &Info)
{
    Publish(std::make_shared<const clTrackInfo>(Info));
}

std::shared_ptr<const clTrackInfo> clAudioTransport::clTrack::GetInfo() const
{
    // The returned shared_ptr is copied while the lock is held. The caller then works on that
    // snapshot without the mutex, even if Publish() swaps in another record meanwhile.
    clSafeMutex Guard(&InfoMutex);
    Guard.Lock();
    return spInfo;
}

// Makes spNew the current record and moves the old one to vecRetired, so the list grows by one per
// call. The capacity goes 4, 8, 16 and so on. vecRetired is touched outside InfoMutex, so two
// calls on the same row must not overlap; readers may run at the same time.
void clAudioTransport::clTrack::Publish(std::shared_ptr<const clTrackInfo> spNew)
{
    // Room first, so that nothing can fail once the new record is out.
    if (vecRetired.size() == vecRetired.capacity())
        vecRetired.reserve(vecRetired.empty() ? 4 : 2 * vecRetired.size());
    clSafeMutex Guard(&InfoMutex);
    Guard.Lock();
    // After the swap spNew holds the previous record. Only this exchange needs the lock; the
    // push_back that follows finds its room reserved.
    spInfo.swap(spNew);
    Guard.Unlock();
    // The previous record stays held, so pointers into it stay valid.
    vecRetired.push_back(std::move(spNew));
}

// Turns a 1-based track number into its row. An empty list gives null, whatever the number, while
// a number outside a filled list throws with cpOperation in the text. The pointer leads into
// vecTracks and lasts only until that vector changes its rows.
const clAudioTransport::clTrack *clAudioTransport::FindTrack(const char *cpOperation, uint32_t uTrack) const
{
    if (vecTracks.empty())
        return nullptr;
    // With three rows, 1 to 3 pass and 0 and 4 throw. Testing 0 here also keeps the subtraction
    // below from wrapping.
    if (uTrack == 0 || uTrack > vecTracks.size())
        throw clXTransport(std::string("clAudioTransport::") + cpOperation + "(): invalid track");
    return &vecTracks[uTrack - 1];
}

// Shared path of the track getters: find the row, take one snapshot of its record and let fnValue
// pick the answer. With no tracks the answer is T{}, meaning 0, null or an empty string, and
// fnValue isn't called. Exceptions from FindTrack() and fnValue pass through.
template <class T, class Fn>
T clAudioTransport::TrackValue(const char *cpOperation, uint32_t uTrack, Fn fnValue) const
{
    const clTrack *pTrack = FindTrack(cpOperation, uTrack);
    if (pTrack == nullptr)
        return T{};
    // The record stays alive in the row (current or retired) after the
    // snapshot is dropped, so pointers into it outlive this call.
    const std::shared_ptr<const clTrackInfo> spInfo = pTrack->GetInfo();
    return fnValue(*pTrack, *spInfo);
}

namespace
{
using Track = clAudioTransport::clTrack;

// Gives callers null for empty text, so they have one test for "nothing known". The pointer is
// into str itself, so str must be the row's own member and not a temporary.
const char *TextOf(const clString &str)
{
    return str.IsEmpty() ? nullptr : str.c_str();
}
}  // namespace

uint32_t clAudioTransport::GetTrackNumber(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackNumber", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uTrack; });
}

double clAudioTransport::GetTrackGain(uint32_t uTrack)
{
    return TrackValue<double>("GetTrackGain", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.dTrackGain; });
}

// A null from TrackValue() can only mean an empty list, as the lambda returns an address. The
// static default record stands in for it, so callers can read fields without a null test.
const clTrackInfo *clAudioTransport::GetTrackInfo(uint32_t uTrack)
{
    static const clTrackInfo EmptyInfo;
    const clTrackInfo *pInfo = TrackValue<const clTrackInfo *>(
        "GetTrackInfo", uTrack, [](const Track &, const clTrackInfo &Info) { return &Info; });
    return pInfo != nullptr ? pInfo : &EmptyInfo;
}

const char *clAudioTransport::GetTrackFile(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackFile", uTrack, [](const Track &Row, const clTrackInfo &) { return TextOf(Row.strFile); });
}

// The base answers without looking at the number, so an invalid track gets false here instead of
// an exception.
bool clAudioTransport::IsTrackSecure(uint32_t)
{
    return false;
}

clString clAudioTransport::GetTrackURI(uint32_t uTrack)
{
    return TrackValue<clString>("GetTrackURI", uTrack, [this](const Track &Row, const clTrackInfo &) {
        const clString strFull = strPath + Row.strFile;
        // A stream's name is its URI already.
        const char *cpColon = std::strchr(strFull.c_str(), ':');
        bool bScheme = cpColon != nullptr && cpColon - strFull.c_str() >= 2 && std::isalpha(static_cast<unsigned char>(strFull.c_str()[0]));
        // One character outside the scheme set ends the loop with bScheme false: "my song:1.flac"
        // fails at the blank and gets the file prefix.
        for (const char *cp = strFull.c_str(); bScheme && cp < cpColon; cp++)
            bScheme = std::isalnum(static_cast<unsigned char>(*cp)) || *cp == '+' || *cp == '-' || *cp == '.';
        return bScheme ? strFull : clString("file://") + strFull;
    });
}

const char *clAudioTransport::GetTrackMimeType(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackMimeType", uTrack, [](const Track &Row, const clTrackInfo &) { return TextOf(Row.strMimeType); });
}

uint32_t clAudioTransport::GetTrackRate(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackRate", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uSampleRate; });
}

uint32_t clAudioTransport::GetTrackBits(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackBits", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uBits; });
}

uint32_t clAudioTransport::GetTrackChannels(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackChannels", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uChannels; });
}

uint32_t clAudioTransport::GetTrackBitRate(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackBitRate", uTrack, [](const Track &, const clTrackInfo &Info) {
        // Without a stated bit rate the uncompressed rate is given: 44100 * 16 * 2 = 1411200 bits
        // per second.
        return Info.uBitRate != 0 ? Info.uBitRate : Info.uSampleRate * Info.uBits * Info.uChannels;
    });
}

uint64_t clAudioTransport::GetTrackFrames(uint32_t uTrack)
{
    return TrackValue<uint64_t>("GetTrackFrames", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uiFrames; });
}

uint64_t clAudioTransport::GetTrackFeatures(uint32_t uTrack)
{
    return TrackValue<uint64_t>("GetTrackFeatures", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uiFeatures; });
}

uint64_t clAudioTransport::GetTrackExtraInfo(uint32_t uTrack)
{
    return TrackValue<uint64_t>("GetTrackExtraInfo", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uiExtraInfo; });
}

double clAudioTransport::GetTrackAlbumGain(uint32_t uTrack)
{
    return TrackValue<double>("GetTrackAlbumGain", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.dAlbumGain; });
}

// Prefers the title, then the file name. Names that begin with "http" give null instead, so a
// stream without a title isn't shown by its address.
const char *clAudioTransport::GetTrackName(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackName", uTrack, [](const Track &Row, const clTrackInfo &Info) -> const char * {
        if (Info.spTitle)
            return Info.spTitle.get();
        return Row.strFile.BeginsWith("http") ? nullptr : TextOf(Row.strFile);
    });
}

const char *clAudioTransport::GetTrackArtist(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackArtist", uTrack, [](const Track &, const clTrackInfo &Info) {
        // Falls back to the album artist, and is null when both are absent. GetTrackAlbumArtist()
        // has no such fallback the other way.
        return Info.spArtist ? Info.spArtist.get() : Info.spAlbumArtist.get();
    });
}

const char *clAudioTransport::GetTrackComposer(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackComposer", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spComposer.get(); });
}

const char *clAudioTransport::GetTrackPerformer(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackPerformer", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spPerformer.get(); });
}

const char *clAudioTransport::GetTrackAlbum(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackAlbum", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spAlbum.get(); });
}

const char *clAudioTransport::GetTrackGenre(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackGenre", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spGenre.get(); });
}

const char *clAudioTransport::GetTrackDate(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackDate", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spDate.get(); });
}

const char *clAudioTransport::GetTrackAlbumArtist(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackAlbumArtist", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spAlbumArtist.get(); });
}

const char *clAudioTransport::GetTrackId(uint32_t uTrack)
{
    return TrackValue<const char *>("GetTrackId", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.spId.get(); });
}

int32_t clAudioTransport::GetTrackPictureType(uint32_t uTrack)
{
    return TrackValue<int32_t>("GetTrackPictureType", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.iPictureType; });
}

uint32_t clAudioTransport::GetTrackPictureSize(uint32_t uTrack)
{
    return TrackValue<uint32_t>("GetTrackPictureSize", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uPictureSize; });
}

// Size and picture come from separate snapshots. A caller that needs them to match while SetInfo()
// may run should read both from one GetTrackInfo() record.
const unsigned char *clAudioTransport::GetTrackPicture(uint32_t uTrack)
{
    return TrackValue<const unsigned char *>("GetTrackPicture", uTrack, [](const Track &, const clTrackInfo &Info) -> const unsigned char * {
        return Info.spPicture.get();
    });
}

uint64_t clAudioTransport::GetTrackMetadataSize(uint32_t uTrack)
{
    return TrackValue<uint64_t>("GetTrackMetadataSize", uTrack, [](const Track &, const clTrackInfo &Info) { return Info.uiMetadataSize; });
}

const void *clAudioTransport::GetTrackMetadata(uint32_t uTrack)
{
    return TrackValue<const void *>("GetTrackMetadata", uTrack, [](const Track &, const clTrackInfo &Info) -> const void * {
        return Info.spMetadata.get();
    });
}

double clAudioTransport::GetTrackLength(uint32_t uTrack)
{
    return TrackValue<double>("GetTrackLength", uTrack, [](const Track &, const clTrackInfo &Info) {
        // Reached only when a track exists; an empty list has already given 0.0.
        if (Info.uSampleRate == 0)
            throw clXTransport("clAudioTransport::GetTrackLength(): uSampleRate == 0");
        const double dLength = static_cast<double>(Info.uiFrames) / static_cast<double>(Info.uSampleRate);
        // One frame at 384000 Hz is about 2.6e-6 s, far above this limit, so at such rates it is 0
        // frames that end here. 441000 frames at 44100 Hz give 10.0.
        return dLength < 2.220446049250313e-16 ? 0.0 : dLength;
    });
}

double clAudioTransport::GetPosition()
{
    if (vecTracks.empty())
        return 0.0;
    // Read once, so the range test and the access below use the same value. Unlike the track
    // numbers above, this index counts from 0.
    const uint32_t uIndex = uCurrent;
    if (uIndex >= vecTracks.size())
        throw clXTransport("clAudioTransport::GetPosition(): invalid track");
    const uint32_t uRate = vecTracks[uIndex].GetInfo()->uSampleRate;
    if (uRate == 0)
        throw clXTransport("clAudioTransport::GetPosition(): uSampleRate == 0");
    // uiPosition counts frames: 66150 at 44100 Hz is 1.5 s.
    return static_cast<double>(uiPosition.load()) / static_cast<double>(uRate);
}
