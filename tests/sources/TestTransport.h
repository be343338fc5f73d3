// A minimal reader over the transport base for the tests: ".flac" names are
// its files, Open scans and indexes with track numbers taken from a table,
// SetTrack selects and counts its calls.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "sources/clAudioTransport.h"

class TestTransport : public clAudioTransport
{
public:
    using clAudioTransport::bNoChannelMap;
    using clAudioTransport::ClearTrackInfo;
    using clAudioTransport::cpCover;
    using clAudioTransport::iCoverType;
    using clAudioTransport::IndexTracks;
    using clAudioTransport::Mutex;
    using clAudioTransport::ResetTracks;
    using clAudioTransport::ScanTracks;
    using clAudioTransport::strPath;
    using clAudioTransport::uCoverSize;
    using clAudioTransport::uCurrent;
    using clAudioTransport::uiPosition;
    using clAudioTransport::vecTracks;

    bool IsSupportedFile(const clString &, const clString &strName) override { return strName.EndsWith(".flac"); }

    // Scans, gives each track the number mapNumbers holds for its file name,
    // and orders the table.
    bool Open(const char *cpPath, bool bDirectRead) override
    {
        bDirect = bDirectRead;
        ScanTracks(cpPath);
        for (clTrack &Row : vecTracks)
        {
            clTrackInfo Info;
            auto it = mapNumbers.find(Row.strFile.c_str());
            Info.uTrack = it != mapNumbers.end() ? it->second : 0;
            Row.SetInfo(Info);
        }
        IndexTracks();
        return !vecTracks.empty();
    }
    void Close() override { ResetTracks(); }

    uint64_t GetBlockSize() override { return uBlockSize; }
    uint64_t GetSampleSize() override { return uSampleSize; }
    uint32_t GetSampleBits() override { return uBits; }
    uint32_t GetSampleRate() override { return uRate; }
    uint32_t GetChannels() override { return uChannels; }
    uint64_t Read(void *, uint64_t) override { return 0; }

    uint32_t GetLastTrack() override { return static_cast<uint32_t>(vecTracks.size()); }
    bool SetTrack(uint32_t uTrack) override
    {
        uSetTrackCalls++;
        if (!bSetTrackResult)
            return false;
        uCurrent = uTrack - 1;
        uiPosition = 0;
        return true;
    }

    // Appends a track holding Info.
    void Add(const char *cpFile, const clTrackInfo &Info = clTrackInfo(), const char *cpMime = nullptr)
    {
        vecTracks.emplace_back(clString(cpFile), Info, cpMime);
    }

    std::map<std::string, uint32_t> mapNumbers;
    uint64_t uBlockSize = 0;
    uint64_t uSampleSize = 0;
    uint32_t uBits = 0;
    uint32_t uRate = 0;
    uint32_t uChannels = 0;
    bool bSetTrackResult = true;
    unsigned uSetTrackCalls = 0;
};

// Runs fnCall and returns the message of the exception of type X it throws.
template <class X>
std::string Thrown(const std::function<void()> &fnCall)
{
    try
    {
        fnCall();
    }
    catch (const X &e)
    {
        return e.what();
    }
    catch (const std::exception &e)
    {
        return std::string("other exception: ") + e.what();
    }
    return "nothing thrown";
}
