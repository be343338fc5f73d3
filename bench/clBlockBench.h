// What the block-loop benchmarks share: the engine with its default chain
// built for a 16-bit 44.1 kHz source on a null back-end, libsoxr at
// very-high quality on the same input as the reference, and the reads.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/clBenchSource.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clNullEngine.h"
#include "system/clXmlElement.h"

constexpr uint32_t uInRate = clBenchSource::uRate;
constexpr int64_t lFrames = 8 * uInRate / 75;  // one read

// The engine on a null back-end at uOutRate: PCM output through filter 37
// (or iFilter) and TPDF dither (or shaper iShaper) to 24 bits, or 1-bit
// output through oversampling filter 40 (or iFilter) and modulator 13 (or
// iShaper).
class clBenchEngine : public clTarvanelEngine
{
public:
    clBenchEngine(clXmlElement *pElement, uint32_t uChannels, uint32_t uOutRate, bool bOneBit, int32_t iFilter = -1,
                  int32_t iShaper = -1)
        : clTarvanelEngine(pElement), bOneBit(bOneBit), Source(uChannels)
    {
        auto *pBackend = new clNullEngine();
        pBackend->Initialize(clString(), uChannels, 0, 0, nullptr);
        pBackend->SetChannels(uChannels);
        if (bOneBit)
            pBackend->SetSDM(true);
        pBackend->SetSampleRate(uOutRate);
        if (!bOneBit)
            pBackend->SetBits(24);
        // The converters the initialisation would create; the volume step
        // reaches them on PCM output too.
        for (clTarvanelDeltaSigma *&pConverter : DeltaSigma)
            pConverter = new clTarvanelDeltaSigma;
        AEngineNormal = pBackend;
        AEngineNull = new clNullEngine();
        AEngine = pBackend;
        bInitialized = true;
        Transport = &Source;
        uBaseRate = uInRate;
        if (bOneBit)
        {
            iSdmFilter = iFilter >= 0 ? iFilter : 40;
            iModulator = iShaper >= 0 ? iShaper : 13;
        }
        else
        {
            iPcmFilter = iFilter >= 0 ? iFilter : 37;
            iDither = iShaper >= 0 ? iShaper : 5;
        }
        bFreeRunning = true;
        Init();
        ThreadPoolCreate(int32_t(uChannels));
    }
    ~clBenchEngine() override { ThreadPoolDestroy(); }

    // One read of interleaved 16-bit samples through the block loop; the
    // output frames (bytes a channel for 1-bit output).
    int64_t Run(const std::vector<int16_t> &vecBlock)
    {
        std::memcpy(InputBuffer.GetPtr(), vecBlock.data(), vecBlock.size() * sizeof(int16_t));
        lSamplesRead = int64_t(vecBlock.size());
        if (bOneBit)
            ProcessBlockSDM(uInRate, Source.GetChannels(), 16, false, 2, false, 0);
        else
            ProcessBlockPCM(uInRate, Source.GetChannels(), 16, false, 2, false, 0);
        return lOutputFrames;
    }

protected:
    const bool bOneBit;
    clBenchSource Source;
};

// libsoxr at very-high quality, interleaved doubles from uInRate to uOutRate.
class clSoxr
{
public:
    clSoxr(uint32_t uChannels, uint32_t uOutRate)
        : uChannels(uChannels), vecOut(size_t(lFrames * (uOutRate / uInRate) + 4096) * uChannels)
    {
        const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_error_t Error = nullptr;
        Soxr = soxr_create(uInRate, uOutRate, uChannels, &Error, &Io, &Quality, nullptr);
        if (Error != nullptr)
            throw std::runtime_error(std::string("soxr_create(): ") + Error);
    }
    ~clSoxr() { soxr_delete(Soxr); }
    clSoxr(const clSoxr &) = delete;
    clSoxr &operator=(const clSoxr &) = delete;
    // One read; the output frames.
    size_t Run(const std::vector<double> &vecIn)
    {
        size_t sizeUsed = 0, sizeDone = 0;
        soxr_process(Soxr, vecIn.data(), vecIn.size() / uChannels, &sizeUsed, vecOut.data(), vecOut.size() / uChannels,
                     &sizeDone);
        return sizeDone;
    }
    // Channel 0 of the first sizeFrames output frames of the last read.
    void AppendChannel0(size_t sizeFrames, std::vector<double> &vecTone)
    {
        for (size_t i = 0; i < sizeFrames; i++)
            vecTone.push_back(vecOut[i * uChannels]);
    }

private:
    uint32_t uChannels;
    soxr_t Soxr = nullptr;
    std::vector<double> vecOut;
};

// A read of uChannels channels of noise at -6 dBFS.
inline std::vector<int16_t> NoiseRead(uint32_t uChannels)
{
    std::mt19937 Gen(7);
    std::uniform_int_distribution<int> Dist(-16384, 16383);
    std::vector<int16_t> vecBlock(size_t(lFrames) * uChannels);
    for (int16_t &iSample : vecBlock)
        iSample = int16_t(Dist(Gen));
    return vecBlock;
}

// The read as doubles of full scale 1, soxr's input.
inline std::vector<double> ToDouble(const std::vector<int16_t> &vecBlock)
{
    std::vector<double> vecOut(vecBlock.size());
    for (size_t i = 0; i < vecBlock.size(); i++)
        vecOut[i] = double(vecBlock[i]) / 32768.0;
    return vecOut;
}

inline std::unique_ptr<clXmlElement> EngineElement()
{
    auto upElement = std::make_unique<clXmlElement>("engine");
    upElement->ParseString(clString("<engine/>"));
    return upElement;
}
