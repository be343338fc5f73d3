// The source table: endings ignore ASCII case, content types compare
// exactly except the "audio/L" prefix, and the first matching row wins.
#include <gtest/gtest.h>

#include "playlist/clSourceTable.h"
#include "sources/clAudioTransport.h"

namespace sourcetabletest
{

using eRow = clSourceTable::eRow;

TEST(clSourceTable, LocalFilesByTheirEnding)
{
    // The whole last ending has to match. /m/a.wave and /m/a.wvc start like known endings yet give
    // None, /m/a.flac.txt is judged by .txt, and /m/flac has no dot to begin an ending.
    const struct
    {
        const char *cpPath;
        eRow Row;
    } Cases[] = {
        {"/m/a.dsf", eRow::DSD},        {"/m/a.DFF", eRow::DSD},      {"C:\\Music\\Track.FLAC", eRow::FLAC},
        {"/m/a.wav", eRow::WAV},        {"/m/a.W64", eRow::WAV},      {"/m/a.aif", eRow::WAV},
        {"/m/a.AiFf", eRow::WAV},       {"/m/a.wv", eRow::WavPack},   {"/m/a.Mp3", eRow::MP3},
        {"/m/list.m3u", eRow::M3U},     {"/m/list.M3U8", eRow::M3U},  {"/m/list.pls", eRow::PLS},
        {"/m/a.ogg", eRow::None},       {"/m/a.wvc", eRow::None},     {"/m/a.flac.txt", eRow::None},
        {"/m/flac", eRow::None},        {"", eRow::None},             {"/m/a.wave", eRow::None},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpPath);
        EXPECT_EQ(clSourceTable::ForFile(c.cpPath), c.Row);
    }
}

TEST(clSourceTable, AddressesByEndingOrContentType)
{
    // Ending and content type are both offered to each row, and the rows are tried in order. For
    // an .mp3 address sent as audio/x-dsf the DSD row matches by content type before the MP3 row
    // can match by ending, so DSD wins. Parameters behind a type spoil an exact match, as with
    // audio/mpeg; charset=x, but not the audio/L prefix, so audio/L16;rate=44100;channels=2 is
    // still Raw. ForFile knows .w64, while here that ending alone gives None.
    const struct
    {
        const char *cpAddress;
        const char *cpMime;
        eRow Row;
    } Cases[] = {
        // Endings, any case; ".w64" only by content type.
        {"http://h/a.DSF", "", eRow::DSD},
        {"http://h/a.flac", "", eRow::FLAC},
        {"http://h/a.Wav", "", eRow::WAV},
        {"http://h/a.aiff", "", eRow::WAV},
        {"file:///m/a.w64", "application/octet-stream", eRow::None},
        {"http://h/a.w64", "audio/wav", eRow::WAV},
        {"http://h/a.wv", "", eRow::WavPack},
        {"http://h/a.mp3", "", eRow::MP3},
        {"http://h/l.m3u8", "", eRow::M3U},
        {"http://h/l.PLS", "", eRow::PLS},
        // Content types, exact case.
        {"http://h/s", "application/x-tarvanel-raw", eRow::Raw},
        {"http://h/s", "audio/x-dsdiff", eRow::DSD},
        {"http://h/s", "application/ogg", eRow::FLAC},
        {"http://h/s", "audio/ogg", eRow::FLAC},
        {"http://h/s", "application/x-aiff", eRow::WAV},
        {"http://h/s", "application/x-wavpack", eRow::WavPack},
        {"http://h/s", "audio/MPA", eRow::MP3},
        {"http://h/s", "audio/mpa", eRow::None},
        {"http://h/s", "Audio/mpeg", eRow::None},
        {"http://h/s", "audio/mpeg; charset=x", eRow::None},
        {"http://h/s", "application/x-mpegurl", eRow::M3U},
        {"http://h/s", "audio/x-scpls", eRow::PLS},
        {"http://h/s", "", eRow::None},
        // "audio/L" is a prefix in any case and beats every ending.
        {"http://h/a.flac", "audio/L16;rate=44100;channels=2", eRow::Raw},
        {"http://h/a.flac", "AUDIO/l24", eRow::Raw},
        {"http://h/s", "audio/", eRow::None},
        // The earlier row wins when ending and content type disagree.
        {"http://h/a.flac", "audio/mpeg", eRow::FLAC},
        {"http://h/a.mp3", "audio/x-dsf", eRow::DSD},
        {"http://h/a.m3u", "audio/wav", eRow::WAV},
    };
    for (const auto &c : Cases)
    {
        // Many rows share one address, so the trace needs the content type as well to tell them
        // apart.
        SCOPED_TRACE(std::string(c.cpAddress) + " " + c.cpMime);
        EXPECT_EQ(clSourceTable::ForAddress(c.cpAddress, c.cpMime), c.Row);
    }
}

TEST(clSourceTable, PlaylistTextsAndEntryTypes)
{
    // ForPlaylist knows the playlist endings only: .flac and .dsf, which ForFile accepts, give
    // None here.
    EXPECT_EQ(clSourceTable::ForPlaylist("/m/l.M3u"), eRow::M3U);
    EXPECT_EQ(clSourceTable::ForPlaylist("/m/l.m3u8"), eRow::M3U);
    EXPECT_EQ(clSourceTable::ForPlaylist("/m/l.Pls"), eRow::PLS);
    EXPECT_EQ(clSourceTable::ForPlaylist("/m/a.flac"), eRow::None);
    EXPECT_EQ(clSourceTable::ForPlaylist("/m/a.dsf"), eRow::None);

    // The numbers are written out rather than taken from the clAudioTransport constants, so a
    // changed constant shows up here. None and the two playlist rows give 0, a type that SetTrack
    // rejects as unsupported.
    const struct
    {
        eRow Row;
        uint32_t uiType;
    } Types[] = {
        {eRow::None, 0},    {eRow::Raw, 224},   {eRow::DSD, 3}, {eRow::FLAC, 2}, {eRow::WAV, 4},
        {eRow::WavPack, 6}, {eRow::MP3, 7},     {eRow::M3U, 0}, {eRow::PLS, 0},
    };
    for (const auto &t : Types)
        EXPECT_EQ(clSourceTable::TypeOf(t.Row), t.uiType);
}

}  // namespace sourcetabletest
