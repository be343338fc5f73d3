// clDither: the last stage of one channel's PCM path. It turns blocks of
// floating-point samples (full scale +-1.0) into N-bit integers with one of
// nine dithers and noise shapers, or plain rounding, keeping its noise and
// feedback state from block to block so the channel is one continuous signal.
// One object per channel, used by one thread at a time; no locks.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/sdm/clDither_kernels.h"
#include "dsp/sdm/clFastPRNG.h"

// Dither type ids of Initialize; any other id quantises as None.
enum class DitherType : int32_t
{
    None = 0,    // plain rounding, held to the rails
    NS1 = 1,     // triangular +-0.5 LSB, first-order error feedback
    NS4 = 2,     // triangular +-1 LSB, five-tap error feedback
    NS9 = 3,     // triangular +-1 LSB, nine integrators
    RPDF = 4,    // rectangular +-1 LSB
    TPDF = 5,    // triangular +-1 LSB
    Shaped = 6,  // triangular +-1 LSB through a sixth-order high-pass
    NS5 = 7,     // triangular +-1 LSB, five integrators
    Gauss1 = 8,  // Gaussian, deviation 1/3 LSB, cut at +-1 LSB
    LNS15 = 9    // triangular +-1 LSB, fourteen integrators
};

class clDither
{
public:
    // Type 0 with scale 0 and rails 0 until Initialize: every conversion
    // writes zeros. The generator is seeded from the clock. Passes on the
    // errors of dspop_new().
    clDither();
    clDither(const clDither &) = delete;
    clDither &operator=(const clDither &) = delete;
    virtual ~clDither();

    // Sets the type (DitherType id), the bit depth iBits (2..32, not
    // checked), the scale and, for type 6, the shaping filter (its history
    // cleared); a non-zero uiSeed reseeds the generator. Clears the NS1/NS4
    // feedback and the history; the integrator states carry over.
    void Initialize(int32_t iType, int32_t iBits, uint32_t uiSeed);

    // Each quantises lCount samples of one channel (a float source is widened
    // to double first). The dithered types clamp the source to [-1, 1]; every
    // type stores its value held to the N-bit rails and NaN as 0 (plus
    // noise). lCount of 0 or less writes nothing; for a dithered type a
    // negative lCount, or one from 2^28 up, throws the noise block's
    // std::runtime_error and writes nothing.
    // Right-justified: the N-bit value itself.
    virtual void Convert(int32_t *ipDst, const double *dpSrc, int32_t lCount);
    virtual void Convert(int32_t *ipDst, const float *fpSrc, int32_t lCount);
    virtual void Convert(int16_t *ipDst, const double *dpSrc, int32_t lCount);
    virtual void Convert(int16_t *ipDst, const float *fpSrc, int32_t lCount);
    // Left-justified: 32-bit shifted left by (32 - N) mod 32, 16-bit shifted
    // left by (16 - N) mod 32 and cut to 16 bits.
    virtual void ConvertMSB(int32_t *ipDst, const double *dpSrc, int32_t lCount);
    virtual void ConvertMSB(int32_t *ipDst, const float *fpSrc, int32_t lCount);
    virtual void ConvertMSB(int16_t *ipDst, const double *dpSrc, int32_t lCount);
    virtual void ConvertMSB(int16_t *ipDst, const float *fpSrc, int32_t lCount);
    // Packed 24-bit: the value shifted left by (32 - N) mod 32, then its bits
    // 8-15, 16-23 and 24-31, three bytes a sample.
    virtual void Convert(uint8_t *ucpDst, const double *dpSrc, int32_t lCount);
    virtual void Convert(uint8_t *ucpDst, const float *fpSrc, int32_t lCount);

private:
    // Fills the block's noise values for types 1..9; any other type throws
    // clXDither "clDither::GenNoise(): BUG!".
    void GenNoise(int32_t lCount);
    // Triangular values (r1 + r2) / 2 of pairs of uniform draws.
    void FillTriangular(double *dpDst, int32_t lCount, bool bHalfWidth);
    template <class TSrc>
    void Quantize(void *vpDst, clDitherStore eStore, int32_t lShift, const TSrc *tpSrc,
                  int32_t lCount);

    int32_t lBits = 0;
    int32_t lType = 0;
    int64_t lMax = 0;
    int64_t lMin = 0;
    double dScale = 0.0;
    double dFeedback = 0.0;
    double *dpNoise = nullptr;
    // NS4: the last five errors in entries 11..15 (newest last); NS9 and NS5:
    // the local feedbacks r1, r2 in entries 1 and 2.
    double dHistory[16];
    // Entry 0: the last error of the integrator chains; 1..: their outputs.
    double dState[16];
    double dCoefNS9[9] = {};
    double dCoefLNS15[14] = {};
    clDSPAlloc NoiseBuffer;
    clFastPRNG Random;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clDSPOp> DSPShaper;
    bool bHalfEven = false;  // how DSP's Round breaks ties
};
