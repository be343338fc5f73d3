// The biquad plug-in of a matrix pipeline: one section designed from a spec
// iir:type=...;f=...;bw|s|q=...;g=... (or raw b0..a2 for "biquad"), or a
// cascade of ready-made sections (the filters of an equaliser file).
//
// type: "lp", "hp", "bp", "ap", "notch", "peak", "lshelf", "hshelf",
// "biquad". f in Hz; without "type", without "f", at rate 0 or with f at or
// above half the rate the plug-in stays unconfigured. Width: "q" wins over
// "s", "s" over "bw"; "q" selects the Q form of bp, notch, peak and the
// shelves. g in dB.
#pragma once

#include <vector>

#include "engine/matrix/clMatrixPlugin.h"

class clDSPOp;
class clTarvanelEngine;

class clMatrixPluginIIR : public clMatrixPlugin
{
public:
    // Designs the section strSpec describes. Throws clXMatrixPlugin
    // "clMatrixPluginIIR::clMatrixPluginIIR(): unknown filter type",
    // "...: missing bw/q/s parameter", "...: missing biquad parameter: <key>",
    // or the prefix and the design's own error; a number that does not parse
    // throws the number parser's clXString.
    clMatrixPluginIIR(uint32_t uSampleRate, const clString &strSpec);
    // A cascade of iSectionCount sections of iSectionLength values each.
    // Throws clXMatrixPlugin "clMatrixPluginIIR::clMatrixPluginIIR(): invalid
    // initialization data: <values> / <length x count>" when the sizes differ.
    clMatrixPluginIIR(const std::vector<double> &vecCoeffs, int iSectionLength, int iSectionCount);
    ~clMatrixPluginIIR() override;

    void Process(double *dpBuffer, uint32_t uCount) override;
    void Reset() override;
    // The designed section b0, b1, b2, a0, a1, a2: six values, length 6,
    // one section.
    virtual void GetCoefficients(std::vector<double> &vecCoeffs, int &iSectionLength, int &iSectionCount);

    // Reads a parametric-equaliser file ("Preamp" and "Filter" lines, as
    // equaliser tools export them; a leading UTF-8 byte-order mark is
    // skipped) for pipeline uPipeline of Engine: each preamplifier line scales
    // the pipeline's gain; the filter lines, designed at the engine's base
    // rate, become one combined plug-in appended to the pipeline's list, and
    // a line switched on that gives no filter is logged '#'. False when the
    // file cannot be opened. Throws
    // clXMatrixPlugin "clMatrixPluginIIR::LoadFilters(): <error>"; gains
    // already applied stay.
    static bool LoadFilters(clTarvanelEngine &Engine, uint32_t uPipeline, const clString &strPath);

private:
    void Design(uint32_t uSampleRate);

    int iFilterType = 0;
    double dFrequency = 0.0;
    double dWidth = 0.0;
    double dGain = 1.0;
    double dpCoeffs[6] = {};
    clDSPOp *pDSP = nullptr;
};
