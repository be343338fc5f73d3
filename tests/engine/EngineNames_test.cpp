/*
 * Checks the tables that map setting values to display names, and the engine getters that choose a
 * name from them. The first test walks each table for its size, its set of values and its lookups.
 * The others set fields on a test engine and read back the mode, filter and shaper names, which
 * depend on the output mode and on whether the track is 1-bit.
 */
#include "EngineTestSupport.h"

#include "engine/EngineNames.h"

#include <set>

namespace
{
// A null name ends a table, so the count leaves that last entry out.
size_t TableRows(const EngineNameEntry *pTable)
{
    size_t sizeRows = 0;
    while (pTable[sizeRows].cpName != nullptr)
        sizeRows++;
    return sizeRows;
}

// Output mode and 1-bit output as a test sets them; the engine's own
// operations arrive later.
class clNamedEngine : public clTestEngine
{
public:
    uint32_t uMode = 0;
    uint32_t GetMode() override { return uMode; }
    // Only the lowest bit counts, so the unknown mode 2 used below still reads as multi-bit
    // output.
    bool GetSDM() override { return (uMode & 1) != 0; }
};
}  // namespace

TEST(EngineNameTables, RowsValuesAndLookup)
{
    struct Case
    {
        const char *cpTable;
        const EngineNameEntry *pTable;
        size_t sizeRows;
        int32_t iFirst;  // values iFirst .. iLast, less those listed in setAbsent
        int32_t iLast;
        std::set<int32_t> setAbsent;
    };
    // The row counts and ranges must agree: modulators run from 0 to 14 without 8, which makes 14
    // rows. The DSD-to-PCM conversions have 13 values from 0 to 12 and one more row, 254, outside
    // the range.
    const Case Cases[] = {{"modes", EngineModeNames, 3, -1, 1, {}},
                          {"PCM filters", PcmFilterNames, 46, 0, 45, {}},
                          {"SDM filters", SdmFilterNames, 49, 0, 48, {}},
                          {"dithers", DitherNames, 10, 0, 9, {}},
                          {"modulators", ModulatorNames, 14, 0, 14, {8}},
                          {"DSD-to-PCM conversions", PdmConversionNames, 14, 0, 12, {}},
                          {"DSD-to-PCM filters", PdmFilterNames, 12, 0, 13, {6, 9}},
                          {"integrators", SdmIntegratorNames, 8, 0, 7, {}},
                          {"conversions", SdmConversionNames, 3, 0, 2, {}}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTable);
        // Fatal on a mismatch, because the loop below uses the expected count to index the table.
        ASSERT_EQ(TableRows(C.pTable), C.sizeRows);
        std::set<int32_t> setValues;
        for (size_t i = 0; i < C.sizeRows; i++)
        {
            // insert reports false for a value already seen; a second row with the same value
            // could not be found by its own index.
            EXPECT_TRUE(setValues.insert(C.pTable[i].iValue).second) << C.pTable[i].iValue;
            EXPECT_EQ(FindTableEntry(C.pTable, C.pTable[i].iValue), static_cast<int64_t>(i));
        }
        for (int32_t iId = C.iFirst; iId <= C.iLast; iId++)
            EXPECT_EQ(setValues.count(iId), C.setAbsent.count(iId) ? 0u : 1u) << iId;
        EXPECT_EQ(FindTableEntry(C.pTable, C.iLast + 100), -1);
    }
    EXPECT_EQ(FindTableEntry(PcmFilterNames, 37), 25);
    EXPECT_STREQ(PcmFilterNames[25].cpName, "poly-sinc-gauss-long");
    EXPECT_EQ(FindTableEntry(SdmFilterNames, 40), 31);
    EXPECT_STREQ(SdmFilterNames[31].cpName, "poly-sinc-gauss-long");
    EXPECT_EQ(FindTableEntry(ModulatorNames, 8), -1);
    EXPECT_STREQ(GetTableName(PdmConversionNames, 254), "none");
    EXPECT_STREQ(GetTableName(PdmConversionNames, 13), "N/A");
    // The end marker carries the value 0, and a lookup of 0 must still fail: the null name ends
    // the search before the value is compared.
    const EngineNameEntry Empty[] = {{nullptr, 0}};
    EXPECT_EQ(FindTableEntry(Empty, 0), -1);
    // Display order is not value order.
    EXPECT_STREQ(PcmFilterNames[31].cpName, "ASRC");
    EXPECT_STREQ(DitherNames[3].cpName, "NS5");
    EXPECT_STREQ(ModulatorNames[13].cpName, "AMSDM7EC 512+fs");
    EXPECT_STREQ(PdmFilterNames[11].cpName, "brickwall");
}

TEST(EngineNameGetters, PcmOutputNamesFilterAndDither)
{
    clNamedEngine E;
    EXPECT_STREQ(E.GetModeName(), "PCM");
    EXPECT_STREQ(E.GetFilterName(), "poly-sinc-gauss-long");
    EXPECT_STREQ(E.GetShaperName(), "TPDF");
    // One past the last filter value, 45.
    E.iPcmFilter = 46;
    EXPECT_STREQ(E.GetFilterName(), "N/A");
    E.uMode = 2;
    EXPECT_STREQ(E.GetModeName(), "N/A");
    // The automatic setting takes precedence over the mode, even over one that has no name.
    E.bAutoSDM = true;
    EXPECT_STREQ(E.GetModeName(), "[source]");
    E.uMode = 1;
    EXPECT_STREQ(E.GetModeName(), "[source]");
    E.bAutoSDM = false;
    EXPECT_STREQ(E.GetModeName(), "SDM (DSD)");
}

TEST(EngineNameGetters, OneBitOutputNamesBySource)
{
    clNamedEngine E;
    E.uMode = 1;
    // Without a transport, and from a multi-bit track: oversampling filter
    // and modulator.
    EXPECT_STREQ(E.GetFilterName(), "poly-sinc-gauss-long");
    EXPECT_STREQ(E.GetShaperName(), "ASDM5ECv2");
    clOneBitTransport Track;
    Track.bOneBit = false;
    E.Transport = &Track;
    // Direct output is asked for, but the track is multi-bit, so the setting must have no effect
    // on either name.
    E.bDirectSDM = true;
    EXPECT_STREQ(E.GetFilterName(), "poly-sinc-gauss-long");
    EXPECT_STREQ(E.GetShaperName(), "ASDM5ECv2");

    Track.bOneBit = true;
    EXPECT_STREQ(E.GetFilterName(), "DirectSDM");
    EXPECT_STREQ(E.GetShaperName(), "DirectSDM");
    // A converted 1-bit track shows integrator and conversion joined by a slash, and the modulator
    // as its shaper.
    E.bDirectSDM = false;
    EXPECT_STREQ(E.GetFilterName(), "FIR2/XFi");
    EXPECT_STREQ(E.GetShaperName(), "ASDM5ECv2");
    E.iSdmIntegrator = 0;
    E.iSdmConversion = 1;
    EXPECT_STREQ(E.GetFilterName(), "IIR/narrow");
    // Integrators end at 7. One unknown part turns the whole name into N/A, and not just its half
    // of the pair.
    E.iSdmIntegrator = 9;
    EXPECT_STREQ(E.GetFilterName(), "N/A");
    E.iSdmIntegrator = 5;
    E.iSdmConversion = 3;
    EXPECT_STREQ(E.GetFilterName(), "N/A");
    // Track is declared after E and so is destroyed first; clearing the pointer keeps E from
    // holding the address of a dead object.
    E.Transport = nullptr;
}
