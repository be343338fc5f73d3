// The convolution plug-in of a matrix pipeline: the pipeline's mono WAVE
// impulse responses, each brought to the plug-in's rate, folded into one FFT
// convolution filter that filters each block in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/matrix/clMatrixPlugin.h"

class clDSPOp;
class clFilter;
class clXmlElement;

class clMatrixPluginConvolution : public clMatrixPlugin
{
public:
    // At rate 0 the plug-in stays unconfigured and builds nothing. Otherwise
    // reads `engine` (0 overlap-save, else overlap-add) and `expand_hf` of
    // Settings and loads vecImpulses. What fails throws clXMatrixPlugin
    // "clMatrixPluginConvolution::clMatrixPluginConvolution("spec"): <error>".
    clMatrixPluginConvolution(uint32_t uSampleRate, const clString &strSpec, const clXmlElement &Settings,
                              const std::vector<clString> &vecImpulses);
    ~clMatrixPluginConvolution() override;

    // Filters the block in place; zeros until the filter delivers.
    void Process(double *dpBuffer, uint32_t uCount) override;
    // Restarts the filter and primes it again.
    void Reset() override;
    int GetOffloadCount() override;
    // The combined response's length in samples; 0 until loaded.
    virtual int GetFilterLength() const { return iFilterLength; }

    // Reads, resamples to uSampleRate, extends and combines the files into a
    // new primed filter; false when nothing is left to filter. The loaders'
    // clException texts pass through, among them "channels > 1",
    // "clWaveIO::Read()" and "unsupported rate combination".
    bool LoadImpulses(uint32_t uSampleRate, const std::vector<clString> &vecImpulses);

private:
    void Release();

    std::atomic<int> iOffloadCount{0};
    clFilter *pFilter = nullptr;
    clDSPOp *pDSP = nullptr;
    bool bExpandHF = false;
    int iFilterLength = 0;
    int iConvolutionType = 2;
};
