// Impulse-response files for the engine's tests, written by sox into a folder
// of their own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/system/TempFolder.h"

class ImpulseWaveFolder
{
public:
    std::string Path(const std::string &strName) const { return Folder.Path(strName); }
    // A WAVE file of 64-bit floats at uRate, uChannels interleaved.
    std::string Wave(const std::string &strName, const std::vector<double> &vecSamples, uint32_t uRate,
                     uint32_t uChannels = 1) const
    {
        const std::string strRaw = Path(strName + ".f64");
        std::ofstream(strRaw, std::ios::binary)
            .write(reinterpret_cast<const char *>(vecSamples.data()), std::streamsize(vecSamples.size() * 8));
        Sox("-t f64 -r " + std::to_string(uRate) + " -c " + std::to_string(uChannels) + " " + strRaw +
            " -e floating-point -b 64 " + Path(strName));
        return Path(strName);
    }
    // Runs sox quietly with the arguments.
    static void Sox(const std::string &strArguments)
    {
        const std::string strCommand = "sox -D -V1 " + strArguments;
        EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    }

private:
    TempFolder Folder;
};

// Gaussian noise under an exponential decay, seeded.
inline std::vector<double> DecayingNoise(int32_t lCount, uint32_t uSeed)
{
    std::mt19937 Gen(uSeed);
    std::normal_distribution<double> Dist(0.0, 0.1);
    std::vector<double> vecOut(lCount);
    for (int32_t i = 0; i < lCount; i++)
        vecOut[i] = Dist(Gen) * std::exp(-6.0 * i / lCount);
    return vecOut;
}
