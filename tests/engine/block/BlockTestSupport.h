// Shared by the block-loop tests: an engine whose block-loop members are
// reachable and whose pool jobs are counted by kind, a null back-end that
// records (or refuses) what is pushed, sources of a fixed format, tone
// measurement and temporary folders (the processor-level loop is the channel
// jobs' ForEachLevel).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clTarvanelEngine.h"
#include "output/clNullEngine.h"
#include "platform/ProcessorLevel.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/jobs/JobTestSupport.h"

#include <stdlib.h>
#include "tests/TestFiles.h"

// A null back-end keeping every pushed block; bRefuse makes pushes fail.
class clRecordingBackend : public clNullEngine
{
public:
    bool bRefuse = false;
    int iPushes = 0;
    std::vector<int32_t> vecPCM;
    std::vector<uint8_t> vecSDM;

    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        iPushes++;
        bPrefill = false;
        if (bRefuse)
            return false;
        vecPCM.insert(vecPCM.end(), ipSamples, ipSamples + uFrames * GetChannels());
        return true;
    }
    bool PushSDM(const unsigned char *ucpData, uint64_t uFrames, bool &bPrefill) override
    {
        iPushes++;
        bPrefill = false;
        if (bRefuse)
            return false;
        vecSDM.insert(vecSDM.end(), ucpData, ucpData + uFrames * GetChannels());
        return true;
    }
};

// A source of a fixed format whose blocks the test fills.
class clFixedSource : public clOneBitTransport
{
public:
    clFixedSource(uint32_t uRate, uint32_t uChannels, uint64_t uiSampleSize, bool bOneBitSource)
        : uRate(uRate), uChannels(uChannels), uiSampleSize(uiSampleSize)
    {
        bOneBit = bOneBitSource;
    }
    // 1/75 s a block.
    uint64_t GetBlockSize() override { return uint64_t(uRate) / 75 * uChannels * uiSampleSize / (bOneBit ? 8 : 1); }
    uint64_t GetSampleSize() override { return uiSampleSize; }
    uint32_t GetSampleRate() override { return uRate; }
    uint32_t GetNativeRate() override { return uRate; }
    uint32_t GetChannels() override { return uChannels; }

    uint32_t uRate;
    uint32_t uChannels;
    uint64_t uiSampleSize;
};

class clBlockEngine : public clTestEngine
{
public:
    explicit clBlockEngine(clXmlElement *pElement) : clTestEngine(pElement) {}
    ~clBlockEngine() override { ThreadPoolDestroy(); }

    using clTarvanelEngine::AnalysisWindow;
    using clTarvanelEngine::AnalyzeChannel;
    using clTarvanelEngine::ApplyLoudness;
    using clTarvanelEngine::ApplyPostProcess;
    using clTarvanelEngine::bChannelConvolution;
    using clTarvanelEngine::bClip;
    using clTarvanelEngine::bConvolutionEnabled;
    using clTarvanelEngine::bFilter20k;
    using clTarvanelEngine::bFreeRunning;
    using clTarvanelEngine::bLoudness;
    using clTarvanelEngine::bMatrix;
    using clTarvanelEngine::bStartPending;
    using clTarvanelEngine::ChannelBuffer;
    using clTarvanelEngine::ConvertInput;
    using clTarvanelEngine::Crossfeed;
    using clTarvanelEngine::dLoudnessRangeHigh;
    using clTarvanelEngine::dLoudnessRangeLow;
    using clTarvanelEngine::Filter20kOp;
    using clTarvanelEngine::GainMutex;
    using clTarvanelEngine::iDither;
    using clTarvanelEngine::Init;
    using clTarvanelEngine::InputBuffer;
    using clTarvanelEngine::IntegratorM;
    using clTarvanelEngine::iOverloadCount;
    using clTarvanelEngine::lBlockSamples;
    using clTarvanelEngine::lInputFrames;
    using clTarvanelEngine::lOutputFrames;
    using clTarvanelEngine::lSamplesRead;
    using clTarvanelEngine::LoudnessHigh;
    using clTarvanelEngine::LoudnessLow;
    using clTarvanelEngine::MixBuffer;
    using clTarvanelEngine::ProcessBlockPCM;
    using clTarvanelEngine::ProcessList;
    using clTarvanelEngine::RampIn;
    using clTarvanelEngine::PushOutputSDM;
    using clTarvanelEngine::SampleBuffer;
    using clTarvanelEngine::uAnalysisBins;
    using clTarvanelEngine::uAnalysisHop;
    using clTarvanelEngine::uAnalysisSize;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::WriterList;

    // Jobs run, by kind.
    std::array<std::atomic<int>, 4> JobsRun{};
    // Every spectrum offered to the hook, with its bin count and width (the
    // channels' analyses call it from several threads).
    std::mutex HookMutex;
    bool bKeepSpectra = true;  // off: the hook only counts
    std::vector<std::vector<double>> vecSpectra;
    int32_t lHookBins = 0;
    int iSpectra = 0;
    double dHookWidth = 0.0;

    void SpectrumUpdated(const double *dpSpectrum, int32_t lBins, double dBinWidth) override
    {
        std::lock_guard<std::mutex> Lock(HookMutex);
        iSpectra++;
        if (!bKeepSpectra)
            return;
        vecSpectra.emplace_back(dpSpectrum, dpSpectrum + lBins);
        lHookBins = lBins;
        dHookWidth = dBinWidth;
    }
    double *Channel(int32_t i) { return static_cast<double *>(ChannelBuffer[i].GetPtr()); }
    double *Mix(int32_t i) { return static_cast<double *>(MixBuffer[i].GetPtr()); }
    double *Converted() { return static_cast<double *>(SampleBuffer.GetPtr()); }

protected:
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override
    {
        const int32_t iKind = static_cast<ChannelJob *>(vpArg)->iKind;
        if (iKind >= 0 && iKind < 4)
            JobsRun[size_t(iKind)]++;
        clTarvanelEngine::ThreadPoolJob(lIndex, vpArg);
    }
};

// An engine with its chain built by Init for Source on a recording null
// back-end of uOutChannels at uOutRate and uBits, with 8 pool workers.
struct BlockFixture
{
    BlockFixture(clAudioTransport *pSource, uint32_t uOutRate, uint32_t uOutChannels, uint32_t uBits,
                 int32_t iFilter, int32_t iDitherId = 0, const std::string &strXml = "<engine/>")
        : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<clBlockEngine>(upElement.get());
        pBackend = new clRecordingBackend();
        pBackend->Initialize(clString(), uOutChannels, 0, 0, nullptr);
        pBackend->SetChannels(uOutChannels);
        pBackend->SetSampleRate(uOutRate);
        pBackend->SetBits(uBits);
        upEngine->InitializeWith(pBackend, new clNullEngine());
        upEngine->Transport = pSource;
        // A 1-bit source reaches the chain through the DSD stages.
        if (pSource->IsSDM())
            upEngine->IntegratorM(false);
        upEngine->uBaseRate = upEngine->GetTransportRate();
        upEngine->iPcmFilter = iFilter;
        upEngine->iDither = iDitherId;
        upEngine->Init();
        upEngine->ThreadPoolCreate(8);
    }
    clBlockEngine *operator->() { return upEngine.get(); }
    // Puts vecSamples (interleaved, as the source's bytes) into InputBuffer
    // and runs one block of uChannels channels.
    template <class T>
    void RunBlock(const std::vector<T> &vecSamples, uint32_t uChannels, uint32_t uBits, bool bFloat = false,
                  uint64_t uiFeatures = 0, uint64_t uiSampleSize = sizeof(T), bool bSDM = false)
    {
        std::memcpy(upEngine->InputBuffer.GetPtr(), vecSamples.data(), vecSamples.size() * sizeof(T));
        upEngine->lSamplesRead = int64_t(vecSamples.size() * sizeof(T) / uiSampleSize);
        upEngine->ProcessBlockPCM(0, uChannels, uBits, bFloat, uiSampleSize, bSDM, uiFeatures);
    }

    // Every block of the source through the loop, as the playback thread
    // reads and hands them on.
    void RunSource(clAudioTransport &Source)
    {
        clBlockEngine &E = *upEngine;
        while (uint64_t uiRead = Source.Read(E.InputBuffer.GetPtr(), uint64_t(E.lBlocksPerRead)))
        {
            E.lSamplesRead = int64_t(uiRead);
            E.ProcessBlockPCM(Source.GetSampleRate(), Source.GetChannels(), Source.GetSampleBits(), Source.IsFloat(),
                              Source.GetSampleSize(), Source.IsSDM(), Source.GetFeatures());
        }
    }
    // Output channel uChannel of what the back-end got, full scale 1.
    std::vector<double> Output(uint32_t uChannel)
    {
        const uint32_t uChannels = pBackend->GetChannels();
        std::vector<double> vecOut;
        for (size_t i = uChannel; i < pBackend->vecPCM.size(); i += uChannels)
            vecOut.push_back(double(pBackend->vecPCM[i]) / 2147483648.0);
        return vecOut;
    }

    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clBlockEngine> upEngine;
    clRecordingBackend *pBackend;
};

// The amplitude and phase of the tone at dFrequency (Hz, at uRate) in uiCount
// values of dpX taken every uiStride, by a single-bin DFT under a Hann
// window (amplitude corrected for its gain).
inline std::complex<double> ToneAt(const double *dpX, uint64_t uiCount, uint64_t uiStride, double dFrequency,
                                   double dRate)
{
    std::complex<double> Sum = 0.0;
    double dWindowSum = 0.0;
    for (uint64_t i = 0; i < uiCount; i++)
    {
        const double dW = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double(i) + 0.5) / double(uiCount));
        Sum += dW * dpX[i * uiStride] * std::polar(1.0, -2.0 * M_PI * dFrequency * double(i) / dRate);
        dWindowSum += dW;
    }
    return 2.0 * Sum / dWindowSum;
}

// A sine of amplitude dAmplitude at dFrequency Hz, uiFrames frames at dRate.
inline std::vector<double> Sine(double dAmplitude, double dFrequency, double dRate, uint64_t uiFrames)
{
    std::vector<double> vecTone(uiFrames);
    for (uint64_t i = 0; i < uiFrames; i++)
        vecTone[i] = dAmplitude * std::sin(2.0 * M_PI * dFrequency * double(i) / dRate);
    return vecTone;
}

// A fresh folder under /tmp, removed with its files at the end.
class clBlockTempDir
{
public:
    clBlockTempDir()
    {
        char cpTemplate[] = "/tmp/tvBlockXXXXXX";
        const char *cpDir = mkdtemp(cpTemplate);
        strDir = cpDir != nullptr ? cpDir : "/tmp";
    }
    ~clBlockTempDir() { std::filesystem::remove_all(strDir); }
    std::string Path(const std::string &strName) const { return strDir + "/" + strName; }

    std::string strDir;
};

// Runs a shell command; true when it exits with 0.
inline bool RunCommand(const std::string &strCommand)
{
    return std::system((strCommand + " > /dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t> FileBytes(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

// The samples of a PCM file as sox decodes them, full-scale 32-bit.
inline std::vector<int32_t> SoxSamples(const std::string &strPath)
{
    const std::string strRaw = strPath + ".raw";
    EXPECT_TRUE(RunCommand("sox '" + strPath + "' -t raw -e signed -b 32 -L '" + strRaw + "'"));
    const std::vector<uint8_t> vecBytes = FileBytes(strRaw);
    std::vector<int32_t> vecSamples(vecBytes.size() / 4);
    std::memcpy(vecSamples.data(), vecBytes.data(), vecSamples.size() * 4);
    return vecSamples;
}

// The byte-interleaved 1-bit data of a DSF file as wavpack and wvunpack
// give it back.
inline std::vector<uint8_t> WavpackBytes(const std::string &strPath)
{
    EXPECT_TRUE(RunCommand("wavpack -q -y '" + strPath + "' -o '" + strPath + ".wv'"));
    EXPECT_TRUE(RunCommand("wvunpack -q -y -r '" + strPath + ".wv' -o '" + strPath + ".raw'"));
    return FileBytes(strPath + ".raw");
}
