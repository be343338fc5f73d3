// Reads arbitrary text as the "matrix" element that the matrix convolution
// plug-in takes its settings from ("engine", "expand_hf") and builds the
// plug-in over one short impulse response of 44100 Hz, at that rate and at
// 48000 Hz (resampled up, so the HF expansion runs when asked), then filters
// a block through it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clException.h"
#include "engine/matrix/clMatrixPluginConvolution.h"
#include "formats/clWaveIO.h"
#include "system/clXmlElement.h"
#include "track/clTrackInfo.h"

namespace
{

char cFolder[] = "/tmp/fuzz_matrix_convolution.XXXXXX";

std::string filePath()
{
    return std::string(cFolder) + "/h.wav";
}

void removeFolder()
{
    std::remove(filePath().c_str());
    std::remove(cFolder);
}

// A decaying 16-bit response of 64 samples in a folder of its own, written
// once and removed at the end of the run.
const clString &impulseFile()
{
    static const clString strPath = [] {
        if (mkdtemp(cFolder) == nullptr)
            std::abort();
        std::atexit(removeFolder);
        const std::string strFile = filePath();
        std::vector<int32_t> vecSamples(64);
        int32_t lValue = 0x40000000;
        for (int32_t &lSample : vecSamples)
        {
            lSample = lValue;
            lValue = -lValue / 2;
        }
        clWaveIO Wave;
        Wave.Create(strFile.c_str(), 44100, 16, 1, false, clTrackInfo());
        Wave.Write(vecSamples.data(), vecSamples.size());
        Wave.Close();
        return clString(strFile.c_str());
    }();
    return strPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (16u << 10))
        return 0;
    clXmlElement Settings;
    try
    {
        Settings.ParseString(clString(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0));
    }
    catch (const clException &)
    {
        return 0;
    }
    const std::vector<clString> vecImpulses = {impulseFile()};
    for (const uint32_t uRate : {44100u, 48000u})
    {
        try
        {
            clMatrixPluginConvolution Plugin(uRate, clString("convolution"), Settings, vecImpulses);
            if (!Plugin.IsInitialized() || Plugin.GetFilterLength() < 64)
                std::abort();
            std::vector<double> vecBlock(256, 0.0);
            vecBlock[0] = 1.0;
            Plugin.Process(vecBlock.data(), uint32_t(vecBlock.size()));
        }
        catch (const clXMatrixPlugin &)
        {
        }
    }
    return 0;
}
