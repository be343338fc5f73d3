/*
 * Maps a path, address or content type to a source kind, and that kind to a reader code. One
 * constant table drives the three lookups, which walk it from the top and stop at the first
 * matching row, so the order of kRows is part of the result. Nothing is opened or read; the text
 * alone decides.
 */
#include "playlist/clSourceTable.h"

#include <vector>

#include "sources/clAudioTransport.h"

namespace
{

using eRow = clSourceTable::eRow;
using Names = std::vector<const char *>;

// Files and addresses have separate endings because they differ: ".w64" is listed for files only.
struct clRow
{
    eRow Row;
    Names FileEndings;
    Names AddressEndings;
    Names MimeTypes;
};

// The raw row's "audio/L" prefix is tested apart.
const clRow kRows[] = {
    {eRow::Raw, {}, {}, {"application/x-tarvanel-raw"}},
    {eRow::DSD,
     {".dff", ".dsf"},
     {".dff", ".dsf"},
     {"audio/x-dsf", "application/x-dsf", "audio/x-dff", "application/x-dff", "audio/x-dsdiff"}},
    {eRow::FLAC,
     {".flac"},
     {".flac"},
     {"audio/flac", "audio/x-flac", "application/flac", "application/x-flac", "application/ogg", "audio/ogg"}},
    {eRow::WAV,
     {".wav", ".w64", ".aif", ".aiff"},
     {".wav", ".aif", ".aiff"},
     {"audio/wav", "audio/x-wav", "application/wav", "application/x-wav", "audio/aiff", "audio/x-aiff",
      "application/aiff", "application/x-aiff"}},
    {eRow::WavPack,
     {".wv"},
     {".wv"},
     {"audio/wv", "audio/x-wv", "audio/wavpack", "audio/x-wavpack", "application/wv", "application/x-wv",
      "application/wavpack", "application/x-wavpack"}},
    {eRow::MP3,
     {".mp3"},
     {".mp3"},
     {"audio/mpeg", "audio/mp3", "audio/MPA", "audio/mpa-robust", "audio/x-mpeg-3", "application/mpeg",
      "application/mp3"}},
    {eRow::M3U, {".m3u", ".m3u8"}, {".m3u", ".m3u8"}, {"application/x-mpegurl"}},
    {eRow::PLS, {".pls"}, {".pls"}, {"audio/x-scpls"}},
};

// An empty set matches nothing, so the raw row can't be chosen by an ending.
bool EndsWithAny(const clString &strName, const Names &Endings)
{
    for (const char *cpEnding : Endings)
        if (strName.CaseEndsWith(cpEnding))
            return true;
    return false;
}

bool EqualsAny(const clString &strText, const Names &Texts)
{
    for (const char *cpText : Texts)
        if (strText.Equals(cpText))
            return true;
    return false;
}

}  // namespace

clSourceTable::eRow clSourceTable::ForFile(const clString &strPath)
{
    for (const clRow &Row : kRows)
        if (EndsWithAny(strPath, Row.FileEndings))
            return Row.Row;
    return eRow::None;
}

clSourceTable::eRow clSourceTable::ForAddress(const clString &strAddress, const clString &strMimeType)
{
    // Comes before the table, so "audio/L16" gives Raw even for an address ending in ".flac".
    if (strMimeType.CaseBeginsWith("audio/L"))
        return eRow::Raw;
    // Row order outranks the kind of test: "a.mp3" sent as "audio/flac" gives FLAC, because that
    // row comes earlier and its type matches.
    for (const clRow &Row : kRows)
        if (EndsWithAny(strAddress, Row.AddressEndings) || EqualsAny(strMimeType, Row.MimeTypes))
            return Row.Row;
    return eRow::None;
}

clSourceTable::eRow clSourceTable::ForPlaylist(const clString &strName)
{
    // The row is checked first, so "a.flac" gives None here although the table knows its ending.
    for (const clRow &Row : kRows)
        if ((Row.Row == eRow::M3U || Row.Row == eRow::PLS) && EndsWithAny(strName, Row.FileEndings))
            return Row.Row;
    return eRow::None;
}

uint32_t clSourceTable::TypeOf(eRow Row)
{
    switch (Row)
    {
        case eRow::Raw:
            return clAudioTransport::TRANSPORT_RAW;
        case eRow::DSD:
            return clAudioTransport::TRANSPORT_DSD;
        case eRow::FLAC:
            return clAudioTransport::TRANSPORT_FLAC;
        case eRow::WAV:
            return clAudioTransport::TRANSPORT_WAV;
        case eRow::WavPack:
            return clAudioTransport::TRANSPORT_WV;
        case eRow::MP3:
            return clAudioTransport::TRANSPORT_MP3;
        // Lists land here with None, since no single reader plays them. A new reader row needs its
        // own case above, or it ends here too.
        default:
            return clAudioTransport::TRANSPORT_NONE;
    }
}
