// The filter, dither and modulator identifiers, the convolution engine kind,
// and the switches of a running chain: adaptive volume, the 20 kHz filter and
// convolution, the last also while a job thread filters under the block lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ImpulseWaveFiles.h"

namespace
{
// The using lines lift engine members into public view so the tests can set up state and read
// results directly. The inherited constructors take the settings element as a pointer, which may
// be null.
class clFilterEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::BlockMutex;
    using clTarvanelEngine::bConvolutionEnabled;
    using clTarvanelEngine::ConvolutionFilter;
    using clTarvanelEngine::dAdaptiveGain;
    using clTarvanelEngine::Filter20kOp;
    using clTarvanelEngine::iConvolutionType;

    int iSettingsChanged = 0;
    // Makes SettingsChanged() throw after it has counted, so iSettingsChanged also includes the
    // notifications that failed.
    bool bNotifyFails = false;
    void SettingsChanged() override
    {
        iSettingsChanged++;
        if (bNotifyFails)
            throw std::runtime_error("boom");
    }
    ~clFilterEngine() override
    {
        // One test points Transport at an object on its own stack, which the engine must not touch
        // while it is torn down. Both steps run here because the base destructor follows this body
        // and then finds no transport and a stopped engine, even where a test left it playing.
        Transport = nullptr;
        SetState(ENGINE_STOPPED);
    }
};

// The engine with settings strXml (an "engine" element; "" for none).
struct FilterEngineWith
{
    // An empty string leaves upElement null, so the engine is built with a null settings pointer.
    // That is a different case from an element that is present but has no children, such as
    // "<engine/>".
    explicit FilterEngineWith(const std::string &strXml = "")
    {
        if (!strXml.empty())
        {
            upElement = std::make_unique<clXmlElement>("engine");
            upElement->ParseString(clString(strXml.c_str()));
        }
        upEngine = std::make_unique<clFilterEngine>(upElement.get());
    }
    clFilterEngine *operator->() { return upEngine.get(); }

    // Keep this order: members are destroyed in reverse, so the engine goes first, while the
    // element it was given by raw pointer still exists.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clFilterEngine> upEngine;
};

// Every stored identifier in one line.
std::string Ids(clFilterEngine &E)
{
    // Each group reads first/second/current: the stored pair, then the one in force. After
    // SetFilter(2, 40) on a fresh engine the first group is "pcm 2/40/2". Comparing the whole line
    // also shows that a setter left the other identifiers alone.
    int32_t iA, iB, iC, iD;
    E.GetFilters(&iA, &iB);
    E.GetOversamplings(&iC, &iD);
    return "pcm " + std::to_string(iA) + "/" + std::to_string(iB) + "/" + std::to_string(E.GetFilter()) + " sdm " +
           std::to_string(iC) + "/" + std::to_string(iD) + "/" + std::to_string(E.GetOversampling()) + " dither " +
           std::to_string(E.GetDither()) + " modulator " + std::to_string(E.GetModulator());
}

// Turns a throwing call into a comparable string, with "" meaning that nothing was thrown. Only
// exceptions derived from std::exception are caught; others pass through to the test.
std::string FailureText(const std::function<void()> &fCall)
{
    try
    {
        fCall();
    }
    catch (const std::exception &X)
    {
        return X.what();
    }
    return "";
}

// A converter that remembers the convolution filter it was given last.
class clFilterWatchConverter : public clTarvanelDeltaSigma
{
public:
    // Null both before the first call and after a detach, since detaching passes a null filter.
    // iCalls tells the two apart.
    clFilter *pAttached = nullptr;
    int iCalls = 0;
    void SetConvolutionFilter(clFilter *pFilter) override
    {
        pAttached = pFilter;
        iCalls++;
        clTarvanelDeltaSigma::SetConvolutionFilter(pFilter);
    }
};

// A convolution filter that counts resets, and those that meet a Put.
class clResetWatchFilter : public clFilter
{
public:
    // Above zero only while Put() runs. The counters are atomic because the job thread calls Put()
    // while the test thread triggers Reset().
    std::atomic<int> iInsidePut{0};
    std::atomic<int> iResets{0};
    std::atomic<int> iResetsDuringPut{0};
    void Put(const double *dpSrc, int32_t lCount) override
    {
        iInsidePut++;
        clFilter::Put(dpSrc, lCount);
        iInsidePut--;
    }
    void Reset() override
    {
        // Checked before the base class resets, so a Reset() that arrives while another thread is
        // inside Put() is recorded as an overlap.
        if (iInsidePut > 0)
            iResetsDuringPut++;
        iResets++;
        clFilter::Reset();
    }
};

const char *cpConfigured = "<engine><convolution enabled=\"1\"/></engine>";

// Channels 0 and 1 with a watched converter and a 16-tap delay filter.
void AddConvolutionChannels(clFilterEngine &E, clFilterWatchConverter *(&pConverters)[2],
                            clResetWatchFilter *(&pFilters)[2])
{
    // A single 1.0 at index 3 among zeros gives back the input three samples later, at unchanged
    // level.
    std::vector<double> vecTaps(16, 0.0);
    vecTaps[3] = 1.0;
    for (int i = 0; i < 2; i++)
    {
        // The engine's slots hold these objects and nothing in the tests deletes them. The
        // caller's arrays keep plain pointers, of the watching types, for inspection only.
        pConverters[i] = new clFilterWatchConverter;
        E.DeltaSigma[i] = pConverters[i];
        pFilters[i] = new clResetWatchFilter;
        // ASSERT_TRUE compiles only in a function that returns void, so the created objects go
        // back through the array parameters.
        ASSERT_TRUE(pFilters[i]->Initialize(vecTaps.data(), int32_t(vecTaps.size()), OverlapAdd));
        E.ConvolutionFilter[i] = pFilters[i];
    }
}
}  // namespace

TEST(EngineFilters, IdentifierSettersStoreAndLog)
{
    const std::string strDefaults = "pcm 37/40/37 sdm 40/43/40 dither 5 modulator 13";
    const struct
    {
        const char *cpCall;
        std::function<void(clFilterEngine &)> fCall;
        const char *cpStored;
        const char *cpLine;
        // SetOversampling(5) is the one case with null here: the single-value form is accepted
        // while playing and paused, whereas the two-value form is refused.
        const char *cpRefusal;  // while playing; null: works in any state
    } Cases[] = {
        {"SetFilter(2, 40)", [](clFilterEngine &E) { E.SetFilter(2, 40); },
         "pcm 2/40/2 sdm 40/43/40 dither 5 modulator 13", "Set filter: 2 / 40",
         "clTarvanelEngine::SetFilter(): not in stopped state"},
        {"SetFilter(-3)", [](clFilterEngine &E) { E.SetFilter(-3); }, "pcm -3/-3/-3 sdm 40/43/40 dither 5 modulator 13",
         "Set filter: -3", "clTarvanelEngine::SetFilter(): not in stopped state"},
        {"SetOversampling(5, 9)", [](clFilterEngine &E) { E.SetOversampling(5, 9); },
         "pcm 37/40/37 sdm 5/9/5 dither 5 modulator 13", "Set oversampling: 5 / 9",
         "clTarvanelEngine::SetOversampling(): not in stopped state"},
        {"SetOversampling(5)", [](clFilterEngine &E) { E.SetOversampling(5); },
         "pcm 37/40/37 sdm 5/5/5 dither 5 modulator 13", "Set oversampling: 5", nullptr},
        {"SetDither(7)", [](clFilterEngine &E) { E.SetDither(7); }, "pcm 37/40/37 sdm 40/43/40 dither 7 modulator 13",
         "Set dither: 7", "clTarvanelEngine::SetDither(): not in stopped state"},
        {"SetModulator(-1)", [](clFilterEngine &E) { E.SetModulator(-1); },
         "pcm 37/40/37 sdm 40/43/40 dither 5 modulator -1", "Set modulator: -1",
         "clTarvanelEngine::SetModulator(): not in stopped state"},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpCall);
        FilterEngineWith E;
        // Stopped has to come last. The refused calls are compared with the defaults, which holds
        // only as long as no earlier call on this engine was accepted.
        for (EngineState eState : {ENGINE_PLAYING, ENGINE_PAUSED, ENGINE_STOPPED})
        {
            SCOPED_TRACE(eState);
            E->SetState(eState);
            // Built anew for each state, so a call accepted in all three states still counts as
            // one line each time.
            EngineLog Lines;
            const bool bRefused = eState != ENGINE_STOPPED && Case.cpRefusal != nullptr;
            EXPECT_EQ(FailureText([&] { Case.fCall(*E.upEngine); }), bRefused ? Case.cpRefusal : "");
            EXPECT_EQ(Ids(*E.upEngine), bRefused ? strDefaults : Case.cpStored);
            // A refused setter must throw, leave every identifier as it was and write no log line
            // for the change.
            EXPECT_EQ(Lines.Count(' ', Case.cpLine), bRefused ? 0u : 1u);
        }
    }
}

TEST(EngineFilters, FilterPairFollowsTheSourceRate)
{
    ImpulseWaveFolder Dir;
    const std::string strHigh = Dir.Path("high.wav"), strBase = Dir.Path("base.wav");
    // 0.05 seconds of a 440 Hz tone, which is 4800 frames here and 2205 in the 44100 Hz file. Only
    // the sample rate matters to the test.
    ImpulseWaveFolder::Sox("-n -r 96000 -c 2 -b 16 " + strHigh + " synth 0.05 sine 440");
    ImpulseWaveFolder::Sox("-n -r 44100 -c 2 -b 16 " + strBase + " synth 0.05 sine 440");
    FilterEngineWith E("<engine/>");
    E->Initialize(clString(""), false);
    ASSERT_TRUE(E->SetTransportLocked(4, strHigh.c_str()));
    E->SetFilter(2, 40);
    E->SetOversampling(3, 7);
    // The new pair does not look at the loaded 96000 Hz track: the first value applies until a
    // transport is set again.
    EXPECT_EQ(E->GetFilter(), 2);
    EXPECT_EQ(E->GetOversampling(), 3);
    // Setting the same track again makes the choice. At 96000 Hz the second value of each pair
    // applies, 40 and 7; the 44100 Hz track below brings back 2 and 3.
    ASSERT_TRUE(E->SetTransportLocked(4, strHigh.c_str()));
    EXPECT_EQ(E->GetFilter(), 40);
    EXPECT_EQ(E->GetOversampling(), 7);
    ASSERT_TRUE(E->SetTransportLocked(4, strBase.c_str()));
    EXPECT_EQ(E->GetFilter(), 2);
    EXPECT_EQ(E->GetOversampling(), 3);
}

TEST(EngineFilters, ConvolutionEngineKind)
{
    const struct
    {
        int32_t iValue;
        int32_t iKind;
        // Holds the log line of an accepted value or the exception text of a refused one; the test
        // picks the comparison by whether the call threw.
        const char *cpOutcome;
    } Cases[] = {{0, OverlapSave, "Set convolution: overlap-save"},
                 {1, OverlapAdd, "Set convolution: overlap-add"},
                 {2, OverlapAdd, "clTarvanelEngine::SetConvolution(): unknown convolution value"},
                 {-1, OverlapAdd, "clTarvanelEngine::SetConvolution(): unknown convolution value"}};
    FilterEngineWith E;
    // Unlike the filter identifiers, the engine kind can be changed while playing.
    E->SetState(ENGINE_PLAYING);
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.iValue);
        // Starting from overlap-add lets value 0 show a real change, and lets 2 and -1 show that a
        // refused value leaves the stored kind alone.
        E->iConvolutionType = OverlapAdd;
        EngineLog Lines;
        const std::string strError = FailureText([&] { E->SetConvolution(Case.iValue); });
        EXPECT_EQ(E->iConvolutionType, Case.iKind);
        if (strError.empty())
        {
            EXPECT_EQ(Lines.Count(' ', Case.cpOutcome), 1u);
        }
        else
        {
            EXPECT_EQ(strError, Case.cpOutcome);
            EXPECT_TRUE(Lines.Lines().empty());
        }
    }
}

TEST(EngineFilters, TwentyKilohertzFilterStartsFromSilence)
{
    FilterEngineWith E;
    clDSPOp *pOp = dspop_new();
    // A slot beyond the first two channels, so the test also shows that the restart reaches
    // further than a stereo pair.
    E->Filter20kOp[5] = pOp;
    // Each output is half the current sample plus half the previous one, so what the filter
    // remembers can be read from a single zero input.
    const double dTaps[2] = {0.5, 0.5};
    pOp->FIRAllocate(dTaps, 2);
    const auto Feed = [pOp](double dIn) {
        double dOut = 0.0;
        pOp->FIRFilter(&dOut, &dIn, 1);
        return dOut;
    };
    EngineLog Lines;
    Feed(1.0);
    E->Set20kFilter(true);
    // The 1.0 fed before the switch would give 0.5 here if its history had survived; switching on
    // clears it.
    EXPECT_EQ(Feed(0.0), 0.0);
    EXPECT_TRUE(E->Get20kFilter());
    EXPECT_EQ(Lines.Count(' ', "20 kHz filter enabled"), 1u);

    // On again: nothing happens, the history stays.
    Feed(1.0);
    E->Set20kFilter(true);
    // 0.5 * 0.0 + 0.5 * 1.0 = 0.5: the repeated call did not clear the history, which would be an
    // audible break in a running stream. It also adds no log line and no notification.
    EXPECT_EQ(Feed(0.0), 0.5);
    EXPECT_EQ(Lines.Count(' ', "20 kHz filter enabled"), 1u);
    EXPECT_EQ(E->iSettingsChanged, 1);

    E->Set20kFilter(false);
    EXPECT_FALSE(E->Get20kFilter());
    EXPECT_EQ(Lines.Count(' ', "20 kHz filter disabled"), 1u);
    EXPECT_EQ(E->iSettingsChanged, 2);

    E->bNotifyFails = true;
    // The exception from SettingsChanged() stays inside the setter, which logs it under its own
    // name. The filter remains on.
    EXPECT_NO_THROW(E->Set20kFilter(true));
    EXPECT_TRUE(E->Get20kFilter());
    EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::Set20kFilter(): boom"), 1u);
}

TEST(EngineFilters, AdaptiveVolumeTakesTheSourceGain)
{
    class clGainTransport : public clOneBitTransport
    {
    public:
        // In decibels: -6.0 becomes the factor 10^(-6/20), about 0.501.
        double GetGain() override { return -6.0; }
    } Track;
    FilterEngineWith E;
    // Track is declared before E and so outlives the engine.
    E->Transport = &Track;
    EngineLog Lines;
    E->SetAdaptiveVolume(true);  // before the initialisation: stored only
    EXPECT_TRUE(E->GetAdaptiveVolume());
    EXPECT_EQ(E->dAdaptiveGain, 1.0);
    E->InitializeWith(new clNullEngine(), new clNullEngine());
    // The flag is already true, yet this call is not skipped as a repeated Set20kFilter(true) is:
    // it computes the gain, logs a second line and notifies again.
    E->SetAdaptiveVolume(true);
    EXPECT_NEAR(E->dAdaptiveGain, std::pow(10.0, -6.0 / 20.0), 1e-15);
    EXPECT_EQ(Lines.Count(' ', "Adaptive volume enabled"), 2u);
    E->SetAdaptiveVolume(false);
    EXPECT_FALSE(E->GetAdaptiveVolume());
    // Switching off puts the factor back to exactly 1.0, so no gain from the track lingers.
    EXPECT_EQ(E->dAdaptiveGain, 1.0);
    EXPECT_EQ(Lines.Count(' ', "Adaptive volume disabled"), 1u);
    EXPECT_EQ(E->iSettingsChanged, 3);

    E->bNotifyFails = true;
    EXPECT_NO_THROW(E->SetAdaptiveVolume(true));
    EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::SetAdaptiveVolume(): boom"), 1u);
}

TEST(EngineFilters, ConvolutionIsConfiguredByItsEnabledAttribute)
{
    const struct
    {
        // An empty string here stands for an engine without a settings element, set up below as a
        // null XmlEngine.
        const char *cpXml;
        // A missing element or attribute and the value 0 mean off, and a nonzero integer such as
        // -2 means on. Text that is not an integer throws instead of counting as off.
        const char *cpOutcome;
    } Cases[] = {{"", "false"},
                 {"<engine/>", "false"},
                 {"<engine><convolution/></engine>", "false"},
                 {"<engine><convolution enabled=\"0\"/></engine>", "false"},
                 {"<engine><convolution enabled=\"1\"/></engine>", "true"},
                 {"<engine><convolution enabled=\"-2\"/></engine>", "true"},
                 {"<engine><convolution enabled=\"yes\"/></engine>", "clString::ToInt(): not an integer"}};
    FilterEngineWith E;
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpXml);
        clXmlElement Settings("engine");
        if (*Case.cpXml != 0)
            Settings.ParseString(clString(Case.cpXml));
        E->XmlEngine = *Case.cpXml != 0 ? &Settings : nullptr;
        std::string strOutcome;
        const std::string strError = FailureText([&] { strOutcome = E->IsConvolutionConfigured() ? "true" : "false"; });
        EXPECT_EQ(strError.empty() ? strOutcome : strError, Case.cpOutcome);
    }
}

TEST(EngineFilters, ConvSwitchAttachesDetachesAndResets)
{
    // Not configured: off, every converter detached, the filters restarted.
    {
        FilterEngineWith E("<engine><convolution enabled=\"0\"/></engine>");
        clFilterWatchConverter *pConverters[2];
        clResetWatchFilter *pFilters[2];
        AddConvolutionChannels(*E.upEngine, pConverters, pFilters);
        // One converter starts out attached, so the null found afterwards comes from a real
        // detach. Conv(true) has to do this although it asks for on, because the settings win.
        pConverters[0]->SetConvolutionFilter(pFilters[0]);
        E->bConvolutionEnabled = true;
        EngineLog Lines;
        EXPECT_FALSE(E->Conv(true));
        EXPECT_FALSE(E->GetFlag());
        // Conv() logs its outcome under '&', while the other setters use ' ' and caught
        // notification errors use '#'.
        EXPECT_EQ(Lines.Count('&', "Convolution disabled"), 1u);
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(pConverters[i]->pAttached, nullptr);
            EXPECT_EQ(pFilters[i]->iResets, 1);
        }
        EXPECT_EQ(E->iSettingsChanged, 1);
    }
    // Configured, filters not loaded yet: on, nothing attached.
    {
        FilterEngineWith E(cpConfigured);
        clFilterWatchConverter *pConverters[2];
        clResetWatchFilter *pFilters[2];
        AddConvolutionChannels(*E.upEngine, pConverters, pFilters);
        EngineLog Lines;
        EXPECT_TRUE(E->Conv(true));
        EXPECT_TRUE(E->GetFlag());
        EXPECT_EQ(Lines.Count('&', "Convolution enabled"), 1u);
        // bConvolutionEnabled is still false, so the switch is remembered and reported as on, but
        // the converters are not called at all.
        EXPECT_EQ(pConverters[0]->iCalls + pConverters[1]->iCalls, 0);

        // Loaded: each converter gets its channel's filter; off detaches and
        // restarts them.
        E->bConvolutionEnabled = true;
        // Calling Conv(true) while already on is not a no-op: this is how filters that became
        // available later get attached.
        EXPECT_TRUE(E->Conv(true));
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(pConverters[i]->pAttached, pFilters[i]);
        EXPECT_FALSE(E->Conv(false));
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(pConverters[i]->pAttached, nullptr);
            // Still one reset after two calls with on and one with off: attaching leaves a
            // filter's history alone, and only switching off restarts it.
            EXPECT_EQ(pFilters[i]->iResets, 1);
        }
        EXPECT_EQ(Lines.Count('&', "Convolution disabled"), 1u);

        // A failing notification is logged; the switch holds.
        E->bNotifyFails = true;
        EXPECT_TRUE(E->Conv(true));
        EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::Conv(): boom"), 1u);
    }
    // A bad attribute fails the command behind its prefix.
    {
        FilterEngineWith E("<engine><convolution enabled=\"on\"/></engine>");
        EXPECT_EQ(FailureText([&] { E->Conv(true); }), "clTarvanelEngine::Conv(): clString::ToInt(): not an integer");
        EXPECT_FALSE(E->GetFlag());
        // The failed command must not leave EngineMutex held. The lock taken by this check is
        // given back at once.
        EXPECT_TRUE(E->EngineMutex.TryLock());
        E->EngineMutex.Unlock();
    }
}

// Switching while blocks run: a job thread filters under the block lock as the
// per-channel jobs do, so no reset may land inside a Put.
TEST(EngineFilters, ConvSwitchedWhileBlocksRun)
{
    FilterEngineWith E(cpConfigured);
    clFilterWatchConverter *pConverters[2];
    clResetWatchFilter *pFilters[2];
    AddConvolutionChannels(*E.upEngine, pConverters, pFilters);
    // Marks the filters as loaded, so every switch below really attaches or detaches them.
    E->bConvolutionEnabled = true;

    std::atomic<bool> bStop{false};
    std::atomic<int64_t> llBlocks{0};
    std::thread Job([&] {
        std::vector<double> vecIn(64, 0.25), vecOut(64);
        while (!bStop)
        {
            {
                // The inner block ends Guard's life before the yield, so the lock is free between
                // blocks and Conv() can get its turn.
                clSafeMutex Guard(&E->BlockMutex);
                Guard.Lock();
                for (clResetWatchFilter *pFilter : pFilters)
                {
                    pFilter->Put(vecIn.data(), int32_t(vecIn.size()));
                    // Takes out all finished output, so it does not pile up over thousands of
                    // blocks.
                    while (pFilter->Get(vecOut.data(), int32_t(vecOut.size())))
                        ;
                }
                llBlocks++;
            }
            // A playback thread waits for its device between blocks; without
            // a pause the relock starves the switches on a loaded machine.
            std::this_thread::yield();
        }
    });
    // Each switch waits for a further block, so the job thread runs all along.
    // The deadline only ends a hang.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int iSwitches = 0;
    for (; iSwitches < 1000 && std::chrono::steady_clock::now() < tEnd; iSwitches++)
    {
        const int64_t llBefore = llBlocks;
        while (llBlocks == llBefore && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::yield();
        // Even rounds switch on and odd rounds off, and Conv() returns the state it reached. A
        // mismatch leaves the loop early, so the count of 1000 below fails. Do not return from
        // inside this loop: destroying a thread that was not joined ends the whole program.
        if (E->Conv(iSwitches % 2 == 0) != (iSwitches % 2 == 0))
            break;
    }
    bStop = true;
    // Joining before the checks means the counters are final when they are read.
    Job.join();
    EXPECT_EQ(iSwitches, 1000);
    EXPECT_GE(llBlocks.load(), 1000);
    for (clResetWatchFilter *pFilter : pFilters)
    {
        // Of the rounds 0 to 999, the 500 odd ones switch off, and each restarts both filters
        // once.
        EXPECT_EQ(pFilter->iResets, 500);
        // Stays 0 only if Conv() resets the filters under the same BlockMutex that the job thread
        // holds around Put().
        EXPECT_EQ(pFilter->iResetsDuringPut, 0);
    }
}
