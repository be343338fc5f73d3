/*
 * Gathers a track record from response headers and from metadata attributes. Both readers write
 * into the same Info and touch only the fields whose header or attribute is present, so the one
 * that runs later wins. A number that fails to parse throws midway and leaves the fields assigned
 * before it in place. SetCover then copies the gathered cover address into a separate record.
 */
#include "playlist/clGatheredInfo.h"

#include <cstring>

#include "system/clLogFile.h"

void clGatheredInfo::ReadHeaders(const HeaderLookup &fnHeader)
{
    // Scaled from kbit/s: a header of 128 is stored as 128000.
    if (const clString *pValue = fnHeader("icy-br"))
        Info.uBitRate = pValue->ToUInt() * 1000u;
    if (const clString *pValue = fnHeader("icy-genre"))
        Info.spGenre = MakeSharedText(pValue->c_str());
    if (const clString *pValue = fnHeader("icy-name"))
        Info.spTitle = MakeSharedText(pValue->c_str());
    if (const clString *pValue = fnHeader("icy-url"))
        Info.spPerformer = MakeSharedText(pValue->c_str());
    // These three go to the log and set nothing in Info.
    const struct
    {
        const char *cpHeader;
        const char *cpLine;
    } Logged[] = {{"icy-notice1", "ICY notice 1: "}, {"icy-notice2", "ICY notice 2: "}, {"Server", "Server: "}};
    for (const auto &Entry : Logged)
        if (const clString *pValue = fnHeader(Entry.cpHeader))
            Log.Add(' ', (clString(Entry.cpLine) + *pValue).c_str());
}

void clGatheredInfo::ReadMetadata(const clXmlElement &Metadata)
{
    using Attr = clTrackInfo::Attribute;
    const clString *pValue = nullptr;
    // Has leaves the value it found in pValue, which every read below shares, so pValue must be
    // used right after Has succeeded for that name.
    auto Has = [&](const char *cpName) { return Metadata.GetAttribute(&pValue, cpName); };
    auto Text = [&](const char *cpName, clSharedText &spField) {
        if (Has(cpName))
            spField = MakeSharedText(pValue->c_str());
    };

    if (Has(Attr::Float))
        Info.bFloat = pValue->ToUInt() != 0;
    if (Has(Attr::SDM))
        Info.bSDM = pValue->ToUInt() != 0;
    if (Has(Attr::UriSampleRate))
        Info.uSampleRate = pValue->ToUInt();
    if (Has(Attr::Channels))
        Info.uChannels = pValue->ToUInt();
    if (Has(Attr::Bits))
        Info.uBits = pValue->ToUInt();
    // Stored as it stands, without the factor of 1000 that "icy-br" gets.
    if (Has(Attr::BitRate))
        Info.uBitRate = pValue->ToUInt();
    if (Has(Attr::Frames))
        Info.uiFrames = pValue->ToUInt64();
    if (Has(Attr::UriTrack))
        Info.uTrack = pValue->ToUInt();
    if (Has(Attr::TrackGain))
        Info.dTrackGain = pValue->ToDouble();
    if (Has(Attr::AlbumGain))
        Info.dAlbumGain = pValue->ToDouble();
    Text(Attr::Artist, Info.spArtist);
    Text(Attr::Composer, Info.spComposer);
    Text(Attr::Performer, Info.spPerformer);
    Text(Attr::Album, Info.spAlbum);
    Text(Attr::Title, Info.spTitle);
    Text(Attr::Genre, Info.spGenre);
    Text(Attr::Date, Info.spDate);
    Text(Attr::AlbumArtist, Info.spAlbumArtist);
    Text(Attr::UriId, Info.spId);
    // Writes the same field as TrackGain above, so moving this line up would change which of the
    // two wins.
    if (Has(Attr::UriGain))
        Info.dTrackGain = pValue->ToDouble();
    if (Has("length"))
    {
        dLength = pValue->ToDouble();
        // A NaN is no length either.
        if (!(dLength >= 0.0))
            dLength = 0.0;
    }
    if (Has(Attr::Cover))
        strCover = *pValue;
}

void clGatheredInfo::SetCover(clTrackInfo &Target) const
{
    if (strCover.IsEmpty())
        return;
    const uint32_t uLength = uint32_t(std::strlen(strCover.c_str()));
    Target.iPictureType = clTrackInfo::PICTURE_LINK;
    // The size leaves out the closing NUL but the buffer includes it: a 20-character address gives
    // a size of 20 and 21 stored bytes.
    Target.uPictureSize = uLength;
    Target.spPicture = MakeSharedBytes(strCover.c_str(), uint64_t(uLength) + 1);
}
