// Reads arbitrary bytes as an impulse-response file from a stream: the
// measure, the read into a padded buffer, resampling (44.1 and 96 kHz files
// to 48 kHz) with the HF extension, combining, the peak gain and a filter.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "engine/ImpulseResponse.h"
#include "tests/formats/MemoryStreamReader.h"

namespace
{
// One set of resamplers and one DSP object are built on the first call and kept for later inputs.
// Within a call the samples stay in one buffer, with their count carried beside it: trailing zeros
// are trimmed, the rate is converted if it is one of the two handled, and the result is combined
// into an accumulator that feeds the peak gain and the filter. A refused file leaves through a
// catch clause and ends the input normally.
struct Resamplers
{
    Resamplers()
    {
        // Each source must be initialised before the clPolyphase that is initialised from it.
        Up.Initialize(44100, 48000, 7.0);
        FromUp.Initialize(Up);
        Down.Initialize(96000, 48000, 3, 1048576);
        FromDown.Initialize(Down);
    }
    clPolyphaseHalfband Up;
    clPolyphaseExt Down;
    clPolyphase FromUp;
    clPolyphase FromDown;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    static clDSPOp *Op = dspop_new();
    static Resamplers *pResamplers = new Resamplers;
    try
    {
        clWaveIO Wave;
        uint32_t uRate = 0;
        const uint64_t uiCount = OpenImpulse(Wave, std::make_unique<MemoryStreamReader>(pData, sizeData, true), uRate);
        clDSPAlloc Buffer;
        ReadImpulse(Wave, uiCount, uiCount, Buffer);
        const int32_t lLast = Op->FindLastNonZero(static_cast<const double *>(Buffer.GetPtr()), int32_t(uiCount));
        // The index becomes a count: a last non-zero sample at 99 gives 100. An index of 0 or
        // below keeps the full count, so the length is not cut to a single sample.
        const int32_t lLength = lLast > 0 ? lLast + 1 : int32_t(uiCount);
        int32_t lSamples = lLength;
        ImpulseDcGain(*Op, static_cast<const double *>(Buffer.GetPtr()), lSamples);
        if (uRate == 44100 || uRate == 96000)
        {
            const double dRatio = 48000.0 / uRate;
            ResampleImpulse(*Op, uRate == 44100 ? pResamplers->FromUp : pResamplers->FromDown, Buffer, lSamples,
                            dRatio);
            // Only 44100 Hz passes, with a ratio of about 1.088; 96000 Hz gives 0.5 and has no
            // missing top band to fill.
            if (dRatio > 1.0)
                lSamples = ExpandHF(*Op, Buffer, lSamples, dRatio);
        }
        clDSPAlloc Accumulated;
        int32_t lAccumulated = 0;
        // The first pass meets an empty accumulator, the second one that already holds a response.
        for (int i = 0; i < 2; i++)
            CombineImpulses(*Op, Accumulated, lAccumulated, static_cast<const double *>(Buffer.GetPtr()), lSamples);
        if (lAccumulated > 0)
        {
            GetPeakGain(static_cast<const double *>(Accumulated.GetPtr()), lAccumulated);
            clFilter Filter;
            Filter.Initialize(static_cast<const double *>(Accumulated.GetPtr()), lAccumulated, OverlapAdd);
        }
    }
    catch (const clException &)
    {
    }
    catch (const std::range_error &)
    {
        // ConvertBits refuses valid-bit counts outside its range.
    }
    return 0;
}
