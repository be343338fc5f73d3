// Test helpers for the GPU layer: the fake runtime installed for one test,
// the environment switches restored after it, and the log lines it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/resample/gpu/clCudaApi.h"
#include "dsp/resample/gpu/clCudaDevice.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"
#include "tests/dsp/resample/gpu/fake/clCudaFake.h"

// The switches the device choice reads.
inline const char *const GpuSwitches[] = {"DSP_USE_CUDA", "DSP_POLYPHASE_USE_CUDA", "DSP_CLOSEDINTERPOLATOR_USE_CUDA",
                                          "DSP_FILTER_USE_CUDA", "DSP_CUDA_DEVICE"};

// Every test starts with the switches unset, no device remembered and no log
// lines; bFake puts the fake runtime in place of the build's.
class GpuEnvironment : public ::testing::Test
{
protected:
    explicit GpuEnvironment(bool bUseFake = true) : bFake(bUseFake) {}

    void SetUp() override
    {
        for (const char *cpName : GpuSwitches)
        {
            bWasSet.push_back(clEnvironment::IsSet(cpName));
            Saved.push_back(clEnvironment::GetValue(cpName).c_str());
            clEnvironment::Remove(cpName);
        }
        clCudaDevice::Forget();
        if (bFake)
            clCudaApi::Set(&Fake);
        Log.pHookContext = &Lines;
        clLogFile::pHookFunc = &Record;
    }

    void TearDown() override
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
        clCudaApi::Set(nullptr);
        clCudaDevice::Forget();
        for (size_t i = 0; i < std::size(GpuSwitches); i++)
            if (bWasSet[i])
                clEnvironment::SetValue(GpuSwitches[i], Saved[i].c_str(), true);
            else
                clEnvironment::Remove(GpuSwitches[i]);
    }

    // Sets the switch, or removes it for null.
    static void Switch(const char *cpName, const char *cpValue)
    {
        if (cpValue != nullptr)
            clEnvironment::SetValue(cpName, cpValue, true);
        else
            clEnvironment::Remove(cpName);
    }

    // The log lines written that contain strPart.
    size_t LinesWith(const std::string &strPart) const
    {
        size_t n = 0;
        for (const std::string &strLine : Lines)
            n += strLine.find(strPart) != std::string::npos ? 1 : 0;
        return n;
    }

    clCudaFake Fake;
    std::vector<std::string> Lines;

private:
    static void Record(void *pContext, char, const char *cpText, const char *)
    {
        if (pContext != nullptr)
            static_cast<std::vector<std::string> *>(pContext)->push_back(cpText);
    }

    bool bFake;
    std::vector<bool> bWasSet;
    std::vector<std::string> Saved;
};
