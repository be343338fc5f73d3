/*
 * Checks that clEnvironment reads, sets and removes variables of the real process environment, and
 * that its errors carry the right message and code. After a change, the tests ask clEnvironment
 * and also getenv through Raw, so a value kept only inside clEnvironment would be noticed. The
 * environment and the writer function set by platform::SetEnvironmentWriter are shared by the
 * whole process, so each test has to leave them as it found them. One test runs readers and
 * writers in parallel, and the last one checks the version numbers from GetWin32Version.
 */
#include "system/clEnvironment.h"

#include "core/clException.h"
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The leading "=" keeps a variable that is set apart from a missing one, whatever its value: "1"
// gives "=1", the value "unset" gives "=unset", and a null pointer gives "unset".
std::string State(const char *cpValue)
{
    if (cpValue == nullptr)
        return "unset";
    std::string strState = "=";
    strState += cpValue;
    return strState;
}

// Removes the test's variables before and after it.
class clEnvironmentTest : public testing::Test
{
protected:
    // Clear removes only these names. A test that uses another variable must add it here or remove
    // it itself, as the thread test does.
    static constexpr const char *cpNames[] = {"TV_ENV_A", "TV_ENV_B", "TV_ENV_LONG"};
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Calls unsetenv directly, so the cleaning does not depend on the class under test. Removing a
    // missing variable is no error.
    static void Clear()
    {
        for (const char *cpName : cpNames)
            unsetenv(cpName);
    }
};

// State of a variable as the process environment itself sees it: "unset"
// or "=" and the value.
std::string Raw(const char *cpName)
{
    return State(getenv(cpName));
}

// Calls that throw nothing are recorded as a failure, and an exception of another type passes
// through and fails the test.
void ExpectThrown(const std::function<void()> &Call, const char *cpMessage, int iCode)
{
    try
    {
        Call();
        ADD_FAILURE() << "nothing thrown, expected " << cpMessage;
    }
    catch (const clXEnvironment &e)
    {
        EXPECT_STREQ(e.what(), cpMessage);
        EXPECT_EQ(e.GetErrorCode(), iCode);
    }
}

}  // namespace

TEST_F(clEnvironmentTest, SetGetRemove)
{
    // Each step acts on TV_ENV_A; then the variable's state is checked.
    struct Step
    {
        const char *cpName;
        std::function<void()> Act;
        // When false, the variable must be missing from the process environment, and cpValue is
        // compared only with what GetValue returns.
        bool bSet;
        const char *cpValue;
    } Steps[] = {
        {"missing", [] {}, false, ""},
        {"set", [] { clEnvironment::SetValue("TV_ENV_A", "1", true); }, true, "1"},
        {"overwrite", [] { clEnvironment::SetValue("TV_ENV_A", "0", true); }, true, "0"},
        {"keep existing", [] { clEnvironment::SetValue("TV_ENV_A", "5", false); }, true, "0"},
        {"empty value", [] { clEnvironment::SetValue("TV_ENV_A", "", true); }, true, ""},
        {"empty value is kept", [] { clEnvironment::SetValue("TV_ENV_A", "7", false); }, true, ""},
        {"remove", [] { clEnvironment::Remove("TV_ENV_A"); }, false, ""},
        {"remove missing", [] { clEnvironment::Remove("TV_ENV_A"); }, false, ""},
        {"set missing without overwrite", [] { clEnvironment::SetValue("TV_ENV_A", "4", false); }, true, "4"},
        {"null value deletes", [] { clEnvironment::SetValue("TV_ENV_A", nullptr, true); }, false, ""},
        {"blanks and symbols", [] { clEnvironment::SetValue("TV_ENV_A", " a=b;c ", true); }, true, " a=b;c "},
        {"set by the process", [] { setenv("TV_ENV_A", "raw", 1); }, true, "raw"},
    };
    // The steps run in order and each starts from the state the one before left. "keep existing",
    // for example, tries to set "5" over "0" without overwriting and must still find "0".
    for (const Step &s : Steps)
    {
        // Adds the step's name to any failure message of this round.
        SCOPED_TRACE(s.cpName);
        s.Act();
        EXPECT_EQ(clEnvironment::IsSet("TV_ENV_A"), s.bSet);
        clString strValue = clEnvironment::GetValue("TV_ENV_A");
        EXPECT_STREQ(strValue.c_str(), s.cpValue);
        // The process environment itself tells empty from missing.
        EXPECT_EQ(Raw("TV_ENV_A"), State(s.bSet ? s.cpValue : nullptr));
    }
    // No step touches this variable, so it shows that the calls affect only the name they are
    // given.
    EXPECT_FALSE(clEnvironment::IsSet("TV_ENV_B"));
}

TEST_F(clEnvironmentTest, LongValues)
{
    // 32767 characters are the most that GetValue returns.
    std::string strLongest(32767, 'v');
    clEnvironment::SetValue("TV_ENV_LONG", strLongest.c_str(), true);
    clString strValue = clEnvironment::GetValue("TV_ENV_LONG");
    EXPECT_EQ(strValue.GetLength(), 32767u);
    EXPECT_EQ(strLongest, strValue.c_str());

    // One character more can still be stored and found by IsSet; only reading it fails, with
    // ERANGE. The end of the expected message is the C library's text for that code.
    std::string strTooLong(32768, 'w');
    clEnvironment::SetValue("TV_ENV_LONG", strTooLong.c_str(), true);
    EXPECT_TRUE(clEnvironment::IsSet("TV_ENV_LONG"));
    ExpectThrown([] { clEnvironment::GetValue("TV_ENV_LONG"); },
                 "clEnvironment::GetValue(): GetEnvironmentVariable(): Numerical result out of range",
                 ERANGE);
}

TEST_F(clEnvironmentTest, RefusedNames)
{
    // "TV=ENV" cannot be a name because "=" separates name and value in the environment. Lookups
    // treat such a name as not set, while every write throws with EINVAL.
    for (const char *cpName : {"", "TV=ENV"})
    {
        SCOPED_TRACE(cpName);
        EXPECT_FALSE(clEnvironment::IsSet(cpName));
        EXPECT_STREQ(clEnvironment::GetValue(cpName).c_str(), "");
        ExpectThrown([&] { clEnvironment::SetValue(cpName, "1", true); },
                     "clEnvironment::SetValue(): SetEnvironmentVariable(): Invalid argument", EINVAL);
        // The name is refused without overwriting too, so the call does not simply pass because
        // nothing would be replaced.
        ExpectThrown([&] { clEnvironment::SetValue(cpName, "1", false); },
                     "clEnvironment::SetValue(): SetEnvironmentVariable(): Invalid argument", EINVAL);
        ExpectThrown([&] { clEnvironment::Remove(cpName); },
                     "clEnvironment::Remove(): SetEnvironmentVariable(): Invalid argument", EINVAL);
    }
    // Had "TV=ENV" been stored as it stands, the environment would show a variable TV whose value
    // begins with "ENV".
    EXPECT_EQ(Raw("TV"), "unset");
}

TEST_F(clEnvironmentTest, ThreadsReadAndWriteAtOnce)
{
    // Writers keep adding and deleting variables, which makes the process
    // grow and shrink its environment while readers look values up.
    std::atomic<bool> bStop{false};
    // The threads only count their mismatches here, and the total is checked once all of them are
    // joined.
    std::atomic<int> iWrong{0};
    // Set before the threads start and written by none of them, so the readers must find this
    // value every time, however the environment is moved around them.
    clEnvironment::SetValue("TV_ENV_B", "steady", true);
    std::vector<std::thread> vecThreads;
    for (int iThread = 0; iThread < 4; iThread++)
        vecThreads.emplace_back([&, iThread] {
            // Each writer has a variable of its own, so it must read back exactly what it has just
            // written, and find nothing after removing it.
            std::string strName = std::string("TV_ENV_THREAD_") + std::to_string(iThread);
            for (int iRound = 0; iRound < 2000; iRound++)
            {
                std::string strValue = std::to_string(iRound);
                clEnvironment::SetValue(strName.c_str(), strValue.c_str(), true);
                if (strValue != clEnvironment::GetValue(strName.c_str()).c_str())
                    iWrong++;
                // The Remove of the last round also cleans up, as the fixture does not know these
                // names.
                clEnvironment::Remove(strName.c_str());
                if (clEnvironment::IsSet(strName.c_str()))
                    iWrong++;
            }
        });
    for (int iThread = 0; iThread < 4; iThread++)
        vecThreads.emplace_back([&] {
            while (!bStop)
                if (std::string("steady") != clEnvironment::GetValue("TV_ENV_B").c_str())
                    iWrong++;
        });
    // The writers at 0 to 3 are joined first, while the readers still run. The readers at 4 to 7
    // loop until bStop is set, so joining them before that would wait forever.
    for (int iThread = 0; iThread < 4; iThread++)
        vecThreads[iThread].join();
    bStop = true;
    for (size_t sizeThread = 4; sizeThread < vecThreads.size(); sizeThread++)
        vecThreads[sizeThread].join();
    EXPECT_EQ(iWrong, 0);
}

// A writer the caller sets takes every set and delete (and its failure with
// its errno); once it is cleared, setenv and unsetenv serve again.
namespace
{
// Stands outside the function because the writer is a plain function pointer and cannot carry
// state of its own.
std::vector<std::string> vecWritten;

bool RecordingWriter(const char *cpName, const char *cpValue)
{
    // Records the call before the failure below, so refused writes are listed too. A null value
    // means deletion: "TV_ENV_A deleted".
    vecWritten.push_back(std::string(cpName) + (cpValue != nullptr ? std::string("=") + cpValue : " deleted"));
    if (std::string(cpName) == "TV_ENV_LONG")
    {
        // Plays a failing write. errno is set right before the return because its value becomes
        // the error code of the exception.
        errno = ENOMEM;
        return false;
    }
    // Other names are really written, so that later calls see the change; the kept value "1" in
    // the test below depends on it.
    return cpValue != nullptr ? setenv(cpName, cpValue, 1) == 0 : unsetenv(cpName) == 0;
}
}  // namespace

TEST_F(clEnvironmentTest, WritesGoThroughTheWriterWhileOneIsSet)
{
    vecWritten.clear();
    platform::SetEnvironmentWriter(&RecordingWriter);
    clEnvironment::SetValue("TV_ENV_A", "1", true);
    // Kept without a write: the variable is set and may stay.
    clEnvironment::SetValue("TV_ENV_A", "2", false);
    clEnvironment::Remove("TV_ENV_A");
    ExpectThrown([] { clEnvironment::SetValue("TV_ENV_LONG", "x", true); },
                 "clEnvironment::SetValue(): SetEnvironmentVariable(): Cannot allocate memory", ENOMEM);
    // The writer would otherwise stay in place for the tests that follow. From here on writes go
    // straight to the environment.
    platform::SetEnvironmentWriter(nullptr);
    clEnvironment::SetValue("TV_ENV_B", "3", true);
    // "TV_ENV_A=2" is absent because that call wrote nothing, and "TV_ENV_B=3" because the writer
    // was already cleared. The failed write is listed, but its variable stays unset.
    EXPECT_EQ(vecWritten, (std::vector<std::string>{"TV_ENV_A=1", "TV_ENV_A deleted", "TV_ENV_LONG=x"}));
    EXPECT_EQ(Raw("TV_ENV_A"), "unset");
    EXPECT_EQ(Raw("TV_ENV_B"), "=3");
    EXPECT_EQ(Raw("TV_ENV_LONG"), "unset");
}

TEST(GetWin32Version, ReportsWindows10)
{
    // Starting from -1 shows that the call fills in both numbers, including the minor version 0.
    int32_t iMajor = -1;
    int32_t iMinor = -1;
    EXPECT_EQ(GetWin32Version(iMajor, iMinor), 0);
    EXPECT_EQ(iMajor, 10);
    EXPECT_EQ(iMinor, 0);
}
