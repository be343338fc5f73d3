// clPolyphaseXtr: long windowed-sinc design (577 taps per phase, 255 in the
// short form), Kaiser window alpha 8.75, optionally minimum phase, with a
// process-wide cache of shared designs under "polyphase-xtr" keys.
#pragma once

#include <cstdint>

#include "dsp/resample/clPolyphaseVariant.h"
#include "system/clXmlElement.h"

class clPolyphaseXtr : public clPolyphaseVariant
{
public:
    // These take the base's two slots; the flags stand in the order
    // (minimum phase, short). Decimating, T = ceil(T * in / out), made odd by
    // rates only. By ratio, throws std::range_error
    // "clPolyphaseXtr::Initialize(): lRatioP == 0"; by rates, the range
    // errors of clDSPOp::SmallestCommonMultiple; either, the length errors of
    // clPolyphaseVariant::SetShape. A refused call changes nothing.
    void Initialize(int32_t lRatioP, bool bMinPhase, bool bShort) override;
    void Initialize(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort) override;

    // The process-wide design of Initialize by rates with these arguments,
    // built once under the DSP library mutex; the caller neither deletes nor
    // re-initialises it. What Initialize throws passes through, nothing is
    // cached.
    static clPolyphaseDesign *GetShared(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort);
    // The cache key of GetShared.
    static clXmlElement SharedKey(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort);

private:
    void Design(const clShape &Shape, bool bMinPhase, bool bShort, bool bOdd);
};
