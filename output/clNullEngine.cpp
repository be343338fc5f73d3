/*
 * A back-end without a device: pushed samples are discarded and pulls deliver silence, both at
 * once, so no sample passes through the queues and nothing paces the caller. The first push of a
 * run starts it. The rate list follows the SDM flag through two zero-terminated tables: Initialize
 * loads the PCM one and SetSDM swaps them. Methods that catch clException pass it on as
 * clXNullEngine with their own name in front.
 */
#include "output/clNullEngine.h"

#include <algorithm>

namespace
{

// Each table ends with a 0, which is no rate.
constexpr uint32_t upPCMRates[] = {32000,  44100,  48000,  64000,  88200,   96000,   128000,
                                   176400, 192000, 256000, 352800, 384000,  512000,  705600,
                                   768000, 1024000, 1411200, 1536000, 0};
constexpr uint32_t upSDMRates[] = {2048000,  2822400,  3072000,  4096000,  5644800,  6144000,
                                   8192000,  11289600, 12000000, 12288000, 16384000, 22579200,
                                   24000000, 24576000, 32768000, 45158400, 49152000, 0};

}  // namespace

clNullEngine::clNullEngine(const clXmlElement *pSettingsElement) : clAudioEngine(pSettingsElement) {}

clNullEngine::~clNullEngine() = default;

void clNullEngine::ListDevices(uint32_t, uint32_t)
{
    // Cleared first, so repeated listing still leaves a single device.
    vecDevices.clear();
    mapDevices.clear();
    mapDevices.emplace("default", "Default");
    vecDevices.emplace_back("default");
}

void clNullEngine::Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs,
                              uint32_t uDir, const clXmlElement *pSettingsElement)
{
    try
    {
        clNullEngine::Uninitialize();
        clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
        // Has to follow the base Initialize, which resets the format state; the rates and the bit
        // depth set earlier would not be sure to survive it.
        UseRateTable(upPCMRates);
        uDeviceBits = 32;
    }
    catch (const clException &e)
    {
        clRethrow<clXNullEngine>("clNullEngine::Initialize(): ", e);
    }
}

void clNullEngine::Uninitialize()
{
    try
    {
        vecRates.clear();
        uDeviceBits = 0;
        clAudioEngine::Uninitialize();
    }
    catch (const clException &e)
    {
        clRethrow<clXNullEngine>("clNullEngine::Uninitialize(): ", e);
    }
}

void clNullEngine::DiscoverFormats()
{
    try
    {
        vecFormats.clear();
        const uint32_t uFormatChannels = uChannels != 0 ? uChannels : 2;
        // With no bit limit set, the device depth is listed, 32 after Initialize; a limit of 24
        // makes every PCM entry say 24.
        const uint32_t uPCMBits = uBits != 0 ? uBits : uDeviceBits;
        for (const uint32_t *upRate = upPCMRates; *upRate != 0; ++upRate)
            vecFormats.push_back({0, *upRate, uPCMBits, uFormatChannels});
        for (const uint32_t *upRate = upSDMRates; *upRate != 0; ++upRate)
            vecFormats.push_back({1, *upRate, 1, uFormatChannels});
    }
    catch (const clException &e)
    {
        clRethrow<clXNullEngine>("clNullEngine::DiscoverFormats(): ", e);
    }
}

bool clNullEngine::SupportsSDM()
{
    return true;
}

bool clNullEngine::SetSDM(bool bEnable)
{
    try
    {
        bSDM = bEnable;
        // SetSampleRate checks against this list, so the mode has to be set before the rate:
        // 2822400 is refused while the PCM table is loaded.
        UseRateTable(bSDM ? upSDMRates : upPCMRates);
        return bSDM;
    }
    catch (const clException &e)
    {
        clRethrow<clXNullEngine>("clNullEngine::SetSDM(): ", e);
    }
}

bool clNullEngine::PushPCM(const int32_t *, uint64_t, bool &bPrefill)
{
    return Push(bPrefill);
}

bool clNullEngine::PushSDM(const unsigned char *, uint64_t, bool &bPrefill)
{
    return Push(bPrefill);
}

bool clNullEngine::PullPCM(int32_t *ipDst, uint64_t uFrames)
{
    std::fill_n(ipDst, QueueCount(uFrames, uChannels), 0);
    return true;
}

bool clNullEngine::PullSDM(unsigned char *ucpDst, uint64_t uFrames)
{
    // 0xAA has as many ones as zeros, which averages to silence in 1-bit audio; zero bytes would
    // be a full-scale offset.
    std::fill_n(ucpDst, QueueCount(uFrames, uChannels), (unsigned char)0xAA);
    return true;
}

bool clNullEngine::Push(bool &bPrefill)
{
    if (bPrefill)
    {
        // Cleared before the start, so a start that throws is not repeated by the next push. There
        // is no queue to fill, so the first push ends the prefill at once.
        bPrefill = false;
        StartOnDemand();
    }
    return true;
}

void clNullEngine::UseRateTable(const uint32_t *upTable)
{
    vecRates.clear();
    // Stops at the closing 0 and has no other bound, so each table passed in must end with one.
    for (; *upTable != 0; ++upTable)
        vecRates.push_back(*upTable);
}
