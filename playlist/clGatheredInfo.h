// clGatheredInfo: what an added address tells about its track before any
// reader opens it: the ICY response headers of an HTTP stream and the
// caller's metadata attributes, gathered into one track record with the
// length and the cover address.
#pragma once

#include <functional>

#include "core/clString.h"
#include "track/clTrackInfo.h"
#include "system/clXmlElement.h"

class clGatheredInfo
{
public:
    // A response header's value, or null when the response had none.
    using HeaderLookup = std::function<const clString *(const char *cpName)>;

    // "icy-br" (kbit/s) as the bit rate, "icy-genre" as the genre, "icy-name"
    // as the title and "icy-url" as the performer; "icy-notice1",
    // "icy-notice2" and "Server" are logged ' '. A bit rate that is no
    // unsigned integer throws clXString "clString::ToUInt(): not an integer".
    void ReadHeaders(const HeaderLookup &fnHeader);
    // The element's attributes, each overriding what came before: numbers
    // of the format, gains and length, texts, and the cover address; "gain"
    // is read after "track_gain"; a negative "length" is 0. A number that
    // does not parse throws clXString ("clString::ToUInt(): not an integer",
    // "clString::ToUInt64(): ...", "clString::ToDouble(): not a double").
    // "mime" is not read: the stream's content type decides.
    void ReadMetadata(const clXmlElement &Metadata);
    // Gives Target the cover address as a link picture: type 1, the size of
    // the text, its bytes and NUL. Nothing without a cover.
    void SetCover(clTrackInfo &Target) const;

    clTrackInfo Info;
    // Seconds from "length"; 0 when absent.
    double dLength = 0.0;
    clString strCover;
};
