// The playback thread into the exclusive-mode back-end on a simulated
// endpoint that records what it plays: a sox-made 1 kHz FLAC sine raised to
// 352.8 kHz, two tracks cut from one sine joined without a step, and a
// 1-bit file passed through as DoP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/endpoint/clWinEngine.h"
#include "platform/audio/SimulatedEndpoints.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "tests/engine/ToneFit.h"
#include "tests/engine/thread/ThreadTestSupport.h"
#include "tests/output/AcceptFormats.h"
#include "tests/platform/ProAudioRecorder.h"

namespace
{
using platform::audio::SimulatedEndpoints;

// The back-end with the state of its queue readable.
class clPacedWinEngine : public clWinEngine
{
public:
    using clWinEngine::clWinEngine;
    // The device may take its next period: a whole one is queued, or the
    // queue has stopped and the rest is to be played out.
    bool PeriodReady()
    {
        if (!IsQueueActive())
            return true;
        if (bSDM)
            return SDMQueue.GetCount() >= 2ull * uStreamFrames * uChannels;
        return PCMQueue.GetCount() >= uint64_t(uStreamFrames) * uChannels;
    }
};

// Grants the endpoint one period whenever its device thread waits and the
// back-end has a period for it, so that no underrun puts silence into the
// recording, however slowly the chain runs.
class clDevicePacer
{
public:
    clDevicePacer(SimulatedEndpoints &Sim, clPacedWinEngine &Device)
        : Thread([this, &Sim, &Device] {
              while (!bQuit)
              {
                  if (Sim.WaitForWaiter(2) && Device.PeriodReady())
                      Sim.Step(1);
                  else
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~clDevicePacer()
    {
        bQuit = true;
        Thread.join();
    }

private:
    std::atomic<bool> bQuit{false};
    std::thread Thread;
};

struct PlaybackThreadDevice : public ::testing::Test, public ThreadRun
{
    SimulatedEndpoints Sim;
    ProAudioRecorder Joins;
    clXmlElement Keys{"wasapi"};
    clPacedWinEngine *pDevice = nullptr;
    clBlockTempDir Dir;

    void SetUp() override
    {
        Sim.SetClock(SimulatedEndpoints::Clock::Stepped);
        platform::audio::SetEndpointProvider(&Sim);
    }
    void TearDown() override
    {
        EndThread();
        upEngine.reset();
        platform::audio::SetEndpointProvider(nullptr);
    }
    // A stereo endpoint of 32-bit words with 24 valid bits at uDeviceRate,
    // the back-end on it at uRate (1-bit as DoP when bDoP), playing pSource.
    void OpenDevice(uint32_t uDeviceRate, uint32_t uRate, bool bDoP, clAudioTransport *pSource)
    {
        Sim.Add({"{spk}", "Realtek Speakers", platform::audio::Flow::Render, true,
                 Accepting({{32, 24}}, {uDeviceRate}, 2)});
        Keys.SetAttribute("pack_sdm", "1");
        pDevice = new clPacedWinEngine(&Keys);
        pDevice->Initialize("{spk}", 2, 0, 0, nullptr);
        if (bDoP)
        {
            ASSERT_TRUE(pDevice->SetSDM(true));
        }
        pDevice->SetChannels(2);
        pDevice->SetSampleRate(uRate);
        Attach(pDevice, pSource);
    }
    // A new engine for the next back-end.
    void Renew()
    {
        EndThread();
        upEngine = std::make_unique<clThreadEngine>(upElement.get());
    }
    void Play(EngineLog &Lines)
    {
        clDevicePacer Pacer(Sim, *pDevice);
        PlayToEnd(Lines);
        EXPECT_TRUE(Lines.Texts('!').empty());
    }
    // The words the endpoint played, interleaved.
    std::vector<int32_t> Played()
    {
        const SimulatedEndpoints::Output Out = Sim.Played("{spk}");
        EXPECT_EQ(Out.Format.uBitsPerSample, 32u);
        std::vector<int32_t> vecWords(Out.vecBytes.size() / 4);
        std::memcpy(vecWords.data(), Out.vecBytes.data(), vecWords.size() * 4);
        return vecWords;
    }
    // Channel uChannel of the stereo words, full scale 1.
    std::vector<double> PlayedChannel(uint32_t uChannel)
    {
        std::vector<double> vecOut;
        const std::vector<int32_t> vecWords = Played();
        for (size_t i = uChannel; i < vecWords.size(); i += 2)
            vecOut.push_back(double(vecWords[i]) / 2147483648.0);
        return vecOut;
    }
    // A stereo sine of dHz at dGainDb, dSeconds long, made by sox and
    // encoded by flac at uBits.
    std::string SoxFlac(const std::string &strName, double dHz, double dGainDb, double dSeconds, uint32_t uBits)
    {
        const std::string strWave = Dir.Path(strName + ".wav");
        const std::string strFlac = Dir.Path(strName + ".flac");
        EXPECT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b " + std::to_string(uBits) + " '" + strWave + "' synth " +
                               std::to_string(dSeconds) + " sine " + std::to_string(dHz) + " gain " +
                               std::to_string(dGainDb)));
        EXPECT_TRUE(RunCommand("flac -s -f -o '" + strFlac + "' '" + strWave + "'"));
        return strFlac;
    }
};

// The first index from which |x| exceeds dLevel; the size when none.
size_t FirstAbove(const std::vector<double> &vecX, double dLevel)
{
    size_t i = 0;
    while (i < vecX.size() && std::fabs(vecX[i]) <= dLevel)
        i++;
    return i;
}

// What a fitted tone leaves, in dB relative to the tone.
double ResidualDb(const ToneFit &Fit)
{
    return 20.0 * std::log10(Fit.dResidualRms / (Fit.dAmplitude / std::sqrt(2.0)));
}

// A DSF file of random bytes (byte-interleaved stereo frames) by the
// converter's writer; returns the bytes.
std::vector<uint8_t> RandomStereoDsf(const std::string &strPath, size_t sizeFrames)
{
    std::vector<uint8_t> vecBytes(sizeFrames * 2);
    std::mt19937 Random(1931);
    for (uint8_t &ucByte : vecBytes)
        ucByte = uint8_t(Random());
    clStreamWriterList List;
    List.SetFormat(clStreamWriterList::TYPE_DSF, 2822400, 1, 2, false, 0);
    clSplice Splice;
    Splice.path = strPath.c_str();
    List.AddSplice(Splice);
    List.Begin(0);
    List.WriteSDM(vecBytes.data(), sizeFrames);
    List.EndSplice();
    return vecBytes;
}
}  // namespace

// A 1 kHz sine at -6 dBFS through filter 37 to 352.8 kHz, with the edition
// switch off: after the silence that primes the output, the silent pre-roll
// block and the chain's delay the endpoint plays the tone at its level and
// frequency, with nothing else above -120 dB.
TEST_F(PlaybackThreadDevice, FlacSineRaisedTo352800)
{
    clReadFLAC Reader;
    ASSERT_TRUE(Reader.Open(SoxFlac("sine", 1000.0, -6.0, 1.0, 24).c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    OpenDevice(352800, 352800, false, &Reader);
    upEngine->iPcmFilter1x = 37;
    upEngine->uRequestedRate = 352800;
    upEngine->bVantor = false;
    EngineLog Lines;
    Play(Lines);
    EXPECT_EQ(Lines.Count(' ', "Rate: 44100, block size: 4704, frame size: 588"), 1u);
    const std::vector<double> vecLeft = PlayedChannel(0);
    const size_t sizeStart = FirstAbove(vecLeft, 0.01);
    // The queue's 0.1 s and one engine block of 1176 source frames.
    EXPECT_GE(sizeStart, 35280u + 1176u * 8);
    // 0.5 s from 0.2 s into the tone.
    const size_t sizeCount = 176400;
    ASSERT_GE(vecLeft.size(), sizeStart + 70560 + sizeCount);
    const double *dpTone = vecLeft.data() + sizeStart + 70560;
    const std::complex<double> First = ToneAt(dpTone, sizeCount / 2, 1, 1000.0, 352800.0);
    const std::complex<double> Second = ToneAt(dpTone + sizeCount / 2, sizeCount / 2, 1, 1000.0, 352800.0);
    EXPECT_NEAR(20.0 * std::log10(std::abs(ToneAt(dpTone, sizeCount, 1, 1000.0, 352800.0))), -6.0, 0.05);
    // 250 whole cycles between the halves: any phase drift is a frequency error.
    EXPECT_NEAR(std::arg(Second / First) / (2.0 * M_PI * 0.25), 0.0, 0.001);
    const ToneFit Fit = FitTone(dpTone, sizeCount, 1000.0, 352800.0);
    EXPECT_LT(ResidualDb(Fit), -120.0);
    // The other channel carries the same tone.
    const std::vector<double> vecRight = PlayedChannel(1);
    EXPECT_NEAR(FitTone(vecRight.data() + sizeStart + 70560, sizeCount, 1000.0, 352800.0).dAmplitude,
                Fit.dAmplitude, 1e-6);
}

// Two tracks cut at an odd frame from one FLAC sine join without a step: at
// the source rate the endpoint plays every sample exactly; raised to 352.8
// kHz the tone fitted across the join leaves no more than it does anywhere
// else.
TEST_F(PlaybackThreadDevice, TracksCutFromOneSineJoinWithoutAStep)
{
    const std::string strFlac = SoxFlac("join", 997.0, -6.0, 0.5, 16);
    ASSERT_TRUE(RunCommand("flac -s -d -f --force-raw-format --endian=little --sign=signed -o '" + strFlac +
                           ".raw' '" + strFlac + "'"));
    const std::vector<uint8_t> vecRaw = FileBytes(strFlac + ".raw");
    std::vector<int16_t> vecSamples(vecRaw.size() / 2);
    std::memcpy(vecSamples.data(), vecRaw.data(), vecSamples.size() * 2);
    ASSERT_EQ(vecSamples.size(), 2u * 22050);
    constexpr size_t sizeCut = 7919;  // frames in the first track
    struct Case
    {
        uint32_t uRate;
        int32_t iFilter;
    };
    const Case Cases[] = {{44100, 0}, {352800, 37}};
    clSampleTracks Sources[2];
    for (size_t k = 0; k < 2; k++)
    {
        const Case &C = Cases[k];
        SCOPED_TRACE(C.uRate);
        if (k > 0)
            Renew();
        clSampleTracks &Source = Sources[k];
        Source.bOneBit = false;
        Source.vecTracks.push_back({{vecSamples.begin(), vecSamples.begin() + 2 * sizeCut}, 44100});
        Source.vecTracks.push_back({{vecSamples.begin() + 2 * sizeCut, vecSamples.end()}, 44100});
        OpenDevice(C.uRate, C.uRate, false, &Source);
        upEngine->iPcmFilter1x = C.iFilter;
        upEngine->uRequestedRate = C.uRate;
        EngineLog Lines;
        Play(Lines);
        EXPECT_EQ(Lines.Count('*', "Idle for tail"), 0u);
        EXPECT_EQ(Lines.Count(' ', "Stop request (tail)"), 1u);
        const std::vector<int32_t> vecWords = Played();
        if (C.iFilter == 0)
        {
            // The 16-bit samples in the top of the words, silence around them.
            size_t sizeStart = 0;
            while (sizeStart < vecWords.size() && vecWords[sizeStart] == 0)
                sizeStart++;
            sizeStart -= sizeStart % 2;
            ASSERT_GE(vecWords.size(), sizeStart + vecSamples.size());
            for (size_t i = 0; i < vecSamples.size(); i++)
                ASSERT_EQ(vecWords[sizeStart + i], int32_t(uint32_t(uint16_t(vecSamples[i])) << 16)) << i;
            EXPECT_TRUE(std::all_of(vecWords.begin() + long(sizeStart + vecSamples.size()), vecWords.end(),
                                    [](int32_t i) { return i == 0; }));
        }
        else
        {
            const std::vector<double> vecLeft = PlayedChannel(0);
            const size_t sizeJoin = FirstAbove(vecLeft, 0.01) + sizeCut * 8;
            // 10 ms windows: across the join, and inside each track.
            const size_t sizeWindow = 3528;
            const double dAcross =
                ResidualDb(FitTone(vecLeft.data() + sizeJoin - sizeWindow / 2, sizeWindow, 997.0, 352800.0));
            double dElsewhere = -400.0;
            for (const long lOffset : {-40000L, -20000L, 20000L, 40000L, 80000L})
                dElsewhere = std::max(dElsewhere, ResidualDb(FitTone(vecLeft.data() + long(sizeJoin) + lOffset -
                                                                         long(sizeWindow / 2),
                                                                     sizeWindow, 997.0, 352800.0)));
            EXPECT_LT(dElsewhere, -80.0);
            EXPECT_LE(dAcross, dElsewhere + 3.0);
        }
    }
}

// A DSD64 file passed through to the endpoint as DoP: every word carries the
// alternating marker, and the channels' bytes come back exactly, between
// the 1-bit idle pattern.
TEST_F(PlaybackThreadDevice, OneBitFilePlaysAsDoP)
{
    const std::string strPath = Dir.Path("random.dsf");
    const size_t sizeFrames = 4704 * 5 + 123;
    const std::vector<uint8_t> vecBytes = RandomStereoDsf(strPath, sizeFrames);
    clReadDSD Reader;
    ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    OpenDevice(176400, 2822400, true, &Reader);
    upEngine->bDirectSDM = true;
    EngineLog Lines;
    Play(Lines);
    std::vector<int32_t> vecWords = Played();
    EXPECT_EQ(Sim.Played("{spk}").Format.uSamplesPerSec, 176400u);
    // Silent periods (zero words) before the stream starts and after it ends.
    while (!vecWords.empty() && vecWords.back() == 0)
        vecWords.pop_back();
    size_t sizeStart = 0;
    while (sizeStart < vecWords.size() && vecWords[sizeStart] == 0)
        sizeStart++;
    ASSERT_EQ(sizeStart % 2, 0u);
    std::vector<std::vector<uint8_t>> vecChannels(2);
    uint32_t uFirstMarker = 0;
    for (size_t i = sizeStart; i < vecWords.size(); i++)
    {
        const uint32_t uWord = uint32_t(vecWords[i]);
        const uint32_t uMarker = uWord >> 24;
        if (i == sizeStart)
            uFirstMarker = uMarker;
        const size_t sizeFrame = (i - sizeStart) / 2;
        ASSERT_EQ(uMarker, sizeFrame % 2 == 0 ? uFirstMarker : 0xFFu - uFirstMarker) << i;
        ASSERT_EQ(uWord & 0xFF, 0u) << i;
        vecChannels[i % 2].push_back(uint8_t(uWord >> 16));
        vecChannels[i % 2].push_back(uint8_t(uWord >> 8));
    }
    EXPECT_TRUE(uFirstMarker == 0x05 || uFirstMarker == 0xFA);
    for (uint32_t c = 0; c < 2; c++)
    {
        SCOPED_TRACE(c);
        std::vector<uint8_t> vecWant;
        for (size_t f = 0; f < sizeFrames; f++)
            vecWant.push_back(vecBytes[2 * f + c]);
        const std::vector<uint8_t> &vecGot = vecChannels[c];
        const auto itStart = std::search(vecGot.begin(), vecGot.end(), vecWant.begin(), vecWant.end());
        ASSERT_NE(itStart, vecGot.end());
        EXPECT_TRUE(std::all_of(vecGot.begin(), itStart, [](uint8_t uc) { return uc == 0xAA; }));
        EXPECT_TRUE(
            std::all_of(itStart + long(vecWant.size()), vecGot.end(), [](uint8_t uc) { return uc == 0xAA; }));
    }
}
