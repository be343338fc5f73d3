// The playlist as an XML "playlist" element with one "track" child per entry.
#include "playlist/clPlaylist.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{

using Attr = clTrackInfo::Attribute;

// Pairs an entry's type code with its name in the XML; writing looks up by code, reading by name.
struct TypeName
{
    uint32_t uiType;
    const char *cpName;
};

// A type without a row here is written with no "type" attribute and comes back as TRANSPORT_NONE.
// WAV entries carry the name "IFF", so renaming one breaks the reading of saved lists.
constexpr TypeName TypeNames[] = {
    {clAudioTransport::TRANSPORT_FLAC, "FLAC"}, {clAudioTransport::TRANSPORT_DSD, "DSD"},
    {clAudioTransport::TRANSPORT_WAV, "IFF"},   {clAudioTransport::TRANSPORT_WV, "WV"},
    {clAudioTransport::TRANSPORT_MP3, "MP3"},
};

// The texts of a record by attribute name, in the element's order.
struct TextField
{
    const char *cpName;
    // A pointer to member lets one loop serve all the texts. WriteTrack and ReadTrack share the
    // table, so a row added to it is both written and read.
    clSharedText clTrackInfo::*pField;
};

constexpr TextField TextFields[] = {
    {Attr::Artist, &clTrackInfo::spArtist}, {Attr::Composer, &clTrackInfo::spComposer},
    {Attr::Performer, &clTrackInfo::spPerformer}, {Attr::Album, &clTrackInfo::spAlbum},
    {Attr::Title, &clTrackInfo::spTitle}, {Attr::Genre, &clTrackInfo::spGenre},
    {Attr::Date, &clTrackInfo::spDate}, {Attr::AlbumArtist, &clTrackInfo::spAlbumArtist},
};

// Seconds rounded to the nearest whole number, halves away from zero.
clString WholeSeconds(double dLength)
{
    const double dRounded = std::round(dLength);
    clString strText;
    // The bound lies below the int64_t maximum of about 9.22e18, so the cast is defined. Only the
    // upper end is tested because WriteTrack passes lengths above 0.
    if (dRounded < 9.0e18)
    {
        strText.SetInt64(int64_t(dRounded));
        return strText;
    }
    // The largest double has 309 digits before the point, so 400 characters hold any finite value.
    char caText[400];
    std::snprintf(caText, sizeof(caText), "%.0f", dRounded);
    return clString(caText);
}

void WriteTrack(clXmlElement &Track, const clPlaylistEntry &Entry)
{
    for (const TypeName &Type : TypeNames)
        if (Type.uiType == Entry.uiType)
            Track.SetAttribute("type", Type.cpName);
    // An absent length is read back as 0.0. Fractions do not survive the round trip: 215.6 is
    // written as "216", and 0.4 as "0".
    if (Entry.dLength > 0.0)
        Track.SetAttribute("length", WholeSeconds(Entry.dLength).c_str());
    Track.SetAttribute("uri", Entry.strURI.c_str());
    if (!Entry.strMimeType.IsEmpty())
        Track.SetAttribute("mime_type", Entry.strMimeType.c_str());
    const clTrackInfo &Info = Entry.TrackInfo;
    Track.SetAttribute(Attr::Float, Info.bFloat ? "1" : "0");
    Track.SetAttribute(Attr::SDM, Info.bSDM ? "1" : "0");
    Track.SetAttribute(Attr::SampleRate, clString(Info.uSampleRate).c_str());
    Track.SetAttribute(Attr::Channels, clString(Info.uChannels).c_str());
    Track.SetAttribute(Attr::Bits, clString(Info.uBits).c_str());
    Track.SetAttribute(Attr::BitRate, clString(Info.uBitRate).c_str());
    Track.SetAttribute(Attr::Frames, clString(Info.uiFrames).c_str());
    Track.SetAttribute(Attr::Features, clString(Info.uiFeatures).c_str());
    Track.SetAttribute(Attr::ExtraInfo, clString(Info.uiExtraInfo).c_str());
    Track.SetAttribute(Attr::TrackGain, clString(Info.dTrackGain).c_str());
    Track.SetAttribute(Attr::AlbumGain, clString(Info.dAlbumGain).c_str());
    // A null text is written as an empty attribute and not left out, so ReadTrack finds it present
    // and makes a text of "".
    for (const TextField &Field : TextFields)
        Track.SetAttribute(Field.cpName, (Info.*Field.pField) ? (Info.*Field.pField).get() : "");
    // Only a linked cover is written; for another kind of picture the element gets no cover
    // attribute.
    if (Info.iPictureType == clTrackInfo::PICTURE_LINK)
    {
        const char *cpCover = Info.spPicture ? reinterpret_cast<const char *>(Info.spPicture.get()) : "";
        // The link is held as picture bytes that may lack a terminating zero, so the search stops
        // at uPictureSize. The std::string below then makes a terminated copy.
        const size_t sizeCover = Info.spPicture ? strnlen(cpCover, Info.uPictureSize) : 0;
        Track.SetAttribute(Attr::Cover, std::string(cpCover, sizeCover).c_str());
    }
}

// The entry a "track" element describes.
clPlaylistEntry ReadTrack(const clXmlElement &Track)
{
    // pValue starts as null, so the callers can tell a missing attribute from an empty one.
    const auto Present = [&](const char *cpName) {
        const clString *pValue = nullptr;
        Track.GetAttribute(&pValue, cpName);
        return pValue;
    };
    // Stays TRANSPORT_NONE when the attribute is missing or its name is not in the table.
    uint32_t uiType = clAudioTransport::TRANSPORT_NONE;
    if (const clString *pType = Present("type"))
        for (const TypeName &Type : TypeNames)
            if (pType->Equals(Type.cpName))
                uiType = Type.uiType;
    const clString *pLength = Present("length");
    const double dLength = pLength != nullptr ? pLength->ToDouble() : 0.0;
    const clString strURI = Track.GetAttribute("uri");
    const clString strMimeType = Track.GetAttributeDefault("mime_type", "");

    clTrackInfo Info;
    // This helper and the two after it leave the field untouched when the attribute is missing, so
    // the defaults of clTrackInfo hold.
    const auto ReadUInt = [&](const char *cpName, uint32_t &uField) {
        if (const clString *pValue = Present(cpName))
            uField = pValue->ToUInt();
    };
    const auto ReadUInt64 = [&](const char *cpName, uint64_t &uField) {
        if (const clString *pValue = Present(cpName))
            uField = pValue->ToUInt64();
    };
    const auto ReadDouble = [&](const char *cpName, double &dField) {
        if (const clString *pValue = Present(cpName))
            dField = pValue->ToDouble();
    };
    uint32_t uFlag = 0;
    ReadUInt(Attr::Float, uFlag);
    Info.bFloat = uFlag != 0;
    // Without this reset, an element with the float flag "1" and no SDM attribute would come out
    // with bSDM true.
    uFlag = 0;
    ReadUInt(Attr::SDM, uFlag);
    Info.bSDM = uFlag != 0;
    ReadUInt(Attr::SampleRate, Info.uSampleRate);
    ReadUInt(Attr::Channels, Info.uChannels);
    ReadUInt(Attr::Bits, Info.uBits);
    ReadUInt(Attr::BitRate, Info.uBitRate);
    ReadUInt64(Attr::Frames, Info.uiFrames);
    ReadUInt64(Attr::Features, Info.uiFeatures);
    ReadUInt64(Attr::ExtraInfo, Info.uiExtraInfo);
    ReadDouble(Attr::TrackGain, Info.dTrackGain);
    ReadDouble(Attr::AlbumGain, Info.dAlbumGain);
    for (const TextField &Field : TextFields)
        if (const clString *pValue = Present(Field.cpName))
            Info.*Field.pField = MakeSharedText(pValue->c_str());
    if (const clString *pCover = Present(Attr::Cover))
        Info.SetLinkPicture(pCover->c_str());
    // The flags are false because Get() leaves out secure and transient entries. The reader is
    // null, as nothing is opened here.
    return clPlaylistEntry(uiType, strURI.c_str(), strMimeType.c_str(), dLength, Info, false, false, false, nullptr);
}

}  // namespace

// Replaces the content of Element with the list, holding Mutex for the whole loop so that the
// tracks come from one state of it.
void clPlaylist::Get(clXmlElement &Element)
{
    try
    {
        Element.Clear();
        Element.strName = "playlist";
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        for (const clPlaylistEntry &Entry : dequeEntries)
        {
            // Skipped entries leave no gap, so a child's place in the element can differ from its
            // track number.
            if (Entry.bSecure || Entry.bTransient)
                continue;
            // The unique_ptr frees the track if WriteTrack throws; it is released only when it is
            // handed to Element.
            auto upTrack = std::make_unique<clXmlElement>("track");
            WriteTrack(*upTrack, Entry);
            Element.AppendElement(upTrack.release());
        }
    }
    catch (const clException &X)
    {
        clRethrow<clXTransport>("clPlaylist::Get(): ", X);
    }
}

// Clears first and checks afterwards, so an element with another name throws and leaves the list
// empty. An error at a later track keeps the ones already added.
void clPlaylist::Set(const clXmlElement &Element)
{
    Clear();
    try
    {
        if (!Element.strName.Equals("playlist"))
            throw clXTransport("not a playlist");
        for (const clXmlElement *pChild : Element.listElements)
        {
            // Children with other names are passed over without an error.
            if (!pChild->strName.Equals("track"))
                continue;
            const clPlaylistEntry NewEntry = ReadTrack(*pChild);
            // The entry is parsed before the lock, and the lock is taken anew for each one, so
            // other threads can get in between and see a partly filled list.
            clSafeMutex Guard(&Mutex);
            Guard.Lock();
            dequeEntries.push_back(NewEntry);
            Publish();
        }
    }
    catch (const clException &X)
    {
        clRethrow<clXTransport>("clPlaylist::Set(): ", X);
    }
}
