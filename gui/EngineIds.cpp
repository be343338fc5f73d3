/*
 * Replaces identifiers that an engine name table does not list with a fixed fallback, through one
 * shared lookup.
 */
#include "gui/EngineIds.h"

namespace
{

int32_t listedOr(const EngineNameEntry *pTable, int32_t iValue, int32_t iFallback)
{
    // Index 0 is a valid row; a negative result means unlisted.
    return FindTableEntry(pTable, iValue) >= 0 ? iValue : iFallback;
}

}  // namespace

PcmFilterId toPcmFilterId(int32_t iValue)
{
    return listedOr(PcmFilterNames, iValue, 6);
}

SdmFilterId toSdmFilterId(int32_t iValue)
{
    return listedOr(SdmFilterNames, iValue, 6);
}

int32_t toDitherType(int32_t iValue)
{
    return listedOr(DitherNames, iValue, 5);
}

int32_t toModulatorType(int32_t iValue)
{
    return listedOr(ModulatorNames, iValue, 10);
}
