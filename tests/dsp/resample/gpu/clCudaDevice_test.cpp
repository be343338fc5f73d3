#include "dsp/resample/gpu/clCudaDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/clException.h"
#include "core/clMutex.h"
#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

constexpr eCudaClass AllClasses[] = {eCudaClass::Polyphase, eCudaClass::ClosedInterpolator, eCudaClass::Filter};

clCudaDeviceProp Device(int32_t iMajor, int32_t iMinor, int32_t iThreads = 1024)
{
    clCudaDeviceProp Prop;
    Prop.iMajor = iMajor;
    Prop.iMinor = iMinor;
    Prop.iMaxThreadsPerBlock = iThreads;
    return Prop;
}

class SelectDeviceTest : public GpuEnvironment
{
};

}  // namespace

// Which classes the switches enable, on a machine with one capable device.
TEST_F(SelectDeviceTest, SwitchesEnableClasses)
{
    const struct
    {
        const char *cpGeneral, *cpPolyphase, *cpClosed, *cpFilter;
        int32_t aWant[3];  // polyphase, closed-form, convolution
    } Cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {-1, -1, -1}},
        {"1", nullptr, nullptr, nullptr, {0, 0, 0}},
        {"0", nullptr, nullptr, nullptr, {-1, -1, -1}},
        {"1", "0", nullptr, nullptr, {-1, 0, 0}},   // polyphase on the processor only
        {"0", nullptr, nullptr, "1", {-1, -1, 0}},  // convolution only
        {nullptr, nullptr, "1", nullptr, {-1, 0, -1}},
        {"", "", "", "", {-1, -1, -1}},
        {"1", "", "", "", {0, 0, 0}},                // empty class switches leave it to DSP_USE_CUDA
        {"0x10", "010", "-3", "0", {0, 0, -1}},      // integers in any base; "0" disables
    };
    for (const auto &c : Cases)
    {
        clCudaDevice::Forget();
        Switch("DSP_USE_CUDA", c.cpGeneral);
        Switch("DSP_POLYPHASE_USE_CUDA", c.cpPolyphase);
        Switch("DSP_CLOSEDINTERPOLATOR_USE_CUDA", c.cpClosed);
        Switch("DSP_FILTER_USE_CUDA", c.cpFilter);
        for (size_t k = 0; k < 3; k++)
        {
            EXPECT_EQ(clCudaDevice::SelectDevice(AllClasses[k]), c.aWant[k])
                << "class " << k << " general " << (c.cpGeneral ? c.cpGeneral : "(unset)");
            EXPECT_EQ(clCudaDevice::GetIndex(AllClasses[k]), c.aWant[k]);
        }
    }
}

TEST_F(SelectDeviceTest, AutomaticChoiceIsRememberedUntilDisabled)
{
    Fake.SetDevices({Device(6, 1), Device(8, 6)});
    Switch("DSP_USE_CUDA", "1");
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Filter), 1);
    EXPECT_EQ(Fake.GetDeviceFlags(), 20u);  // blocking sync, keep local memory
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallGetDeviceCount), 1);
    // Remembered: the runtime is not asked again.
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Filter), 1);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallGetDeviceCount), 1);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallSetDeviceFlags), 1);
    // Each class remembers its own.
    EXPECT_EQ(clCudaDevice::GetIndex(eCudaClass::Polyphase), -1);
    // Cleared switch: the device is forgotten.
    Switch("DSP_USE_CUDA", nullptr);
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Filter), -1);
    EXPECT_EQ(clCudaDevice::GetIndex(eCudaClass::Filter), -1);
    Switch("DSP_USE_CUDA", "1");
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Filter), 1);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallGetDeviceCount), 2);
}

TEST_F(SelectDeviceTest, ExplicitDeviceIndex)
{
    Switch("DSP_USE_CUDA", "1");
    // Taken as it is, with no question to the runtime, even past the devices present.
    Switch("DSP_CUDA_DEVICE", "3");
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), 3);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallGetDeviceCount), 0);
    // -1 asks for an automatic choice again at this call.
    Switch("DSP_CUDA_DEVICE", "-1");
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), 0);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallGetDeviceCount), 1);
    // Unset: the remembered index stays.
    Switch("DSP_CUDA_DEVICE", "2");
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), 2);
    Switch("DSP_CUDA_DEVICE", nullptr);
    EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), 2);
}

// What the runtime answers, and the choice that follows.
TEST_F(SelectDeviceTest, RuntimeAnswers)
{
    const struct
    {
        const char *cpWhat;
        int32_t iCountResult;  // 0: the devices answer
        std::vector<clCudaDeviceProp> Devices;
        int32_t iFlagsResult;
        int32_t iChooseResult;
        int32_t iWant;
        const char *cpLog;  // a line that must be logged, or null
    } Cases[] = {
        {"no driver", 35, {Device(8, 0)}, 0, 0, -1, "cudaGetDeviceCount() error 35"},
        {"stub driver", 34, {Device(8, 0)}, 0, 0, -1, "cudaGetDeviceCount() error 34"},
        {"driver without device", 0, {}, 0, 0, -2, "cudaGetDeviceCount() error 100"},
        {"flags refused", 0, {Device(8, 0)}, 3, 0, -3, "cudaSetDeviceFlags() error 3"},
        {"flags on an active device", 0, {Device(8, 0)}, 708, 0, 0, nullptr},
        {"chooser fails, first capable", 0, {Device(7, 0), Device(7, 5), Device(9, 0)}, 0, 1, 1, "device 0 has compute capability 7.0"},
        {"only old devices", 0, {Device(5, 2), Device(6, 1)}, 0, 0, -4, "no device of compute capability 7.5"},
        {"chooser fails, only old", 0, {Device(3, 0)}, 0, 1, -4, "device 0 has compute capability 3.0, below 7.5"},
        {"newest chosen", 0, {Device(7, 5), Device(12, 0)}, 0, 0, 1, nullptr},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWhat);
        clCudaFake Local;
        clCudaApi::Set(&Local);
        Local.SetDevices(c.Devices);
        Local.SetDeviceCountResult(c.iCountResult);
        // The fake fails a call once: armed for every choice.
        auto Arm = [&] {
            if (c.iFlagsResult != 0)
                Local.FailCall(clCudaFake::CallSetDeviceFlags, c.iFlagsResult);
            if (c.iChooseResult != 0)
                Local.FailCall(clCudaFake::CallChooseDevice, c.iChooseResult);
        };
        Arm();
        clCudaDevice::Forget();
        Lines.clear();
        Switch("DSP_USE_CUDA", "1");
        EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), c.iWant);
        EXPECT_EQ(clCudaDevice::GetIndex(eCudaClass::Polyphase), c.iWant >= 0 ? c.iWant : -1);
        if (c.cpLog != nullptr)
            EXPECT_EQ(LinesWith(std::string("clPolyphaseCuda::SelectDevice(): ") + c.cpLog), 1u);
        else
            EXPECT_TRUE(Lines.empty()) << Lines.front();
        // Asked again: the same answer without asking the runtime or logging;
        // a failure is asked and logged afresh once forgotten, and after the
        // class was switched off and on.
        Lines.clear();
        EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), c.iWant);
        EXPECT_TRUE(Lines.empty()) << Lines.front();
        if (c.iWant < 0)
        {
            clCudaDevice::ForgetFailures();
            Arm();
            EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), c.iWant);
            Switch("DSP_USE_CUDA", "0");
            EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), -1);
            Switch("DSP_USE_CUDA", "1");
            Arm();
            EXPECT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), c.iWant);
            EXPECT_EQ(LinesWith(c.cpLog), 2u);
        }
        clCudaApi::Set(&Fake);
    }
}

TEST_F(SelectDeviceTest, BadSwitchValuesThrowAndReleaseTheLock)
{
    const struct
    {
        const char *cpName, *cpValue;
    } Cases[] = {{"DSP_USE_CUDA", "yes"}, {"DSP_FILTER_USE_CUDA", "1x"}, {"DSP_CUDA_DEVICE", "first"}};
    for (const auto &c : Cases)
    {
        for (const char *cpName : GpuSwitches)
            Switch(cpName, nullptr);
        Switch("DSP_USE_CUDA", "1");
        Switch(c.cpName, c.cpValue);
        try
        {
            clCudaDevice::SelectDevice(eCudaClass::Filter);
            ADD_FAILURE() << c.cpName << "=" << c.cpValue << " did not throw";
        }
        catch (const clXString &e)
        {
            EXPECT_STREQ(e.what(), "clString::ToInt(): not an integer");
        }
    }
    // The library mutex was released: another thread can take it.
    std::thread Other([] {
        clSafeMutex Guard(dsp_lock);
        EXPECT_TRUE(Guard.TryLock());
    });
    Other.join();
}

TEST_F(SelectDeviceTest, SetUpMakesTheDeviceCurrentAndCapsThreads)
{
    Fake.SetDevices({Device(8, 0, 1024), Device(7, 5, 192)});
    Switch("DSP_USE_CUDA", "1");
    Switch("DSP_CUDA_DEVICE", "1");
    ASSERT_EQ(clCudaDevice::SelectDevice(eCudaClass::Polyphase), 1);
    EXPECT_EQ(clCudaDevice::SetUp(eCudaClass::Polyphase, 256, 128), 192);
    EXPECT_EQ(Fake.GetCurrentDevice(), 1);
    Switch("DSP_CUDA_DEVICE", "0");
    ASSERT_EQ(clCudaDevice::SelectDevice(eCudaClass::Filter), 0);
    EXPECT_EQ(clCudaDevice::SetUp(eCudaClass::Filter, 128, 128), 128);
    EXPECT_EQ(Fake.GetCurrentDevice(), 0);
    // Properties that cannot be read keep the threads as they were.
    Fake.FailCall(clCudaFake::CallGetDeviceProperties, 101);
    EXPECT_EQ(clCudaDevice::SetUp(eCudaClass::Filter, 128, 77), 77);
    // No device remembered: nothing made current, properties of -1 fail.
    EXPECT_EQ(clCudaDevice::SetUp(eCudaClass::ClosedInterpolator, 128, 96), 96);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallSetDevice), 3);
    // A refused cudaSetDevice is an error.
    Fake.FailCall(clCudaFake::CallSetDevice, 101);
    try
    {
        clCudaDevice::SetUp(eCudaClass::Polyphase, 256, 128);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clCudaDevice::SetUp(): cudaSetDevice() error 101");
    }
}

TEST_F(SelectDeviceTest, FilterSetUpLockSerialises)
{
    clMutex &Lock = clCudaDevice::FilterSetUpLock();
    EXPECT_EQ(&Lock, &clCudaDevice::FilterSetUpLock());
    clSafeMutex Guard(&Lock);
    Guard.Lock();
    bool bTaken = true;
    std::thread Other([&] {
        clSafeMutex OtherGuard(&Lock);
        bTaken = OtherGuard.TryLock();
    });
    Other.join();
    EXPECT_FALSE(bTaken);
}
