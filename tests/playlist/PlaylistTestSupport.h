// Helpers of the playlist tests: the adding seam, thrown messages, the log
// and the fixture files made by the reference tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playlist/clPlaylist.h"
#include "system/clLogFile.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/sources/ReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace playlisttest
{

// Exposes the adding seam and the fields a test checks.
class TestPlaylist : public clPlaylist
{
public:
    using clPlaylist::AppendEntry;
    bool ResetSDM() const { return bResetSDM; }
    bool CurrentSDM() const { return bCurrentSDM; }
    uint32_t CurrentRate() const { return uiCurrentRate; }
    std::string Entry(uint32_t uTrack) { return GetTrackURI(uTrack).c_str(); }
    // Entry uTrack as it is stored (tracks count from 1).
    const clPlaylistEntry &At(uint32_t uTrack) const { return dequeEntries.at(uTrack - 1); }
    size_t Count() const { return dequeEntries.size(); }

    // An entry of type uiType on strURI; the record only carries the rate.
    void Add(uint32_t uiType, const std::string &strURI, bool bTransient = false, uint32_t uRate = 0,
             std::shared_ptr<clAudioTransport> spReader = nullptr)
    {
        clTrackInfo Info;
        Info.uSampleRate = uRate;
        AppendEntry(clPlaylistEntry(uiType, strURI.c_str(), nullptr, -1.0, Info, bTransient, false, false, spReader));
    }
};

// Records the locations the list loaders hand to AddFile and AddURI and
// answers bAnswer; AddFile of a list file loads it through the path form, as
// the playlist's own AddFile does.
class RecordingPlaylist : public clPlaylist
{
public:
    struct Call
    {
        bool bFile;
        std::string strLocation;
        bool bSecure;
        // Null metadata gives no entry "" here.
        std::map<std::string, std::string> mapMetadata;
        bool bMetadata;
    };

    bool AddFile(const char *cpPath) override
    {
        const clString strPath(cpPath);
        if (strPath.CaseEndsWith(".m3u") || strPath.CaseEndsWith(".m3u8"))
            return LoadM3U(strPath);
        if (strPath.CaseEndsWith(".pls"))
            return LoadPLS(strPath);
        vecCalls.push_back({true, cpPath, false, {}, false});
        return bAnswer;
    }
    bool AddURI(const char *cpURI, bool bTransient, bool bSecure, const clXmlElement *pMetadata, bool bPreopen,
                bool bFreewheel) override
    {
        EXPECT_FALSE(bTransient || bPreopen || bFreewheel) << cpURI;
        Call NewCall{false, cpURI, bSecure, {}, pMetadata != nullptr};
        if (pMetadata != nullptr)
            for (const auto &[strName, strValue] : pMetadata->mapAttributes)
                NewCall.mapMetadata[strName.c_str()] = strValue.c_str();
        vecCalls.push_back(NewCall);
        return bAnswer;
    }
    // The locations in call order.
    std::vector<std::string> Locations() const
    {
        std::vector<std::string> vecOut;
        for (const Call &c : vecCalls)
            vecOut.push_back(c.strLocation);
        return vecOut;
    }
    std::string BaseDir() const { return strBaseDir.c_str(); }
    void SetBaseDir(const std::string &strDir) { strBaseDir = strDir.c_str(); }
    size_t Nesting() const { return vecLoading.size(); }
    using clPlaylist::AppendEntry;

    std::vector<Call> vecCalls;
    bool bAnswer = true;
};

// A block holding strText.
inline clAlloc Block(const std::string &strText)
{
    clAlloc Out;
    Out.SetSize(int64_t(strText.size()));
    if (!strText.empty())
        std::memcpy(Out.GetPtr(), strText.data(), strText.size());
    return Out;
}

// The thrown message of fn, "" when nothing is thrown.
template <class Fn>
std::string Thrown(Fn fn)
{
    try
    {
        fn();
    }
    catch (const std::exception &X)
    {
        return X.what();
    }
    return "";
}

using Logged = readertest::LogCapture;

// Files made once by the reference tools: track rates and channels tell the
// entries apart.
class PlaylistFiles : public ::testing::Test
{
protected:
    struct Fixture
    {
        uint32_t uiType;
        std::string strName;
        uint32_t uRate;
        uint32_t uChannels;
    };

    static void SetUpTestSuite()
    {
        pFolder = new TempFolder;
        const std::string strSynth = " synth 0.5 sine 440 sine 660";
        for (const auto &[strName, uRate] : std::vector<std::pair<std::string, uint32_t>>{
                 {"a.wav", 44100}, {"b.wav", 48000}, {"c.wav", 88200}, {"d.wav", 96000}, {"e.wav", 32000}})
            readertest::Run("sox -D -R -n -r " + std::to_string(uRate) + " -c 2 -b 16 " + Path(strName) + strSynth);
        readertest::Run("flac -s -f -o " + Path("f.flac") + " " + Path("b.wav"));
        readertest::Run("wavpack -q -y " + Path("c.wav") + " -o " + Path("g.wv"));
        readertest::Run("lame --quiet -b 128 " + Path("a.wav") + " " + Path("h.mp3"));
        readertest::Run("flac -s -f -T TITLE=Tagged -T REPLAYGAIN_TRACK_GAIN=-3.25 -T REPLAYGAIN_ALBUM_GAIN=-4.5 -o " +
                        Path("t.flac") + " " + Path("a.wav"));
    }
    static void TearDownTestSuite()
    {
        delete pFolder;
        pFolder = nullptr;
    }
    static std::string Path(const std::string &strName) { return pFolder->Path(strName); }

    // Five WAV entries, tracks 1 to 5 at distinct rates.
    static void AddFive(TestPlaylist &List, bool bTransientFirst = false)
    {
        const char *cpNames[] = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
        for (int i = 0; i < 5; i++)
            List.Add(clAudioTransport::TRANSPORT_WAV, Path(cpNames[i]), bTransientFirst && i == 0);
    }
    static constexpr uint32_t uRates[5] = {44100, 48000, 88200, 96000, 32000};

    static inline TempFolder *pFolder = nullptr;
};

}  // namespace playlisttest
