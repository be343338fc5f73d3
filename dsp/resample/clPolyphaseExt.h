// clPolyphaseExt: seventeen numbered windowed-sinc design types (0-16), each
// fixing taps per phase, cut-off, window (mostly chosen by direction) and
// phase, with a process-wide cache of shared designs under "polyphase-ext"
// keys, reached by rates or by ratio.
#pragma once

#include <cstdint>

#include "dsp/resample/clPolyphaseVariant.h"
#include "system/clXmlElement.h"

class clPolyphaseExt : public clPolyphaseVariant
{
public:
    // Design type uiType by ratio (lRatioP < 0 decimates by -lRatioP) or by
    // rates. lLength is used by type 2 only (below 1: 4096 * L). Throws
    // std::range_error "clPolyphaseExt::Initialize(): lRatioP == 0",
    // "...: lRatioP < 0" or "...: decimation" (type 0 only interpolates),
    // the range errors of clDSPOp::SmallestCommonMultiple, std::runtime_error
    // "clPolyphaseExt::Initialize(): unknown filter" for a type above 16, and
    // the length errors of clPolyphaseVariant::SetShape (a type-2 length too
    // short for one tap included). A refused call changes nothing.
    virtual void Initialize(int32_t lRatioP, uint32_t uiType, int32_t lLength);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength);

    // Whether type uiType serves the rate pair; never throws.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiType);

    // The process-wide design of Initialize with these arguments, built once
    // under the DSP library mutex; a design by rates and one by ratio are
    // separate objects, and lLength enters the key of every type. The caller
    // neither deletes nor re-initialises it. What Initialize throws passes
    // through, nothing is cached.
    static clPolyphaseDesign *GetShared(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength);
    static clPolyphaseDesign *GetSharedByRatio(int32_t lRatioP, uint32_t uiType, int32_t lLength);
    // The cache keys of GetShared and GetSharedByRatio.
    static clXmlElement SharedKey(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength);
    static clXmlElement SharedKeyByRatio(int32_t lRatioP, uint32_t uiType, int32_t lLength);

private:
    void Design(const clShape &Shape, uint32_t uiType, int32_t lLength, bool bByRatio);
};
