// Shared by the 1-bit block-loop tests: the engine with the loop's members
// reachable, a chain built for 1-bit output, and the measurement of a tone
// in 1-bit data (own decimation by a Kaiser-windowed sinc, then FFTW).
#pragma once

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/dsp/sdm/SDMTestSupport.h"
#include "tests/engine/block/BlockTestSupport.h"

class clSdmBlockEngine : public clBlockEngine
{
public:
    using clBlockEngine::clBlockEngine;
    using clTarvanelEngine::bSdmInput;
    using clTarvanelEngine::bSpeakers;
    using clTarvanelEngine::DelayLineSDM;
    using clTarvanelEngine::DirectSdmBuffer;
    using clTarvanelEngine::iModulator;
    using clTarvanelEngine::iSdmFilter;
    using clTarvanelEngine::OutputBuffer;
    using clTarvanelEngine::ProcessBlockSDM;
};

// An engine with its 1-bit chain built by Init for Source on a recording
// null back-end of uOutChannels at uOutRate, with 8 pool workers.
struct SdmBlockFixture
{
    SdmBlockFixture(clAudioTransport *pSource, uint32_t uOutRate, uint32_t uOutChannels,
                    const std::function<void(clSdmBlockEngine &)> &fSettings = nullptr)
        : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upElement->ParseString(clString("<engine/>"));
        upEngine = std::make_unique<clSdmBlockEngine>(upElement.get());
        pBackend = new clRecordingBackend();
        pBackend->Initialize(clString(), uOutChannels, 0, 0, nullptr);
        pBackend->SetChannels(uOutChannels);
        pBackend->SetSDM(true);
        pBackend->SetSampleRate(uOutRate);
        upEngine->InitializeWith(pBackend, new clNullEngine());
        upEngine->Transport = pSource;
        upEngine->IntegratorM(true);
        upEngine->uBaseRate = upEngine->GetTransportRate();
        upEngine->lBlocksPerRead = 2;
        if (fSettings)
            fSettings(*upEngine);
        upEngine->Init();
        upEngine->ThreadPoolCreate(8);
    }
    clSdmBlockEngine *operator->() { return upEngine.get(); }

    // Puts vecBytes (the source's bytes) into InputBuffer and runs one block.
    void RunBytes(const std::vector<uint8_t> &vecBytes, uint32_t uChannels, uint64_t uiSampleSize, bool bSDM,
                  uint32_t uBits = 0, bool bFloat = false, uint64_t uiFeatures = 0)
    {
        std::memcpy(upEngine->InputBuffer.GetPtr(), vecBytes.data(), vecBytes.size());
        upEngine->lSamplesRead = int64_t(vecBytes.size() / uiSampleSize);
        upEngine->ProcessBlockSDM(0, uChannels, uBits, bFloat, uiSampleSize, bSDM, uiFeatures);
    }
    // Every block of the source through the loop, as the playback thread
    // hands them on.
    void RunSource(clAudioTransport &Source)
    {
        clSdmBlockEngine &E = *upEngine;
        while (uint64_t uiRead = Source.Read(E.InputBuffer.GetPtr(), uint64_t(E.lBlocksPerRead)))
        {
            E.lSamplesRead = int64_t(uiRead);
            E.ProcessBlockSDM(Source.GetSampleRate(), Source.GetChannels(), Source.GetSampleBits(), Source.IsFloat(),
                              Source.GetSampleSize(), Source.IsSDM(), Source.GetFeatures());
        }
    }

    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clSdmBlockEngine> upEngine;
    clRecordingBackend *pBackend;
};

// Channel uChannel of uChannels of byte-interleaved 1-bit data.
inline std::vector<uint8_t> ByteChannel(const std::vector<uint8_t> &vecBytes, uint32_t uChannel,
                                        uint32_t uChannels)
{
    std::vector<uint8_t> vecOut;
    for (size_t i = uChannel; i < vecBytes.size(); i += uChannels)
        vecOut.push_back(vecBytes[i]);
    return vecOut;
}

// Kaiser-windowed sinc low-pass taps: 6 dB at dCutoff Hz, the transition
// dTransition Hz wide, about 120 dB stop band, at dRate.
inline std::vector<double> KaiserSinc(double dCutoff, double dTransition, double dRate)
{
    const double dBeta = 12.0;
    const size_t sizeTaps = size_t(112.0 / (2.285 * 2.0 * M_PI * dTransition / dRate)) | 1;
    const double dMid = double(sizeTaps - 1) / 2.0;
    const double dFc = dCutoff / dRate;
    std::vector<double> vecTaps(sizeTaps);
    for (size_t k = 0; k < sizeTaps; k++)
    {
        const double dT = double(k) - dMid;
        const double dSinc = dT == 0.0 ? 2.0 * dFc : std::sin(2.0 * M_PI * dFc * dT) / (M_PI * dT);
        const double dR = dT / dMid;
        vecTaps[k] = dSinc * std::cyl_bessel_i(0.0, dBeta * std::sqrt(std::max(0.0, 1.0 - dR * dR))) /
                     std::cyl_bessel_i(0.0, dBeta);
    }
    return vecTaps;
}

// Every uiFactor-th output of the FIR vecTaps over vecIn (full overlaps only).
inline std::vector<double> FirDecimate(const std::vector<double> &vecIn, const std::vector<double> &vecTaps,
                                       size_t sizeFactor)
{
    // Plain pointers: the test code builds unoptimised, where each vector
    // index is a call.
    const double *dpTaps = vecTaps.data();
    const size_t sizeTaps = vecTaps.size();
    std::vector<double> vecOut;
    for (size_t uStart = 0; uStart + sizeTaps <= vecIn.size(); uStart += sizeFactor)
    {
        const double *dpIn = vecIn.data() + uStart;
        double dSum = 0.0;
        for (size_t k = 0; k < sizeTaps; k++)
            dSum += dpTaps[k] * dpIn[k];
        vecOut.push_back(dSum);
    }
    return vecOut;
}

// One channel's 1-bit bytes (earliest bit first; a 1 bit is +2, twice PCM
// full scale, as the converters take it) decimated from uRate to 44100 Hz in
// two windowed-sinc stages: to 352800 Hz, then to 44100 Hz with the pass band
// to 20 kHz and the stop band from 24.1 kHz.
inline std::vector<double> DecimateBits(const std::vector<uint8_t> &vecBytes, uint32_t uRate)
{
    // The first factor is a whole number of bytes at every rate tested.
    const std::vector<double> vecMid =
        sdm_test::ByteFIR(vecBytes, KaiserSinc(100000.0, 200000.0, double(uRate)), uRate / 352800, 2.0);
    return FirDecimate(vecMid, KaiserSinc(22050.0, 4000.0, 352800.0), 8);
}

struct ToneMeasure
{
    double dFrequency;  // Hz of the strongest bin
    double dLevelDb;    // tone level, dB relative to full scale 1
    double dSnrDb;      // tone over the rest of 20 Hz .. 20 kHz
};

// The tone of 8192 samples at 44100 Hz from the middle of vecSamples, under a
// Kaiser window of beta 20, transformed by FFTW.
inline ToneMeasure MeasureTone(const std::vector<double> &vecSamples)
{
    constexpr size_t sizeFFT = 8192;
    constexpr double dRate = 44100.0;
    if (vecSamples.size() < sizeFFT)
        return {0.0, -400.0, 0.0};
    const size_t sizeStart = (vecSamples.size() - sizeFFT) / 2;
    std::vector<double> vecIn(sizeFFT);
    double dWindowPower = 0.0;
    for (size_t i = 0; i < sizeFFT; i++)
    {
        const double dR = 2.0 * double(i) / double(sizeFFT - 1) - 1.0;
        const double dW = std::cyl_bessel_i(0.0, 20.0 * std::sqrt(std::max(0.0, 1.0 - dR * dR)));
        vecIn[i] = vecSamples[sizeStart + i] * dW;
        dWindowPower += dW * dW;
    }
    std::vector<fftw_complex> vecBins(sizeFFT / 2 + 1);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(int(sizeFFT), vecIn.data(), vecBins.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> vecPower(vecBins.size());
    for (size_t i = 0; i < vecBins.size(); i++)
        vecPower[i] = vecBins[i][0] * vecBins[i][0] + vecBins[i][1] * vecBins[i][1];
    const double dBinWidth = dRate / double(sizeFFT);
    const size_t sizeLow = size_t(std::ceil(20.0 / dBinWidth));
    const size_t sizeHigh = size_t(20000.0 / dBinWidth);
    const size_t sizePeak = size_t(std::max_element(vecPower.begin() + long(sizeLow), vecPower.begin() + long(sizeHigh)) -
                                   vecPower.begin());
    double dTone = 0.0, dNoise = 0.0;
    for (size_t i = sizeLow; i <= sizeHigh; i++)
        (i + 12 >= sizePeak && i <= sizePeak + 12 ? dTone : dNoise) += vecPower[i];
    // A sine of amplitude A puts A^2 / 4 x N x the window's power into the
    // bins of its main lobe.
    const double dAmplitude = 2.0 * std::sqrt(dTone / (double(sizeFFT) * dWindowPower));
    return {double(sizePeak) * dBinWidth, 20.0 * std::log10(dAmplitude), 10.0 * std::log10(dTone / dNoise)};
}
