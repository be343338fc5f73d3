// The engine's name tables: each maps the identifiers of one kind (output
// modes, PCM filters, 1-bit oversampling filters, dithers, modulators,
// DSD-to-PCM conversions and filters, 1-bit integrators and conversions) to
// the names the user sees. Rows are in display order, which is not value
// order, and each table ends with a row whose name is null.
#pragma once

#include <cstdint>

// Identifier kinds; values no row names are still valid for the DSP classes.
// Dithers and modulators are the DSP classes' DitherType and ModulatorType,
// held here as int32_t.
using EngineMode = int32_t;
using PcmFilterId = int32_t;
using SdmFilterId = int32_t;
using PdmConversionId = int32_t;
using PdmFilterId = int32_t;
using SdmIntegratorId = int32_t;
using SdmConversionId = int32_t;

struct EngineNameEntry
{
    const char *cpName;
    int32_t iValue;
};

extern const EngineNameEntry EngineModeNames[];
extern const EngineNameEntry PcmFilterNames[];
extern const EngineNameEntry SdmFilterNames[];
extern const EngineNameEntry DitherNames[];
extern const EngineNameEntry ModulatorNames[];
extern const EngineNameEntry PdmConversionNames[];
extern const EngineNameEntry PdmFilterNames[];
extern const EngineNameEntry SdmIntegratorNames[];
extern const EngineNameEntry SdmConversionNames[];

// The shown text of a value no row names.
inline constexpr const char *cpNoEngineName = "N/A";

// Index of the first row whose value is iId; -1 when the table has none.
int64_t FindTableEntry(const EngineNameEntry *pTable, int32_t iId);
// The name of iId in pTable, or "N/A".
const char *GetTableName(const EngineNameEntry *pTable, int32_t iId);
