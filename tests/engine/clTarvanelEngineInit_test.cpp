// Initialisation from the settings element and the environment, and the
// back-end choice.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineBackends.h"
#include "engine/EngineSettings.h"
#include "ondrel/clNetEngine.h"
#include "output/asio/clASIOEngine.h"
#include "output/clAudioEngineFactory.h"
#include "output/endpoint/clWinEngine.h"
#include "platform/Memory.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/SanitizerBuild.h"

#ifdef TARVANEL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
// The engine's environment variables, unset for the test and restored after.
class InitEnvironment
{
public:
    // Each value is copied before unsetenv, since getenv returns a pointer into the environment
    // itself. A variable that was not set gets no entry, which lets the destructor tell "unset"
    // from "set but empty".
    InitEnvironment()
    {
        for (const char *cpName : cpNames)
        {
            if (const char *cpValue = std::getenv(cpName))
                mapSaved[cpName] = cpValue;
            unsetenv(cpName);
        }
    }
    // Unsetting comes first so that a variable which only the test had set disappears again; those
    // saved earlier are then put back.
    ~InitEnvironment()
    {
        for (const char *cpName : cpNames)
        {
            unsetenv(cpName);
            if (mapSaved.count(cpName))
                setenv(cpName, mapSaved[cpName].c_str(), 1);
        }
    }
    void Set(const char *cpName, const char *cpValue) { setenv(cpName, cpValue, 1); }

private:
    // Only the names in this list are cleared and restored. A variable that a test sets under
    // another name would stay set for the tests that follow.
    static constexpr const char *cpNames[] = {"TARVANEL_IDLE",        "TARVANEL_CLIP",        "TARVANEL_VANTOR",
                                             "TARVANEL_BUFFER_TIME", "TARVANEL_IDLE_MARGIN", "TARVANEL_IDLE_TIME"};
    std::map<std::string, std::string> mapSaved;
};

std::unique_ptr<clXmlElement> Element(const std::string &strXml)
{
    auto upElement = std::make_unique<clXmlElement>("engine");
    upElement->ParseString(clString(strXml.c_str()));
    return upElement;
}

EngineSettings Read(const std::string &strXml, const EngineEnvironment &Env = {})
{
    // The element is a temporary that dies when this statement ends, so the returned settings must
    // not point into it.
    return ReadEngineSettings(Element(strXml).get(), Env);
}

// The members the initialisation writes, reachable.
class InitTestEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::ClampSdmConversion;
    using clTarvanelEngine::bClip;
    using clTarvanelEngine::bIdle;
    using clTarvanelEngine::bVantor;
    using clTarvanelEngine::dBufferTime;
    using clTarvanelEngine::dGainComp;
    using clTarvanelEngine::dVolumeScaler;
    using clTarvanelEngine::iBufferTimeUs;
    using clTarvanelEngine::iIdleMarginUs;
    using clTarvanelEngine::iIdleTimeUs;
    using clTarvanelEngine::lBlocksPerRead;
    using clTarvanelEngine::MapSdmIntegrator;
    using clTarvanelEngine::strCdDrive;
};

// The engine (too large for the stack) over a settings element of its own.
struct InitializedEngine
{
    // Members are built in the order they are declared, so the element exists before the engine
    // receives its pointer. Destruction runs the other way, and the engine goes before the element
    // it was given.
    explicit InitializedEngine(const std::string &strXml)
        : upElement(Element(strXml)), upEngine(std::make_unique<InitTestEngine>(upElement.get())), Engine(*upEngine)
    {
    }
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<InitTestEngine> upEngine;
    InitTestEngine &Engine;
};

// Returns the text of the failure, or an empty string on success. Exceptions other than
// clXTarvanelEngine are not caught, so an error that left Initialize without being translated
// would fail the test.
std::string InitializeError(clTestEngine &Engine, const char *cpType = "")
{
    try
    {
        Engine.Initialize(clString(cpType), false);
    }
    catch (const clXTarvanelEngine &X)
    {
        return X.what();
    }
    return "";
}

// A null back-end that notes the name it was made under and its element's name.
class clNotedEngine : public clNullEngine
{
public:
    // Inside the initialiser list strUnder in parentheses is the parameter, which is moved into
    // the member of the same name. A null settings pointer is noted as an empty child name.
    clNotedEngine(std::string strUnder, const clXmlElement *pSettings)
        : clNullEngine(pSettings), strUnder(std::move(strUnder)),
          strChild(pSettings != nullptr ? pSettings->strName.c_str() : "")
    {
    }
    std::string strUnder;
    std::string strChild;
};

// The engine's own back-ends, replaced by noted ones while it lives.
class NotedBackends
{
public:
    NotedBackends()
    {
        // Called before the replacement so that the noted factories go in over the ones it
        // registers.
        RegisterEngineBackends();
        // The name is captured as a std::string, giving each factory its own copy to pass on.
        for (const char *cpName : {"wasapi", "asio", "null", "network", "network6"})
            clAudioEngineFactory::Register(cpName, true, [strName = std::string(cpName)](const clXmlElement *pSettings) {
                return std::unique_ptr<clAudioEngine>(new clNotedEngine(strName, pSettings));
            });
    }
    // The asio and network names get real factories back, while wasapi and null are only removed.
    // A test that needs those two calls RegisterEngineBackends again first, as
    // TheFactoryBuildsEveryBackEnd does.
    ~NotedBackends()
    {
        clAudioEngineFactory::Unregister("wasapi");
        clAudioEngineFactory::Unregister("null");
        // Without settings the default constructor is used, so the back-end can be made with no
        // element at all.
        clAudioEngineFactory::Register("asio", true, [](const clXmlElement *pSettings) {
            return std::unique_ptr<clAudioEngine>(pSettings ? new clASIOEngine(pSettings) : new clASIOEngine);
        });
        for (const char *cpName : {"network", "network6"})
            clAudioEngineFactory::Register(cpName, true, [](const clXmlElement *pSettings) {
                return std::unique_ptr<clAudioEngine>(pSettings ? new clNetEngine(pSettings) : new clNetEngine);
            });
    }
};
}

TEST(EngineSettingsRead, AttributesAndEnvironment)
{
    EXPECT_EQ(Read("<engine/>").uChannels, 2u);
    EXPECT_EQ(Read("<engine channels=\"128\"/>").uChannels, 128u);
    EXPECT_EQ(Read("<engine channels=\"5\"/>").uChannels, 5u);
    // A missing attribute and "auto" both give 2. The word has to be lower case: "Auto" is parsed
    // as a number and fails, as the table below shows.
    EXPECT_EQ(Read("<engine/>").iMulticore, 2);
    EXPECT_EQ(Read("<engine multicore=\"auto\"/>").iMulticore, 2);
    EXPECT_EQ(Read("<engine multicore=\"0\"/>").iMulticore, 0);
    // The attribute takes a word or a number.
    EXPECT_EQ(Read("<engine cuda=\"convolution\"/>").eCuda, EngineSettings::Cuda::Convolution);
    EXPECT_EQ(Read("<engine cuda=\"3\"/>").eCuda, EngineSettings::Cuda::All);
    EXPECT_EQ(Read("<engine cuda=\"0\"/>").eCuda, EngineSettings::Cuda::None);
    EXPECT_STREQ(Read("<engine/>").strType.c_str(), "null");
    // A lower limit on its own is ignored; it is taken up when an upper limit such as volume_limit
    // stands beside it.
    EXPECT_FALSE(Read("<engine volume_min=\"-30\"/>").dVolumeMin);
    EXPECT_EQ(*Read("<engine volume_limit=\"-4\" volume_min=\"-30\"/>").dVolumeMin, -30.0);
    EXPECT_EQ(*Read("<engine volume_limit=\"-4\" volume_max=\"-2\"/>").dVolumeMax, -2.0);

    EngineEnvironment Env;
    Env.IdleTime = clString("5000");
    EXPECT_FALSE(Read("<engine/>", Env).iIdleTimeMs);  // only with a buffer time
    Env.BufferTime = clString("250");
    EXPECT_EQ(*Read("<engine short_buffer=\"1\"/>", Env).iIdleTimeMs, 5000);
    // The buffer time from the environment wins over the attribute, so short_buffer reads false
    // although it is set to 1.
    EXPECT_FALSE(Read("<engine short_buffer=\"1\"/>", Env).bShortBuffer);

    // These texts have no engine prefix because the settings are read directly, without
    // Initialize. The range has to be checked on the text's true value: cut to 32 unsigned bits,
    // -4294967295 would become 1 and pass as a valid channel count.
    const struct
    {
        const char *cpXml;
        std::string strError;
    } Bad[] = {{"<engine channels=\"two\"/>", "clString::ToUInt(): not an integer"},
               {"<engine channels=\"0\"/>", "channels == 0"},
               // Outside 1 to 128, also where the text would wrap.
               {"<engine channels=\"-3\"/>", "channels=\"-3\" outside 1 to 128"},
               {"<engine channels=\"-4294967295\"/>", "channels=\"-4294967295\" outside 1 to 128"},
               {"<engine channels=\"129\"/>", "channels=\"129\" outside 1 to 128"},
               {"<engine channels=\"2147483648\"/>", "channels=\"2147483648\" outside 1 to 128"},
               {"<engine channels=\"1000000\"/>", "channels=\"1000000\" outside 1 to 128"},
               {"<engine multicore=\"Auto\"/>", "clString::ToInt(): not an integer"},
               {"<engine volume_max=\"loud\"/>", "clString::ToDouble(): not a double"},
               {"<engine><defaults samplerate=\"fast\"/></engine>", "clString::ToUInt(): not an integer"}};
    for (const auto &Case : Bad)
    {
        try
        {
            Read(Case.cpXml);
            // Reached only when the bad text was accepted without an exception.
            ADD_FAILURE() << Case.cpXml;
        }
        catch (const clException &X)
        {
            EXPECT_EQ(X.what(), Case.strError) << Case.cpXml;
        }
    }
}

TEST(EngineInitialize, BackEndByExactNameWithItsChild)
{
    InitEnvironment Env;
    NotedBackends Noted;
    // The argument wins over the type attribute, and names match exactly, so "WASAPI" and the
    // unknown "oss" fall back to a plain null back-end. The child is looked up for the back-end
    // that was chosen: wasapi beside an asio child gets none, and network6 uses the network child.
    const struct
    {
        const char *cpArgument;
        const char *cpXml;
        const char *cpUnder;  // "" for the plain null back-end
        const char *cpChild;
    } Cases[] = {
        {"", "<engine/>", "null", ""},
        {"", "<engine type=\"null\"><null/></engine>", "null", "null"},
        {"", "<engine type=\"WASAPI\"><wasapi/></engine>", "", ""},
        {"asio", "<engine type=\"wasapi\"><wasapi/><asio/></engine>", "asio", "asio"},
        {"", "<engine type=\"wasapi\"><asio/></engine>", "wasapi", ""},
        {"", "<engine type=\"network6\"><network/></engine>", "network6", "network"},
        {"network", "<engine><network/></engine>", "network", "network"},
        {"oss", "<engine type=\"wasapi\"/>", "", ""},
    };
    for (const auto &Case : Cases)
    {
        EngineLog Lines;
        InitializedEngine E(Case.cpXml);
        ASSERT_EQ(InitializeError(E.Engine, Case.cpArgument), "") << Case.cpXml;
        // Null for a plain clNullEngine, which is how the fallback is told from a back-end made by
        // a noted factory.
        auto *pNoted = dynamic_cast<clNotedEngine *>(E.Engine.AEngine);
        EXPECT_EQ(pNoted != nullptr ? pNoted->strUnder : "", Case.cpUnder) << Case.cpXml;
        if (pNoted != nullptr)
        {
            EXPECT_EQ(pNoted->strChild, Case.cpChild) << Case.cpXml;
        }
        // Holds for both kinds, as clNotedEngine derives from clNullEngine.
        EXPECT_NE(dynamic_cast<clNullEngine *>(E.Engine.AEngine), nullptr);
        EXPECT_EQ(E.Engine.AEngineNormal, E.Engine.AEngine);
        ASSERT_NE(E.Engine.AEngineNull, nullptr);
        // The engine's second, null back-end stays plain even though the "null" factory is
        // replaced here, so it is not made through that entry.
        EXPECT_EQ(dynamic_cast<clNotedEngine *>(E.Engine.AEngineNull), nullptr);
        // The log names what was asked for, not what was made: "oss" and "WASAPI" appear in it
        // although the null back-end took their place.
        const std::string strName = *Case.cpArgument ? Case.cpArgument : (*Case.cpUnder ? Case.cpUnder : "WASAPI");
        EXPECT_EQ(Lines.Count(' ', "Audio engine: " + strName), 1u) << Case.cpXml;
    }
}

TEST(EngineInitialize, TheFactoryBuildsEveryBackEnd)
{
    // Needed here because NotedBackends removes the wasapi and null entries when it goes away, and
    // the order of the tests must not matter.
    RegisterEngineBackends();
    const clXmlElement Null("null");
    EXPECT_NE(dynamic_cast<clNullEngine *>(clAudioEngineFactory::Create("null", false, &Null).get()), nullptr);
    EXPECT_NE(dynamic_cast<clWinEngine *>(clAudioEngineFactory::Create("wasapi", false).get()), nullptr);
    EXPECT_NE(dynamic_cast<clASIOEngine *>(clAudioEngineFactory::Create("asio", false).get()), nullptr);
    EXPECT_NE(dynamic_cast<clNetEngine *>(clAudioEngineFactory::Create("network", false).get()), nullptr);
    EXPECT_NE(dynamic_cast<clNetEngine *>(clAudioEngineFactory::Create("network6", true).get()), nullptr);
    // An unknown name gives a null pointer instead of an exception, and the comparison is
    // case-sensitive.
    EXPECT_EQ(clAudioEngineFactory::Create("Null", false), nullptr);
}

TEST(EngineInitialize, ChannelsReachTheBackEnds)
{
    InitEnvironment Env;
    for (const auto &[strXml, uChannels] : std::vector<std::pair<std::string, uint32_t>>{
             {"<engine/>", 2}, {"<engine channels=\"128\"/>", 128}, {"<engine channels=\"6\"/>", 6}})
    {
        InitializedEngine E(strXml);
        ASSERT_EQ(InitializeError(E.Engine), "");
        EXPECT_EQ(E.Engine.AEngine->GetChannels(), uChannels) << strXml;
        EXPECT_EQ(E.Engine.AEngineNull->GetChannels(), uChannels) << strXml;
    }
    // The null back-end's own child sets its channels.
    InitializedEngine E("<engine channels=\"2\"><null channels=\"6\"/></engine>");
    ASSERT_EQ(InitializeError(E.Engine), "");
    EXPECT_EQ(E.Engine.AEngine->GetChannels(), 6u);
    // The child's 6 channels reach just the back-end made with that child. The second null
    // back-end takes the 2 of the engine element.
    EXPECT_EQ(E.Engine.AEngineNull->GetChannels(), 2u);
}

TEST(EngineInitialize, FailuresArePrefixed)
{
    InitEnvironment Env;
    const struct
    {
        const char *cpXml;
        std::string strError;
    } Cases[] = {
        {"<engine channels=\"x\"/>", "clTarvanelEngine::Initialize(): clString::ToUInt(): not an integer"},
        {"<engine gain_comp=\"much\"/>", "clTarvanelEngine::Initialize(): clString::ToDouble(): not a double"},
        {"<engine channels=\"0\"/>", "clTarvanelEngine::Initialize(): channels == 0"},
        {"<engine channels=\"-3\"/>", "clTarvanelEngine::Initialize(): channels=\"-3\" outside 1 to 128"},
    };
    for (const auto &Case : Cases)
    {
        InitializedEngine E(Case.cpXml);
        EXPECT_EQ(InitializeError(E.Engine), Case.strError);
        // A setting that cannot be used stops the initialisation before any back-end is in place.
        EXPECT_EQ(E.Engine.AEngine, nullptr);
    }
    InitializedEngine Twice("<engine/>");
    ASSERT_EQ(InitializeError(Twice.Engine), "");
    // A second call is refused after a success. After a failed back-end a retry is allowed, which
    // the retry test below depends on.
    EXPECT_EQ(InitializeError(Twice.Engine), "clTarvanelEngine::Initialize(): re-entrancy");

    // A back-end whose constructor throws leaves no back-end.
    NotedBackends Noted;
    // Has to come after Noted is built, since that constructor registers asio too. Noted's
    // destructor later replaces this throwing factory with the real one.
    clAudioEngineFactory::Register("asio", true, [](const clXmlElement *) -> std::unique_ptr<clAudioEngine> {
        throw clXAudioEngine("clASIOEngine::clASIOEngine(): no driver");
    });
    InitializedEngine Asio("<engine type=\"asio\"/>");
    EXPECT_EQ(InitializeError(Asio.Engine), "clTarvanelEngine::Initialize(): clASIOEngine::clASIOEngine(): no driver");
    EXPECT_EQ(Asio.Engine.AEngine, nullptr);
    // The null back-end is not left behind either, so the engine never holds one without the other
    // after this failure.
    EXPECT_EQ(Asio.Engine.AEngineNull, nullptr);
}

// Bytes the process holds from the heap: the sanitizer's allocator count in
// its build, else malloc's, with the large blocks on pages of their own.
int64_t HeapBytes()
{
#ifdef TARVANEL_ASAN
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks leaves out blocks that malloc maps separately, so the pages counted by the platform
    // layer are added. The result is signed because callers subtract two readings and the
    // difference may be negative.
    return int64_t(mallinfo2().uordblks + platform::PagesInUse());
#endif
}

// An Initialize retried after its back-end failed replaces what the failed
// attempt created: an engine tried five times leaves no more behind than one
// tried once (the 128 converters alone are far more).
TEST(EngineInitialize, RetryAfterAFailedBackEndKeepsNothingOfTheFailedAttempt)
{
    InitEnvironment Env;
    NotedBackends Noted;
    clAudioEngineFactory::Register("asio", true, [](const clXmlElement *) -> std::unique_ptr<clAudioEngine> {
        throw clXAudioEngine("clASIOEngine::clASIOEngine(): no driver");
    });
    // What an engine tried iAttempts times and destroyed leaves on the heap.
    auto Left = [](int iAttempts) {
        // Taken before the engine exists. The inner scope destroys the engine before the second
        // reading, so what remains is what its life left behind.
        const int64_t lBefore = HeapBytes();
        {
            InitializedEngine E("<engine type=\"asio\"/>");
            for (int i = 0; i < iAttempts; i++)
                EXPECT_EQ(InitializeError(E.Engine), "clTarvanelEngine::Initialize(): clASIOEngine::clASIOEngine(): no driver");
            // The converters are already there although the back-end failed, so each further
            // attempt meets a full set that it has to replace. Without this the comparison below
            // would prove nothing.
            EXPECT_NE(E.Engine.DeltaSigma[127], nullptr);
        }
        return HeapBytes() - lBefore;
    };
    // The result is dropped: this run pays for allocations made once per process, which would
    // otherwise count against the single attempt.
    Left(1);  // the one-time tables
    const int64_t lOnce = Left(1);
    const int64_t lFive = Left(5);
    // The limit is the size of one full set of 128 converters. Five attempts that each kept the
    // previous set would leave four sets more than one attempt does and go well past it.
    EXPECT_LT(lFive - lOnce, int64_t(128 * sizeof(clTarvanelDeltaSigma)));
}

TEST(EngineInitialize, BufferTimesAndSwitches)
{
    // Times from the environment are in milliseconds and are cut down to whole hundreds: 250 gives
    // 200, 99 gives 0 and a margin of 750 gives 700. The idle time is stored negative, so 5000
    // becomes -5000000 microseconds. The last row sets it without a buffer time and keeps the
    // default. The fifth row ends with bIdle true although TARVANEL_IDLE is not set.
    const struct
    {
        std::vector<std::pair<const char *, const char *>> vecEnv;
        const char *cpXml;
        double dBuffer;
        int32_t iBufferUs, iIdleMarginUs, iIdleTimeUs;
        bool bIdle;
        std::vector<std::string> vecLines;
    } Cases[] = {
        {{}, "<engine/>", 1.0, 1000000, 500000, -10000000, false, {"Normal buffers"}},
        {{}, "<engine short_buffer=\"1\"/>", 0.5, 500000, 500000, -10000000, false, {"Short buffers"}},
        {{{"TARVANEL_IDLE", "1"}}, "<engine short_buffer=\"0\"/>", 1.5, 1500000, 500000, -10000000, true, {"Normal buffers"}},
        {{{"TARVANEL_BUFFER_TIME", "250"}}, "<engine short_buffer=\"1\"/>", 0.2, 200000, 500000, -10000000, false,
         {"Buffer time override: 200"}},
        {{{"TARVANEL_BUFFER_TIME", "99"}, {"TARVANEL_IDLE_MARGIN", "750"}, {"TARVANEL_IDLE_TIME", "5000"}},
         "<engine/>", 0.0, 0, 700000, -5000000, true,
         {"Buffer time override: 0", "Idle margin override: 700", "Idle time override: 5000"}},
        {{{"TARVANEL_IDLE_TIME", "5000"}}, "<engine/>", 1.0, 1000000, 500000, -10000000, false, {"Normal buffers"}},
    };
    for (const auto &Case : Cases)
    {
        // Built anew for each row, so variables set by one row are gone before the next.
        InitEnvironment Env;
        for (const auto &[cpName, cpValue] : Case.vecEnv)
            Env.Set(cpName, cpValue);
        EngineLog Lines;
        InitializedEngine E(Case.cpXml);
        // An assertion, because the values below mean nothing after a failed initialisation.
        ASSERT_EQ(InitializeError(E.Engine), "");
        EXPECT_EQ(E.Engine.dBufferTime, Case.dBuffer) << Case.cpXml;
        EXPECT_EQ(E.Engine.iBufferTimeUs, Case.iBufferUs);
        EXPECT_EQ(E.Engine.iIdleMarginUs, Case.iIdleMarginUs);
        EXPECT_EQ(E.Engine.iIdleTimeUs, Case.iIdleTimeUs);
        EXPECT_EQ(E.Engine.bIdle, Case.bIdle);
        for (const std::string &strLine : Case.vecLines)
            EXPECT_EQ(Lines.Count(' ', strLine), 1u) << strLine;
        EXPECT_TRUE(E.Engine.bInitialized);
    }

    InitEnvironment Env;
    Env.Set("TARVANEL_CLIP", "1");
    // "0" switches the behaviour off; being set is not enough.
    Env.Set("TARVANEL_VANTOR", "0");
    EngineLog Lines;
    InitializedEngine E("<engine sdm_integrator=\"9\" sdm_conversion=\"3\" direct_sdm=\"0\" quick_pause=\"1\" "
                        "auto_family=\"0\" volume_hw=\"1\" nblocks=\"0\" cd_drive=\"E:\"/>");
    ASSERT_EQ(InitializeError(E.Engine), "");
    EXPECT_TRUE(E.Engine.bClip);
    EXPECT_FALSE(E.Engine.bVantor);
    // An integrator of 9 is out of range and becomes 0 instead of being limited to the nearest
    // valid value; 7 passes unchanged at the end of this test. The conversion works alike, with 3
    // giving 0 and 2 kept.
    EXPECT_EQ(E.Engine.iSdmIntegrator, 0);
    EXPECT_EQ(E.Engine.iSdmConversion, 0);
    // A block count of 0 is replaced by 8, while the log line checked below still shows the 0 from
    // the attribute.
    EXPECT_EQ(E.Engine.lBlocksPerRead, 8);
    EXPECT_STREQ(E.Engine.strCdDrive.c_str(), "E:");
    for (const char *cpLine : {"Tarvanel Engine version 4.59.6", "Clipping limiter enabled", "Using 0 block count",
                               "DirectSDM disabled", "Hardware volume control enabled", "Automatic rate family disabled",
                               "Quick pause processing"})
        EXPECT_EQ(Lines.Count(' ', cpLine), 1u) << cpLine;
    EXPECT_EQ(Lines.Count(' ', "Vantor behavior enabled"), 0u);
    EXPECT_EQ(Lines.Count(' ', "20 kHz filter disabled"), 0u);  // logged only when present
    EXPECT_EQ(InitTestEngine::MapSdmIntegrator(-1), 0);
    EXPECT_EQ(InitTestEngine::MapSdmIntegrator(7), 7);
    EXPECT_EQ(InitTestEngine::ClampSdmConversion(2), 2);
}

TEST(EngineInitialize, VolumeLimitsAndStartVolume)
{
    // An upper limit caps the start volume: a default of -10 under a maximum of -20 starts at -20,
    // while -30 is kept. With direct_sdm the default volume is ignored. Where volume_min takes
    // effect, the start is that minimum, -40 in the seventh row. A range from -0.9 to 0.5 leaves
    // so little room that the volume control is switched off.
    const struct
    {
        const char *cpXml;
        double dVolume, dMin, dMax;
        bool bControl;
    } Cases[] = {
        {"<engine/>", -3.0102999566398125, -60, 0, true},
        {"<engine volume_min=\"-30\"/>", -3.0102999566398125, -60, 0, true},
        {"<engine volume_max=\"-20\"><defaults volume=\"-10\"/></engine>", -20, -60, -20, true},
        {"<engine volume_max=\"-20\"><defaults volume=\"-30\"/></engine>", -30, -60, -20, true},
        {"<engine direct_sdm=\"1\" volume_max=\"-20\"><defaults volume=\"-10\"/></engine>", -20, -60, -20, true},
        {"<engine direct_sdm=\"1\"><defaults volume=\"-10\"/></engine>", -3.0102999566398125, -60, 0, true},
        {"<engine volume_limit=\"-6\" volume_min=\"-40\"/>", -40, -40, -6, true},
        {"<engine volume_max=\"0.5\" volume_min=\"-0.9\"/>", -0.9, -0.9, 0.5, false},
        {"<engine><defaults volume=\"-12.5\"/></engine>", -12.5, -60, 0, true},
    };
    for (const auto &Case : Cases)
    {
        InitEnvironment Env;
        EngineLog Lines;
        InitializedEngine E(Case.cpXml);
        ASSERT_EQ(InitializeError(E.Engine), "");
        // Filled through the pointers below. They start at 0, so the -60 expected in most rows
        // cannot be left over from here.
        double dMin = 0, dMax = 0;
        E.Engine.GetVolumeRange(&dMin, &dMax);
        EXPECT_EQ(E.Engine.GetVolume(nullptr), Case.dVolume) << Case.cpXml;
        EXPECT_EQ(dMin, Case.dMin) << Case.cpXml;
        EXPECT_EQ(dMax, Case.dMax) << Case.cpXml;
        EXPECT_EQ(E.Engine.bVolumeControl, Case.bControl) << Case.cpXml;
        // The line is logged exactly when the control is off, so the flag and the log are checked
        // against each other.
        EXPECT_EQ(Lines.Count(' ', "Volume control disabled"), Case.bControl ? 0u : 1u);
    }
    InitEnvironment Env;
    EngineLog Lines;
    // No default volume is given, so the start volume in the log is the maximum itself, -1.
    InitializedEngine E("<engine gain_comp=\"-6\" volume_max=\"-1\" volume_scaler=\"0.5\"/>");
    ASSERT_EQ(InitializeError(E.Engine), "");
    // Decibels become a linear factor by 10^(dB / 20): -6 gives about 0.501187, and the log line
    // shows both forms.
    EXPECT_EQ(E.Engine.dGainComp, std::pow(10.0, -6.0 / 20.0));
    EXPECT_EQ(E.Engine.dVolumeScaler, 0.5);
    for (const char *cpLine : {"Volume max: -1", "Volume scaler: 0.5", "PCM gain compensation: 0.501187 (-6 dB)",
                               "Set volume: -1 +"})
        EXPECT_EQ(Lines.Count(' ', cpLine), 1u) << cpLine;
}
