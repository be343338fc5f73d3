/*
 * Runs four id validators through one table, each paired with a predicate for its named values and
 * the fallback expected for everything else.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "gui/EngineIds.h"

namespace
{

// The engine's tables name exactly these values.
bool namedPcmFilter(int32_t i)
{
    return i >= 0 && i <= 45;
}
bool namedSdmFilter(int32_t i)
{
    return i >= 0 && i <= 48;
}
bool namedDither(int32_t i)
{
    return i >= 0 && i <= 9;
}
bool namedModulator(int32_t i)
{
    // 8 is a gap between the two named ranges, so toModulatorType(8) must give the fallback 10.
    return (i >= 0 && i <= 7) || (i >= 9 && i <= 14);
}

}  // namespace

TEST(EngineIds, NamedValuesStayAndOthersTakeTheFallback)
{
    struct Validator
    {
        const char *cpName;
        int32_t (*fnValidate)(int32_t);
        bool (*fnNamed)(int32_t);
        int32_t iFallback;
    };
    const Validator Validators[] = {{"toPcmFilterId", &toPcmFilterId, &namedPcmFilter, 6},
                                    {"toSdmFilterId", &toSdmFilterId, &namedSdmFilter, 6},
                                    {"toDitherType", &toDitherType, &namedDither, 5},
                                    {"toModulatorType", &toModulatorType, &namedModulator, 10}};
    // The range crosses both edges of each named set: -1 lies just below 0, and 50 is past the
    // highest named id, 48.
    for (const Validator &V : Validators)
        for (int32_t i = -1; i <= 50; i++)
            EXPECT_EQ(V.fnValidate(i), V.fnNamed(i) ? i : V.iFallback) << V.cpName << "(" << i << ")";
    // The extremes would expose a validator that narrows or offsets its argument before comparing.
    for (const Validator &V : Validators)
    {
        EXPECT_EQ(V.fnValidate(INT32_MIN), V.iFallback) << V.cpName;
        EXPECT_EQ(V.fnValidate(INT32_MAX), V.iFallback) << V.cpName;
    }
}
