/*
 * Checks how the engine's command frames turn failures into error texts or log lines, using an
 * engine subclass whose commands run a replaceable body. A test installs a body that throws,
 * issues the command, and then compares the text, the stored setting and the state of the mutex.
 * Translate adds the prefix, Locked also holds the engine mutex, StoppedOnly checks the state
 * before running the body, and OptionSetter logs a failure instead of passing it on. The last test
 * covers the guards that throw when the back-end, the source or the initialisation is missing.
 */
#include "EngineTestSupport.h"

#include <functional>
#include <stdexcept>

namespace
{
// Commands written in the four frames; each body runs fBody, which the
// tests set to throw.
class clFramedEngine : public clTestEngine
{
public:
    // Does nothing by default, so a command succeeds until a test replaces it.
    std::function<void()> fBody = [] {};
    bool bLockHeldInBody = false;
    int iSettingsChanged = 0;

    void Pause() override
    {
        Locked<std::exception>("clTarvanelEngine::Pause(): ", [this] {
            // Probed before fBody runs, so the result is recorded even when the body throws.
            bLockHeldInBody = !LockableElsewhere();
            fBody();
        });
    }
    // The template argument names the exception family whose text is kept behind the first prefix;
    // anything else becomes "unknown exception" behind the second.
    void Eject() override { Translate<clException>("clTarvanelEngine::Eject(): ", "clTarvanelEngine::Eject(): ", fBody); }
    bool Next() override
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // The two prefixes differ here, the first without "cl", so the tests can see which one was
        // used. The lambda's bool comes back through Translate as the result of Next.
        return Translate<std::exception>("TarvanelEngine::Next(): ", "clTarvanelEngine::Next(): ", [this] {
            fBody();
            return true;
        });
    }
    void SetFilter(int32_t iFilter) override
    {
        StoppedOnly<clException>("clTarvanelEngine::SetFilter(): ", [&] {
            // Runs before the assignment, so a throwing body leaves iPcmFilter at its old value.
            // SetRepeat relies on the same order.
            fBody();
            iPcmFilter = iFilter;
        });
    }
    void SetRepeat(int32_t iMode) override
    {
        OptionSetter("clTarvanelEngine::SetRepeat(): ", [&] {
            fBody();
            iRepeat = iMode;
        });
    }
    // Stands in for the engine's hook and counts its calls, which shows that OptionSetter reports
    // a change after a success and not after a failure.
    void SettingsChanged() override { iSettingsChanged++; }
    // RequireEngine either throws with the given prefix or returns the back-end, so its result can
    // be used directly.
    uint32_t GetBits() override { return RequireEngine("clTarvanelEngine::GetBits(): ")->GetBits(); }
    bool FullSDM() override { return RequireTransport("clTarvanelEngine::FullSDM(): ")->IsSDM(); }
    bool IsModeSDM() override
    {
        RequireInitialized("clTarvanelEngine::IsModeSDM(): ");
        return false;
    }

    // Whether another thread can take EngineMutex now.
    bool LockableElsewhere()
    {
        bool bTaken = false;
        // The probe needs a thread of its own: a mutex that its owner may take again would let
        // TryLock succeed on the calling thread and hide the lock.
        std::thread Other([&] {
            bTaken = EngineMutex.TryLock();
            if (bTaken)
                EngineMutex.Unlock();
        });
        // Joining first makes the write to bTaken visible here and ends the thread's use of the
        // local variable.
        Other.join();
        return bTaken;
    }
};
}  // namespace

TEST(TarvanelEngineFrames, TranslationPrefixesOnceAndNamesTheUnknown)
{
    struct Case
    {
        const char *cpWhat;
        std::function<void()> fThrow;
        const char *cpPause;  // locked, every standard exception
        const char *cpEject;  // clException only
        const char *cpNext;   // its own prefix
    };
    // The rows go from the engine's own exception to a thrown int. A std::runtime_error keeps
    // "boom" in Pause and Next, which accept std::exception, but is unknown to Eject, which
    // accepts clException only. The int is unknown to all three, and Next then uses its second
    // prefix.
    const Case Cases[] = {
        {"engine text", [] { throw clXTarvanelEngine("Empty transport"); }, "clTarvanelEngine::Pause(): Empty transport",
         "clTarvanelEngine::Eject(): Empty transport", "TarvanelEngine::Next(): Empty transport"},
        {"other family", [] { throw clXString("clString::ToInt(): not an integer"); },
         "clTarvanelEngine::Pause(): clString::ToInt(): not an integer",
         "clTarvanelEngine::Eject(): clString::ToInt(): not an integer",
         "TarvanelEngine::Next(): clString::ToInt(): not an integer"},
        {"standard", [] { throw std::runtime_error("boom"); }, "clTarvanelEngine::Pause(): boom",
         "clTarvanelEngine::Eject(): unknown exception", "TarvanelEngine::Next(): boom"},
        {"not an exception", [] { throw 7; }, "clTarvanelEngine::Pause(): unknown exception",
         "clTarvanelEngine::Eject(): unknown exception", "clTarvanelEngine::Next(): unknown exception"},
    };
    clFramedEngine E;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpWhat);
        E.fBody = C.fThrow;
        EXPECT_EQ(EngineErrorText([&] { E.Pause(); }), C.cpPause);
        EXPECT_EQ(EngineErrorText([&] { E.Eject(); }), C.cpEject);
        EXPECT_EQ(EngineErrorText([&] { E.Next(); }), C.cpNext);
    }
}

TEST(TarvanelEngineFrames, LockedCommandHoldsTheMutexOnlyWhileItRuns)
{
    clFramedEngine E;
    E.Pause();
    EXPECT_TRUE(E.bLockHeldInBody);
    EXPECT_TRUE(E.LockableElsewhere());
    E.fBody = [] { throw std::runtime_error("boom"); };
    // Reset so that the true below has to come from the throwing run.
    E.bLockHeldInBody = false;
    EXPECT_THROW(E.Pause(), clXTarvanelEngine);
    EXPECT_TRUE(E.bLockHeldInBody);
    // The exception has left Pause by now, so the lock must have been released on the way out as
    // well.
    EXPECT_TRUE(E.LockableElsewhere());
}

TEST(TarvanelEngineFrames, StoppedOnlySetterRefusesAsWrittenAndChangesNothing)
{
    clFramedEngine E;
    for (EngineState eState : {ENGINE_PAUSED, ENGINE_PLAYING, ENGINE_STOP_REQUESTED, ENGINE_IDLE, ENGINE_FAILED})
    {
        SCOPED_TRACE(eState);
        E.SetState(eState);
        // The body is still the harmless default, so the refusal comes from the frame's state
        // check. 37 is the filter this engine starts with.
        EXPECT_EQ(EngineErrorText([&] { E.SetFilter(12); }), "clTarvanelEngine::SetFilter(): not in stopped state");
        EXPECT_EQ(E.GetFilter(), 37);
    }
    E.SetState(ENGINE_STOPPED);
    E.SetFilter(12);
    EXPECT_EQ(E.GetFilter(), 12);
    E.fBody = [] { throw clXTarvanelEngine("bad id"); };
    // In the stopped state the body does run, and its own text gets the same prefix as a refusal.
    EXPECT_EQ(EngineErrorText([&] { E.SetFilter(3); }), "clTarvanelEngine::SetFilter(): bad id");
    EXPECT_EQ(E.GetFilter(), 12);
}

TEST(TarvanelEngineFrames, OptionSetterLogsInsteadOfThrowing)
{
    clFramedEngine E;
    {
        EngineLog Lines;
        E.SetRepeat(2);
        EXPECT_EQ(E.GetRepeat(), 2);
        EXPECT_EQ(E.iSettingsChanged, 1);
        EXPECT_TRUE(Lines.Lines().empty());
    }
    struct Case
    {
        std::function<void()> fThrow;
        const char *cpLine;
    };
    const Case Cases[] = {{[] { throw std::runtime_error("no room"); }, "clTarvanelEngine::SetRepeat(): no room"},
                          {[] { throw 1; }, "clTarvanelEngine::SetRepeat(): unknown exception"}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpLine);
        EngineLog Lines;
        E.fBody = C.fThrow;
        EXPECT_NO_THROW(E.SetRepeat(1));
        // Still the 2 from the successful call, because the body throws before the assignment.
        EXPECT_EQ(E.GetRepeat(), 2);
        EXPECT_EQ(E.iSettingsChanged, 1);
        // Failures are logged under the mark '#', ordinary lines under ' '.
        EXPECT_EQ(Lines.Count('#', C.cpLine), 1u);
    }
}

TEST(TarvanelEngineFrames, GuardedGettersNameWhatIsMissing)
{
    clFramedEngine E;
    EXPECT_EQ(EngineErrorText([&] { E.GetBits(); }), "clTarvanelEngine::GetBits(): AEngine == NULL");
    EXPECT_EQ(EngineErrorText([&] { E.FullSDM(); }), "clTarvanelEngine::FullSDM(): Transport == NULL");
    EXPECT_EQ(EngineErrorText([&] { E.IsModeSDM(); }), "clTarvanelEngine::IsModeSDM(): not initialized");

    clOneBitTransport Track;
    E.Transport = &Track;
    E.InitializeWith(new clNullEngine(), new clNullEngine());
    EXPECT_EQ(EngineErrorText([&] { E.GetBits(); }), "");
    EXPECT_EQ(EngineErrorText([&] { E.FullSDM(); }), "");
    EXPECT_EQ(EngineErrorText([&] { E.IsModeSDM(); }), "");
    // Track is declared after E and is destroyed first, so the engine must let go of it here.
    E.Transport = nullptr;
}
