// Test helpers for the DSP primitives: objects of each variant, and suites
// that run once per processor level.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_IPP.h"
#include "dsp/primitives/clDSPOp_SSE.h"
#include "dsp/primitives/clDSPOpLibrary.h"
#include "tests/TestNoise.h"

enum class clDSPVariant
{
    Portable,
    SSE,
    IPP
};

inline const char *DSPVariantName(clDSPVariant eVariant)
{
    switch (eVariant)
    {
        case clDSPVariant::SSE: return "SSE";
        case clDSPVariant::IPP: return "IPP";
        default: return "Portable";
    }
}

// An object of the given variant, whatever the environment says.
inline std::unique_ptr<clDSPOp> MakeDSPOp(clDSPVariant eVariant)
{
    if (dsp_init() != 0)
        throw std::runtime_error("MakeDSPOp(): dsp_init()");
    switch (eVariant)
    {
        case clDSPVariant::SSE: return std::make_unique<clDSPOp_SSE>(dspop_magic);
        case clDSPVariant::IPP: return std::make_unique<clDSPOp_IPP>(dspop_magic);
        default: return std::make_unique<clDSPOp>(dspop_magic);
    }
}

// Expects fnCall to throw an exception of type T with exactly this text.
template <class T>
void ExpectMessage(const std::function<void()> &fnCall, const std::string &strMessage)
{
    try
    {
        fnCall();
        ADD_FAILURE() << "no exception, expected \"" << strMessage << "\"";
    }
    catch (const std::exception &e)
    {
        EXPECT_TRUE(dynamic_cast<const T *>(&e) != nullptr) << e.what();
        EXPECT_EQ(std::string(e.what()), strMessage);
    }
}

inline constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();

// The larger team of the thread-count tests: eight threads, or twice the
// processors where that is fewer. LLVM 14's OpenMP run-time leaks when a
// team grows past twice the processors.
inline int LargeTeam()
{
    return std::min(8, 2 * omp_get_num_procs());
}

// Bit for bit the same; the extended type compares its 10 meaningful bytes.
template <class T>
bool SameBits(const T &a, const T &b)
{
    if constexpr (std::is_same_v<T, long double>)
        return std::memcmp(&a, &b, 10) == 0;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool SameBits(const std::vector<T> &a, const std::vector<T> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

// Test names and messages show the level by name.
inline void PrintTo(clDSPLevel eLevel, std::ostream *pStream)
{
    *pStream << DSPLevelName(eLevel);
}

// Base of a suite whose tests run once per processor level:
//   class clDSPOpAddTest : public clDSPLevelTest {};
//   TEST_P(clDSPOpAddTest, MatchesReference) { ... }
//   DSP_LEVEL_TEST_SUITE(clDSPOpAddTest);
// A level this processor lacks is skipped with a message.
class clDSPLevelTest : public ::testing::TestWithParam<clDSPLevel>
{
protected:
    void SetUp() override
    {
        if (!DSPLevelSupported(GetParam()))
            GTEST_SKIP() << "processor lacks " << DSPLevelName(GetParam());
        DSPForceLevel(GetParam());
    }
    void TearDown() override { DSPReleaseLevel(); }
};

#define DSP_LEVEL_TEST_SUITE(Suite)                                             \
    INSTANTIATE_TEST_SUITE_P(Levels, Suite, ::testing::ValuesIn(DSPLevelAll),   \
                             [](const ::testing::TestParamInfo<clDSPLevel> &i) { \
                                 return std::string(DSPLevelName(i.param));      \
                             })
