// The steps every owner of an impulse-response filter shares: reading a mono
// WAVE file into a zero-padded buffer, resampling it, the high-frequency
// extension of an upsampled response, folding several responses into one and
// the peak gain. Buffers are 64-byte aligned blocks of doubles; Op does the
// element-wise work, the transforms and the design run on private DSP objects.
// The texts of this file are thrown as clXImpulse.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clException.h"
#include "core/clString.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphase.h"
#include "formats/clWaveIO.h"
#include "net/stream/clStreamReader.h"

class clXImpulse : public clException
{
public:
    using clException::clException;
};

// Largest sample count read from a file, and largest resampled length.
constexpr uint64_t IMPULSE_MAX_SAMPLES = uint64_t(1) << 24;
constexpr int64_t IMPULSE_MAX_RESAMPLED = int64_t(1) << 26;

// Opens Wave on the stream that CreateStreamReader makes of strName (or on
// upReader); returns the file's sample count and its rate in uRate. Throws
// "channels > 1" for a file of several channels; the reader's errors pass
// through.
uint64_t OpenImpulse(clWaveIO &Wave, const clString &strName, uint32_t &uRate);
uint64_t OpenImpulse(clWaveIO &Wave, std::unique_ptr<clStreamReader> upReader, uint32_t &uRate);
// Reads min(uiLength, uiCount) samples as doubles into Buffer, sized to
// uiLength zeroed samples, and closes Wave. Throws "impulse response too
// long", before allocating, for a count or length above IMPULSE_MAX_SAMPLES,
// "clWaveIO::Read()" when fewer samples come.
void ReadImpulse(clWaveIO &Wave, uint64_t uiCount, uint64_t uiLength, clDSPAlloc &Buffer);
// 20 log10 of the sum of the samples, in single precision.
float ImpulseDcGain(clDSPOp &Op, const double *dpResponse, int32_t lLength);
// Resamples the lLength samples of Buffer by dRatio through Resampler (its
// design loaded; restarted first), scaled by 1/dRatio so that their sum
// stays; lLength becomes the new length. Throws "impulse response too long"
// when ceil((lLength + history) x dRatio) exceeds IMPULSE_MAX_RESAMPLED.
void ResampleImpulse(clDSPOp &Op, clPolyphase &Resampler, clDSPAlloc &Buffer, int32_t &lLength, double dRatio);
// Adds a flat extension above the old Nyquist frequency to a response
// upsampled by dRatio; returns the new length, or lLength (Buffer unchanged)
// after logging '?' a shift warning when the extension would wrap.
int32_t ExpandHF(clDSPOp &Op, clDSPAlloc &Buffer, int32_t lLength, double dRatio);
// Folds the lLength samples of dpResponse into the accumulated response:
// a copy while lAccumulated < 1, else the linear convolution, cut after its
// last sample above 2^-52 (lAccumulated 0 when there is none).
void CombineImpulses(clDSPOp &Op, clDSPAlloc &Accumulated, int32_t &lAccumulated, const double *dpResponse,
                     int32_t lLength);
// Feeds the filter its overlap of zeros (clFilter::GetOverlapLength), so that
// its output starts at once; allocates nothing.
void PrimeImpulseFilter(clFilter &Filter);
// The largest magnitude of the response's real spectrum (its length padded
// to a power of two), in dB.
double GetPeakGain(const double *dpResponse, int32_t lLength);
// Feeds the filter its overlap of zeros, so that its output starts at once.
void PrimeFilter(clFilter &Filter);
