// The factory, the environment switches, the construction guard, the
// start-up and the processor levels of clDSPOp.

#include <gtest/gtest.h>
#include <omp.h>
#include <xmmintrin.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/clException.h"
#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Sets (or, for nullopt, removes) environment variables and restores them.
class clEnvGuard
{
public:
    // Entries are applied in list order, each old value being looked up just before its variable
    // is changed. If a name appears twice, the later entry decides the value the test sees.
    clEnvGuard(std::initializer_list<std::pair<const char *, std::optional<std::string>>> Values)
    {
        for (const auto &[cpName, optValue] : Values)
        {
            const char *cpOld = std::getenv(cpName);
            // The old text is copied into a string at once, because the pointer from getenv may
            // become invalid when setenv or unsetenv runs. nullopt records that the variable did
            // not exist, which differs from an empty value.
            mapSaved[cpName] = cpOld ? std::optional<std::string>(cpOld) : std::nullopt;
            if (optValue)
                setenv(cpName, optValue->c_str(), 1);
            else
                unsetenv(cpName);
        }
    }
    ~clEnvGuard()
    {
        for (const auto &[strName, optValue] : mapSaved)
        {
            // A variable that did not exist is removed again, not set to an empty text.
            if (optValue)
                setenv(strName.c_str(), optValue->c_str(), 1);
            else
                unsetenv(strName.c_str());
        }
    }

private:
    // Owns its names and values, so restoring does not depend on the caller's pointers.
    std::map<std::string, std::optional<std::string>> mapSaved;
};

// Adds no state or behaviour: it makes inherited members public for the tests and takes over the
// constructors, so a probe still needs dspop_magic.
struct clProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::dPi;
    using clDSPOp::fPi;
    using clDSPOp::ldPi;
    using clDSPOp::lFIRLength;
    using clDSPOp::lParallelThreads;
    using clDSPOp::lPoolThreads;
    using clDSPOp::Jobs;
    using clDSPOp::PoolMask;
    using clDSPOp::ThreadMasks;
};

const char *const cpBadMagic = "clDSPOp::clDSPOp() called with bad magic, always use dspop_new()";

TEST(clDSPOpFactory, VariantFromEnvironment)
{
    enum class Kind
    {
        Portable,
        SSE,
        IPP
    };
    struct Case
    {
        std::optional<std::string> optAcceleration, optUseIPP;
        Kind eKind;
    };
    const std::optional<std::string> Unset;
    // DSP_ACCELERATION is decided first: zero gives the portable class whatever DSP_USE_IPP says.
    // Otherwise DSP_USE_IPP at zero gives SSE, and unset or nonzero gives IPP. The texts are read
    // as numbers, so "00" and "0x0" count as zero and "-1" as nonzero.
    const Case Cases[] = {
        {Unset, Unset, Kind::IPP},      {"0", "0", Kind::Portable}, {"0", Unset, Kind::Portable},
        {"0", "1", Kind::Portable},     {"00", Unset, Kind::Portable}, {Unset, "0", Kind::SSE},
        {"1", "0", Kind::SSE},          {Unset, "0x0", Kind::SSE},  {Unset, "1", Kind::IPP},
        {"7", "-1", Kind::IPP},         {"0x1", Unset, Kind::IPP},
    };
    for (const Case &c : Cases)
    {
        clEnvGuard Env({{"DSP_ACCELERATION", c.optAcceleration}, {"DSP_USE_IPP", c.optUseIPP}});
        std::unique_ptr<clDSPOp> spOp(dspop_new());
        ASSERT_NE(spOp, nullptr);
        // typeid reports the class of the actual object only for an expression of polymorphic
        // class type, not for a pointer. Comparing types exactly also rejects a class derived from
        // the expected one, which dynamic_cast would accept.
        const clDSPOp &Op = *spOp;
        const std::type_info &Type = typeid(Op);
        const std::type_info &Expected = c.eKind == Kind::Portable ? typeid(clDSPOp)
                                         : c.eKind == Kind::SSE    ? typeid(clDSPOp_SSE)
                                                                   : typeid(clDSPOp_IPP);
        EXPECT_EQ(Type, Expected) << c.optAcceleration.value_or("unset") << " / "
                                  << c.optUseIPP.value_or("unset");
    }
}

TEST(clDSPOpFactory, SwitchThatIsNoIntegerThrows)
{
    struct Case
    {
        const char *cpName, *cpValue;
    };
    // The whole text must be a number: the trailing space in "0 " is refused, and so is "08",
    // since a leading 0 selects octal, where 8 is no digit.
    for (const Case &c : {Case{"DSP_USE_IPP", "abc"}, Case{"DSP_ACCELERATION", "0 "},
                          Case{"DSP_USE_IPP", "08"}})
    {
        // Both switches are cleared first and the last entry then sets the tested one, so the
        // other switch cannot influence the result.
        clEnvGuard Env({{"DSP_ACCELERATION", std::nullopt}, {"DSP_USE_IPP", std::nullopt},
                        {c.cpName, std::string(c.cpValue)}});
        try
        {
            std::unique_ptr<clDSPOp> spOp(dspop_new());
            ADD_FAILURE() << c.cpName << "=" << c.cpValue << " made an object";
        }
        catch (const clXString &e)
        {
            EXPECT_STREQ(e.what(), "clString::ToInt(): not an integer");
        }
    }
}

TEST(clDSPOpObject, BadMagicThrowsItsText)
{
    ASSERT_EQ(dsp_init(), 0);
    // Zero, the direct neighbour and the complement of the right value: a check that looks at just
    // some of the bits would let one of them through.
    for (uint32_t uiMagic : {0u, dspop_magic + 1, ~dspop_magic})
    {
        // Takes the construction as a callable, so the three classes share one check. Reaching
        // ADD_FAILURE means that the constructor returned.
        auto Check = [&](auto fMake) {
            try
            {
                fMake();
                ADD_FAILURE() << "constructed with magic " << uiMagic;
            }
            catch (const std::runtime_error &e)
            {
                EXPECT_STREQ(e.what(), cpBadMagic);
            }
        };
        Check([&] { clDSPOp Op(uiMagic); });
        // The derived classes must fail with the base class's text too, so a wrong magic has to
        // reach the check in clDSPOp unchanged.
        Check([&] { clDSPOp_SSE Op(uiMagic); });
        Check([&] { clDSPOp_IPP Op(uiMagic); });
    }
}

TEST(clDSPOpObject, DefaultsAndConstants)
{
    // The defaults hold only while these variables are absent, so settings from the shell that
    // runs the tests are taken away first.
    clEnvGuard Env({{"DSP_USE_THREADPOOLS", std::nullopt},
                    {"DSP_PARALLEL_THREADS", std::nullopt},
                    {"DSP_POOL_MASK", std::nullopt},
                    {"DSP_POOL_GROUP", std::nullopt}});
    clProbe Op(dspop_magic);
    EXPECT_EQ(Op.lPoolThreads, 2);
    EXPECT_EQ(Op.lParallelThreads, 2);
    EXPECT_EQ(Op.lFIRLength, 0);
    EXPECT_EQ(Op.Jobs, nullptr);
    EXPECT_EQ(Op.ThreadMasks, nullptr);
    EXPECT_TRUE(Op.PoolMask.Mask.none());

    // Bit patterns are compared because a constant one unit off in the last place would look the
    // same when printed.
    uint32_t uiFloatBits;
    std::memcpy(&uiFloatBits, &Op.fPi, 4);
    EXPECT_EQ(uiFloatBits, 0x40490fdbu);
    uint64_t uiDoubleBits;
    std::memcpy(&uiDoubleBits, &Op.dPi, 8);
    EXPECT_EQ(uiDoubleBits, 0x400921fb54442d18u);
    // pi = 0xC90FDAA22168C234C4C6... * 2^-62: rounded to 64 bits, ...C235.
    uint64_t uiSignificand;
    // The extended value fills 10 of its 16 bytes: 8 of significand, then 2 of sign and exponent.
    // The other 6 are padding with no fixed content, so they are not compared.
    uint16_t usExponent;
    std::memcpy(&uiSignificand, &Op.ldPi, 8);
    std::memcpy(&usExponent, reinterpret_cast<const uint8_t *>(&Op.ldPi) + 8, 2);
    // A constant that had passed through a double would end in C000 here, since its low 11 bits
    // would be zero.
    EXPECT_EQ(uiSignificand, 0xC90FDAA22168C235u);
    // The exponent bias is 16383, so 0x4000 means 2^1; the significand stands for about 1.5708,
    // and twice that is pi.
    EXPECT_EQ(usExponent, 0x4000);
}

TEST(clDSPOpObject, ThreadCountsFromEnvironment)
{
    struct Case
    {
        std::optional<std::string> optPool, optParallel;
        int32_t lPool, lParallel;
    };
    const std::optional<std::string> Unset;
    // An unset or empty variable means 2. Pool counts below 2 are raised to 2, and parallel counts
    // below 1 to 1. A parallel count above 2 also replaces the pool count, even downwards: "16"
    // with "6" gives 6 and 6, while "8" with "2" stays at 8 and 2.
    const Case Cases[] = {
        {"1", Unset, 2, 2},   {"8", Unset, 8, 2},  {"-3", Unset, 2, 2},  {"0x10", Unset, 16, 2},
        {"", Unset, 2, 2},    {Unset, "0", 2, 1},  {Unset, "-9", 2, 1},  {Unset, "2", 2, 2},
        {"8", "2", 8, 2},     {"16", "6", 6, 6},   {Unset, "3", 3, 3},   {"4", "", 4, 2},
    };
    for (const Case &c : Cases)
    {
        clEnvGuard Env({{"DSP_USE_THREADPOOLS", c.optPool}, {"DSP_PARALLEL_THREADS", c.optParallel}});
        clProbe Op(dspop_magic);
        EXPECT_EQ(Op.lPoolThreads, c.lPool)
            << c.optPool.value_or("unset") << " / " << c.optParallel.value_or("unset");
        EXPECT_EQ(Op.lParallelThreads, c.lParallel)
            << c.optPool.value_or("unset") << " / " << c.optParallel.value_or("unset");
    }
}

TEST(clDSPOpObject, PoolMaskFromEnvironment)
{
    struct Case
    {
        std::optional<std::string> optMask, optGroup;
        int32_t iGroup;
        std::vector<size_t> vecBits;
    };
    const std::optional<std::string> Unset;
    // The rightmost character stands for processor 0 and any character but '1' leaves its bit
    // clear, so "1x01" sets bits 0 and 3. The group counts only when the mask text is not empty:
    // "" with "3" keeps group 0, but "0000" with "1" gives group 1 and no bits.
    const Case Cases[] = {
        {Unset, "1", 0, {}},          {"0011", Unset, 0, {0, 1}}, {"0011", "1", 1, {0, 1}},
        {"1x01", "0x2", 2, {0, 3}},   {"", "3", 0, {}},           {"0000", "1", 1, {}},
    };
    for (const Case &c : Cases)
    {
        clEnvGuard Env({{"DSP_POOL_MASK", c.optMask}, {"DSP_POOL_GROUP", c.optGroup}});
        clProbe Op(dspop_magic);
        EXPECT_EQ(Op.PoolMask.iGroup, c.iGroup) << c.optMask.value_or("unset");
        ProcessorBits Expected;
        for (size_t sizeBit : c.vecBits)
            Expected.set(sizeBit);
        EXPECT_EQ(Op.PoolMask.Mask, Expected) << c.optMask.value_or("unset");
    }
}

TEST(clDSPOpObject, SwitchThatIsNoIntegerFailsConstruction)
{
    struct Case
    {
        const char *cpName, *cpValue, *cpText;
    };
    // The group is parsed as unsigned, hence the different function name in its message.
    const Case Cases[] = {
        {"DSP_USE_THREADPOOLS", "many", "clString::ToInt(): not an integer"},
        {"DSP_PARALLEL_THREADS", "4x", "clString::ToInt(): not an integer"},
        {"DSP_POOL_GROUP", "one", "clString::ToUInt(): not an integer"},
    };
    for (const Case &c : Cases)
    {
        // The group is ignored without a mask, so DSP_POOL_MASK gets a valid text to bring
        // DSP_POOL_GROUP into play. The last entry then overrides the one switch under test.
        clEnvGuard Env({{"DSP_USE_THREADPOOLS", std::nullopt},
                        {"DSP_PARALLEL_THREADS", std::nullopt},
                        {"DSP_POOL_MASK", std::string("01")},
                        {"DSP_POOL_GROUP", std::nullopt},
                        {c.cpName, std::string(c.cpValue)}});
        try
        {
            std::unique_ptr<clDSPOp> spOp(dspop_new());
            ADD_FAILURE() << c.cpName << "=" << c.cpValue << " made an object";
        }
        catch (const clXString &e)
        {
            EXPECT_STREQ(e.what(), c.cpText) << c.cpName;
        }
    }
}

// Eight threads call the start-up and build an object at the same time. The outcome has to be the
// same whichever thread gets there first.
TEST(clDSPOpStartUp, ConcurrentFirstCallsAllSucceed)
{
    std::vector<std::thread> vecThreads;
    // Atomic because several threads may add to it; it is read after the joins, when no thread can
    // still change it.
    std::atomic<int> iFailures {0};
    for (int i = 0; i < 8; i++)
        vecThreads.emplace_back([&] {
            if (dsp_init() != 0)
                iFailures++;
            std::unique_ptr<clDSPOp> spOp(dspop_new());
        });
    for (std::thread &Thread : vecThreads)
        Thread.join();
    EXPECT_EQ(iFailures.load(), 0);
    EXPECT_EQ(dsp_lock, &dsp_mutex);
}

// The threadsafe style runs the test binary again for each child, so the statement meets start-up
// state that earlier tests have not touched. A child's result reaches the parent as its exit code:
// it counts mismatches, and 0 means none.
TEST(clDSPOpStartUp, FirstCallSetsThreadStateAndOpenMPDefaults)
{
    // In a fresh process, where the start-up has not run yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 0x8040 joins the two MXCSR bits that flush subnormal results to zero and read subnormal
    // inputs as zero. They are cleared first, so finding them set proves that dsp_init() did it. A
    // wait policy already present must survive, while the missing level limit must appear as "4"
    // in the environment and in the OpenMP runtime.
    EXPECT_EXIT(
        {
            setenv("OMP_WAIT_POLICY", "ACTIVE", 1);
            unsetenv("OMP_MAX_ACTIVE_LEVELS");
            _mm_setcsr(_mm_getcsr() & ~0x8040u);
            int iFaults = 0;
            iFaults += dsp_init() != 0;
            iFaults += (_mm_getcsr() & 0x8040u) != 0x8040u;
            iFaults += std::string(getenv("OMP_WAIT_POLICY")) != "ACTIVE";
            iFaults += getenv("OMP_MAX_ACTIVE_LEVELS") == nullptr ||
                       std::string(getenv("OMP_MAX_ACTIVE_LEVELS")) != "4";
            iFaults += omp_get_max_active_levels() != 4;
            iFaults += dsp_lock != &dsp_mutex;
            std::exit(iFaults);
        },
        testing::ExitedWithCode(0), "");
    // The opposite case, with no policy given, needs a child of its own because the start-up does
    // its work once per process.
    EXPECT_EXIT(
        {
            unsetenv("OMP_WAIT_POLICY");
            std::exit(dsp_init() == 0 && getenv("OMP_WAIT_POLICY") != nullptr &&
                              std::string(getenv("OMP_WAIT_POLICY")) == "PASSIVE"
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(clDSPOpStartUp, SecondCallChangesNothing)
{
    ASSERT_EQ(dsp_init(), 0);
    EXPECT_EQ(dsp_lock, &dsp_mutex);

    // Change what a second start-up would set, and see it kept.
    clEnvGuard Env({{"OMP_WAIT_POLICY", std::string("ACTIVE")},
                    {"OMP_MAX_ACTIVE_LEVELS", std::nullopt}});
    const unsigned uiCsr = _mm_getcsr();
    // With the flush bits cleared, a start-up that ran again would show itself by setting them.
    _mm_setcsr(uiCsr & ~0x8040u);
    ProcessorMask Saved;
    {
        // The guard has a block of its own, so the mutex is free again before dsp_init() is
        // called.
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        Saved = dsp_free_processors;
        dsp_free_processors.Mask.reset();
        // One arbitrary processor makes a recognisable set: refilling it from the real topology
        // would normally change the count or the position.
        dsp_free_processors.Mask.set(3);
    }
    EXPECT_EQ(dsp_init(), 0);
    EXPECT_EQ(dsp_init(), 0);
    EXPECT_STREQ(getenv("OMP_WAIT_POLICY"), "ACTIVE");
    EXPECT_EQ(getenv("OMP_MAX_ACTIVE_LEVELS"), nullptr);
    // A repeated call does not touch the register, so callers cannot use dsp_init() to get the
    // flush mode back after clearing it.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u);
    EXPECT_EQ(dsp_lock, &dsp_mutex);
    EXPECT_EQ(dsp_pack24, &clDSPOp::Pack24);
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        EXPECT_EQ(dsp_free_processors.Mask.count(), 1u);
        EXPECT_TRUE(dsp_free_processors.Mask.test(3));
        // The checks since the change use EXPECT, not ASSERT, so a failed one does not skip this
        // restore or that of the register below.
        dsp_free_processors = Saved;
    }
    _mm_setcsr(uiCsr);
}

TEST(clDSPOpLevels, DetectedLevelMatchesProcessor)
{
    std::ifstream CpuInfo("/proc/cpuinfo");
    std::string strLine;
    std::string strFlags;
    while (std::getline(CpuInfo, strLine))
        if (strLine.rfind("flags", 0) == 0)
        {
            // The added space lets the last flag match too, since Has() looks for the name with a
            // space on both sides. Those spaces also keep "avx" from matching inside "avx2".
            strFlags = strLine + " ";
            break;
        }
    if (strFlags.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    auto Has = [&](const char *cpFlag) {
        return strFlags.find(std::string(" ") + cpFlag + " ") != std::string::npos;
    };
    clDSPLevel eExpected = clDSPLevel::Baseline;
    if (Has("avx"))
        eExpected = clDSPLevel::AVX;
    // Each level builds on the one below: AVX2 also asks for FMA, and AVX512 for its four subsets
    // on top of AVX2. A processor that misses one of them stays at the lower level.
    if (eExpected == clDSPLevel::AVX && Has("avx2") && Has("fma"))
        eExpected = clDSPLevel::AVX2;
    if (eExpected == clDSPLevel::AVX2 && Has("avx512f") && Has("avx512dq") && Has("avx512vl") &&
        Has("avx512bw"))
        eExpected = clDSPLevel::AVX512;
    // The test command may run off the best path (TARVANEL_DSP_LEVEL).
    eExpected = DSPLevelCapped(eExpected, std::getenv("TARVANEL_DSP_LEVEL"));
    EXPECT_EQ(DSPLevelDetected(), eExpected);
    // With no level forced, the active level is the detected one, which already includes the cap
    // from the environment.
    EXPECT_EQ(DSPLevelActive(), eExpected);
}

TEST(clDSPOpLevels, CapLowersTheProcessorLevelOnly)
{
    struct Case
    {
        clDSPLevel eProcessor;
        const char *cpCap;
        clDSPLevel eExpected;
    };
    using enum clDSPLevel;
    // No cap or an empty one changes nothing, and a cap above the processor does not raise it.
    // Case is ignored, as "avx" shows. A text that is no exact level name, even "AVX2 " with its
    // space, gives Baseline, so a typing error costs speed and never selects instructions the
    // processor lacks.
    for (const Case &c : {Case{AVX2, nullptr, AVX2}, Case{AVX2, "", AVX2}, Case{AVX512, "AVX2", AVX2},
                          Case{AVX512, "avx", AVX}, Case{AVX2, "Baseline", Baseline},
                          Case{AVX, "AVX512", AVX}, Case{AVX2, "AVX2", AVX2}, Case{Baseline, "avx2", Baseline},
                          Case{AVX512, "AVX-2", Baseline}, Case{AVX2, "AVX2 ", Baseline}})
        EXPECT_EQ(DSPLevelCapped(c.eProcessor, c.cpCap), c.eExpected)
            << DSPLevelName(c.eProcessor) << " capped by \"" << (c.cpCap ? c.cpCap : "(null)") << "\"";
}

TEST(clDSPOpLevels, ForcingAndRelease)
{
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
        {
            try
            {
                // Forcing an unsupported level must throw before any kernel could run with
                // instructions the processor lacks.
                DSPForceLevel(eLevel);
                ADD_FAILURE() << "forced " << DSPLevelName(eLevel);
            }
            catch (const std::invalid_argument &e)
            {
                EXPECT_EQ(std::string(e.what()),
                          std::string("DSPForceLevel(): processor lacks ") + DSPLevelName(eLevel));
            }
            EXPECT_EQ(DSPLevelActive(), DSPLevelDetected());
            continue;
        }
        DSPForceLevel(eLevel);
        EXPECT_EQ(DSPLevelActive(), eLevel);
    }
    // A forced level stays in effect until it is released, so leaving it would change the path
    // that later tests take.
    DSPReleaseLevel();
    EXPECT_EQ(DSPLevelActive(), DSPLevelDetected());
}

}  // namespace
