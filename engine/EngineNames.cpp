/*
 * Holds the tables that pair the engine's option names with numeric ids, and the two lookups over
 * them. Each table ends with a row whose name is null, which is what stops a search, so a new row
 * must go in front of it. Row order and id order are separate: ids may jump about, and a lookup
 * returns the row, not the id.
 */
#include "engine/EngineNames.h"

// Here -1 is a real id, found at row 0, so a result of -1 from FindTableEntry is not to be
// confused with it.
const EngineNameEntry EngineModeNames[] = {{"[source]", -1}, {"PCM", 0}, {"SDM (DSD)", 1}, {nullptr, 0}};

// The ids run from 0 to 45, each used once, though not in row order: id 26 is at row 10. A new
// entry needs an unused id, as the first match would hide a later one.
const EngineNameEntry PcmFilterNames[] = {
    {"none", 0},
    {"IIR", 1},
    {"FIR", 2},
    {"asymFIR", 3},
    {"minphaseFIR", 4},
    {"FFT", 5},
    {"poly-sinc-lp", 6},
    {"poly-sinc-mp", 7},
    {"poly-sinc-short-lp", 8},
    {"poly-sinc-short-mp", 9},
    {"poly-sinc-long-lp", 26},
    {"poly-sinc-long-ip", 27},
    {"poly-sinc-long-mp", 28},
    {"poly-sinc-hb", 14},
    {"poly-sinc-ext", 15},
    {"poly-sinc-ext2", 24},
    {"poly-sinc-ext3", 32},
    {"poly-sinc-mqa/mp3-lp", 18},
    {"poly-sinc-mqa/mp3-mp", 19},
    {"poly-sinc-xtr-lp", 21},
    {"poly-sinc-xtr-mp", 22},
    {"poly-sinc-xtr-short-lp", 33},
    {"poly-sinc-xtr-short-mp", 34},
    {"poly-sinc-gauss-short", 35},
    {"poly-sinc-gauss", 36},
    {"poly-sinc-gauss-long", 37},
    {"poly-sinc-gauss-xl", 38},
    {"poly-sinc-gauss-xla", 39},
    {"poly-sinc-gauss-hires-lp", 40},
    {"poly-sinc-gauss-hires-ip", 41},
    {"poly-sinc-gauss-hires-mp", 42},
    {"ASRC", 10},
    {"polynomial-1", 11},
    {"polynomial-2", 12},
    {"minringFIR-lp", 13},
    {"minringFIR-mp", 20},
    {"closed-form", 16},
    {"closed-form-fast", 17},
    {"closed-form-M", 23},
    {"sinc-S", 29},
    {"sinc-M", 25},
    {"sinc-Mx", 31},
    {"sinc-L", 30},
    {"sinc-Ls", 43},
    {"sinc-Lm", 44},
    {"sinc-Ll", 45},
    {nullptr, 0}};

// Numbered separately from the PCM filters, even where names agree: poly-sinc-lp is 0 here and 6
// there, while 6 here is poly-sinc-lp-2s. An id is therefore only meaningful with its own table.
// The ids fill 0 to 48 without a gap.
const EngineNameEntry SdmFilterNames[] = {
    {"poly-sinc-lp", 0},
    {"poly-sinc-mp", 1},
    {"poly-sinc-short-lp", 2},
    {"poly-sinc-short-mp", 3},
    {"poly-sinc-long-lp", 24},
    {"poly-sinc-long-ip", 25},
    {"poly-sinc-long-mp", 26},
    {"poly-sinc-hb", 5},
    {"poly-sinc-ext", 11},
    {"poly-sinc-ext2", 22},
    {"poly-sinc-ext3", 32},
    {"poly-sinc-mqa/mp3-lp", 14},
    {"poly-sinc-mqa/mp3-mp", 15},
    {"poly-sinc-xtr-lp", 17},
    {"poly-sinc-xtr-mp", 18},
    {"poly-sinc-xtr-short-lp", 34},
    {"poly-sinc-xtr-short-mp", 35},
    {"poly-sinc-lp-2s", 6},
    {"poly-sinc-mp-2s", 7},
    {"poly-sinc-short-lp-2s", 8},
    {"poly-sinc-short-mp-2s", 9},
    {"poly-sinc-long-lp-2s", 27},
    {"poly-sinc-long-ip-2s", 28},
    {"poly-sinc-long-mp-2s", 29},
    {"poly-sinc-hb-2s", 10},
    {"poly-sinc-xtr-lp-2s", 19},
    {"poly-sinc-xtr-mp-2s", 20},
    {"poly-sinc-xtr-short-lp-2s", 36},
    {"poly-sinc-xtr-short-mp-2s", 37},
    {"poly-sinc-gauss-short", 38},
    {"poly-sinc-gauss", 39},
    {"poly-sinc-gauss-long", 40},
    {"poly-sinc-gauss-xl", 41},
    {"poly-sinc-gauss-xla", 42},
    {"poly-sinc-gauss-hires-lp", 43},
    {"poly-sinc-gauss-hires-ip", 44},
    {"poly-sinc-gauss-hires-mp", 45},
    {"minringFIR-lp", 4},
    {"minringFIR-mp", 16},
    {"closed-form", 12},
    {"closed-form-fast", 13},
    {"closed-form-16M", 21},
    {"sinc-S", 30},
    {"sinc-M", 23},
    {"sinc-Mx", 33},
    {"sinc-L", 31},
    {"sinc-Ls", 46},
    {"sinc-Lm", 47},
    {"sinc-Ll", 48},
    {nullptr, 0}};

// Id 7 is at row 3 and id 9 at row 5, so neither can serve as an index into the table.
const EngineNameEntry DitherNames[] = {{"none", 0}, {"NS1", 1},  {"NS4", 2},  {"NS5", 7},    {"NS9", 3},    {"LNS15", 9},
                                       {"RPDF", 4}, {"TPDF", 5}, {"Gauss1", 8}, {"shaped", 6}, {nullptr, 0}};

// Id 8 has no row, so looking it up gives -1 and GetTableName returns cpNoEngineName.
const EngineNameEntry ModulatorNames[] = {{"DSD5", 0},
                                          {"DSD5v2", 1},
                                          {"DSD5EC", 9},
                                          {"ASDM5", 5},
                                          {"ASDM5EC", 10},
                                          {"ASDM5ECv2", 13},
                                          {"DSD7", 2},
                                          {"ASDM7", 6},
                                          {"ASDM7EC", 11},
                                          {"ASDM7ECv2", 14},
                                          {"DSD5v2 256+fs", 3},
                                          {"DSD7 256+fs", 4},
                                          {"AMSDM7 512+fs", 7},
                                          {"AMSDM7EC 512+fs", 12},
                                          {nullptr, 0}};

// Ids 0 to 12 are all taken, and "none" stands apart at 254; in the PCM filter and dither tables
// "none" is 0.
const EngineNameEntry PdmConversionNames[] = {{"traditional", 0},
                                              {"single-steep", 1},
                                              {"single-short", 2},
                                              {"sinc-S", 10},
                                              {"sinc-M", 9},
                                              {"poly-lin", 3},
                                              {"poly-mp", 4},
                                              {"poly-short-lin", 5},
                                              {"poly-short-mp", 6},
                                              {"poly-xtr", 7},
                                              {"poly-xtr-short", 11},
                                              {"poly-ext2", 8},
                                              {"poly-gauss-long", 12},
                                              {"none", 254},
                                              {nullptr, 0}};

// Ids 6 and 9 have no row here.
const EngineNameEntry PdmFilterNames[] = {{"standard", 0}, {"low", 1},      {"high-order", 10}, {"sac", 7},
                                          {"wec", 8},      {"wec2", 11},    {"slow-lin", 2},    {"slow-mp", 3},
                                          {"medium", 12},  {"fast-lin", 4}, {"fast-mp", 5},     {"brickwall", 13},
                                          {nullptr, 0}};

// Names that belong together need not have neighbouring ids: IIR is 0, IIR2 is 3 and IIR3 is 4.
const EngineNameEntry SdmIntegratorNames[] = {{"IIR", 0},  {"IIR2", 3},   {"IIR3", 4},   {"FIR", 1}, {"FIR2", 5},
                                              {"FIR-bl", 6}, {"FIR-bw", 7}, {"CIC", 2}, {nullptr, 0}};

// The one table besides none of the filter lists where each id equals its row.
const EngineNameEntry SdmConversionNames[] = {{"wide", 0}, {"narrow", 1}, {"XFi", 2}, {nullptr, 0}};

int64_t FindTableEntry(const EngineNameEntry *pTable, int32_t iId)
{
    // The name is tested before the id, so the closing row's value 0 never matches. In a table
    // without id 0 the search for 0 still ends at -1. pTable must not be null and must have that
    // closing row.
    for (int64_t lRow = 0; pTable[lRow].cpName != nullptr; lRow++)
    {
        if (pTable[lRow].iValue == iId)
            return lRow;
    }
    return -1;
}

const char *GetTableName(const EngineNameEntry *pTable, int32_t iId)
{
    const int64_t lRow = FindTableEntry(pTable, iId);
    // A missing id gives the fallback text instead of an index of -1 into the table. For example,
    // id 2 in SdmConversionNames gives "XFi" and id 3 the fallback.
    return lRow < 0 ? cpNoEngineName : pTable[lRow].cpName;
}
