// The RIAA de-emphasis plug-in of a matrix pipeline (spec riaa or
// riaa:subsonic=1): first-order sections at the corners of the 3180, 318 and
// 75 us time constants, a 50 kHz section at rates up to 100 kHz, and with
// "subsonic" a 20 Hz high-pass and 3 dB of output gain. 0 dB at DC without
// the high-pass.
#pragma once

#include "engine/matrix/clMatrixPlugin.h"

class clDSPOp;

class clMatrixPluginRIAA : public clMatrixPlugin
{
public:
    // At rate 0 the plug-in stays unconfigured. A "subsonic" that is not an
    // integer throws the parser's clXString.
    clMatrixPluginRIAA(uint32_t uSampleRate, const clString &strSpec);
    ~clMatrixPluginRIAA() override;

    void Process(double *dpBuffer, uint32_t uCount) override;
    void Reset() override;

protected:
    double dOutputGain = 1.0;
    // Holds the cascade; null while unconfigured.
    clDSPOp *pDSP = nullptr;
};
