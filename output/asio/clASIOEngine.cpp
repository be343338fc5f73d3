/*
 * Lists, loads and probes one ASIO driver and fills the rate, channel and format lists that the
 * engine base works from. Initialize looks up the drivers when no names are held and then runs
 * InitAudioBase, which loads one, asks for its I/O formats and ends in DiscoverRates, then
 * DiscoverChannels and ApplySampleType. SetSDM enters that chain again at DiscoverRates,
 * SetSampleRate at DiscoverChannels. The flag bDriverLoaded pairs each load with one ASIOExit,
 * while bSDM and uPackSDM together choose between PCM, DoP and native 1-bit handling.
 */
#include "output/asio/clASIOEngine.h"

#include "platform/MainWindow.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

// Rates in Hz, put to the driver one by one. DoP uses this table too, because its bits travel in
// PCM words of 16 bits each: an accepted 176400 then stands for the 1-bit rate 2822400.
constexpr uint32_t upPCMRates[] = {32000,  44100,  48000,  64000,  88200,  96000,   128000,  176400,  192000,
                                   256000, 352800, 384000, 512000, 705600, 768000, 1024000, 1411200, 1536000};
constexpr uint32_t upDSDRates[] = {2048000,  2822400,  3072000,  4096000,  5644800,  6144000,  8192000,
                                   11289600, 12000000, 12288000, 16384000, 22579200, 24000000, 24576000,
                                   32768000, 45158400, 49152000, 65536000, 90316800, 98304000};

// The uPackSDM value that selects DoP; with bSDM set, any other value is handled as native DSD.
constexpr uint32_t uPackDoP = 1;

// Device bit depth of a PCM sample type; 0 for a type not in the table.
uint32_t SampleTypeBits(ASIOSampleType iType)
{
    switch (iType)
    {
    case 0:
    case 16:
    case 8:
    case 24:
        return 16;
    case 9:
    case 25:
        return 18;
    case 10:
    case 26:
        return 20;
    case 1:
    case 3:
    case 11:
    case 17:
    case 19:
    case 27:
        return 24;
    case 2:
    case 4:
    case 18:
    case 20:
        return 32;
    default:
        // ApplySampleType takes 0 as no answer and keeps the uDeviceBits set earlier.
        return 0;
    }
}

// The process-wide driver list: made by the first lookup, kept to the end.
AsioDrivers *pAsioDrivers = nullptr;

}  // namespace

clASIOEngine::clASIOEngine()
{
    BuildBitReverse();
}

clASIOEngine::clASIOEngine(const clXmlElement *pSettingsElement) : clAudioEngine(pSettingsElement)
{
    BuildBitReverse();
}

clASIOEngine::~clASIOEngine()
{
    try
    {
        // Streaming has to end and the buffers have to go before ASIOExit closes the driver they
        // belong to.
        Stop();
        if (bDriverLoaded)
        {
            ASIOExit();
            bDriverLoaded = false;
        }
        vecDriverNames.clear();
        clAudioEngine::Uninitialize();
    }
    catch (...)
    {
    }
    // Outside the try, so it runs even when a step above threw; otherwise the process-wide pointer
    // could still lead the driver's callbacks to a destroyed object.
    ForgetCallbacks();
}

// Moves bit n of each index to bit 7 - n: 6 (00000110) gives 96 (01100000). Looking a result up
// again restores the index, so one table serves both directions.
void clASIOEngine::BuildBitReverse()
{
    for (uint32_t uValue = 0; uValue < 256; uValue++)
    {
        uint32_t uReversed = 0;
        for (uint32_t uBit = 0; uBit < 8; uBit++)
            uReversed |= ((uValue >> uBit) & 1u) << (7 - uBit);
        ucpBitReverse[uValue] = static_cast<unsigned char>(uReversed);
    }
}

uint32_t clASIOEngine::Execute(void *)
{
    return 0;
}

void clASIOEngine::LogError(const char *cpWhere, const char *cpWhat)
{
    // The concatenation is inside the try together with the log call, so a throw from either one
    // merely drops the line.
    try
    {
        Log.Add('#', (strLogName + " " + cpWhere + ": " + cpWhat).c_str());
    }
    catch (...)
    {
    }
}

void clASIOEngine::DeviceLookup(uint32_t, uint32_t)
{
    strLogName = uDirection == 1 ? "ASIO input" : "ASIO output";
    // InitAudioBase treats a null list as a failed load, so a lookup has to come before it at
    // least once in the process.
    if (pAsioDrivers == nullptr)
        pAsioDrivers = new AsioDrivers;
    // Emptied before the driver count is read, so a lookup that throws leaves no stale names and a
    // count of 0.
    vecDriverNames.clear();
    uDriverCount = 0;

    const int32_t iDrivers = pAsioDrivers->asioGetNumDev();
    if (iDrivers <= 0)
        throw clXASIOEngine("clASIOEngine::DeviceLookup(): lDrvs < 0");
    std::vector<char *> vecBuffers;
    try
    {
        vecDriverNames.assign(size_t(iDrivers), std::array<char, 128>{});
        vecBuffers.reserve(size_t(iDrivers));
    }
    catch (const std::bad_alloc &)
    {
        vecDriverNames.clear();
        throw clXASIOEngine("clASIOEngine::DeviceLookup(): malloc()");
    }
    LogLine(' ', (clString(" drivers: ") + clString(iDrivers)).c_str());
    // The pointers are taken only once vecDriverNames has its final size; resizing it afterwards
    // would move the arrays and leave them dangling.
    for (std::array<char, 128> &Name : vecDriverNames)
        vecBuffers.push_back(Name.data());
    const int32_t iFilled = pAsioDrivers->getDriverNames(vecBuffers.data(), iDrivers);
    // The list may fill fewer names than it counted. The rest stay as zero-filled entries in
    // vecDriverNames but do not become devices, and a negative result counts as 0.
    uDriverCount = iFilled < 0 ? 0 : uint32_t(iFilled);

    vecDevices.clear();
    mapDevices.clear();
    LogLine(' ', " found drivers:");
    for (uint32_t uIndex = 0; uIndex < uDriverCount; uIndex++)
    {
        const clString strName(vecDriverNames[uIndex].data());
        vecDevices.push_back(strName);
        mapDevices.emplace(strName, strName);
        LogLine(' ', (clString("\t'") + strName + "' (" + clString(uIndex) + ")").c_str());
    }
}

void clASIOEngine::Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs,
                              uint32_t uDir, const clXmlElement *pSettingsElement)
{
    // Closes the driver of an earlier call and empties vecDriverNames, so that the installed
    // drivers are read afresh below.
    Uninitialize();
    clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
    strLogName = uDirection == 1 ? "ASIO input" : "ASIO output";
    if (bDualWire)
    {
        LogLine('#', " dual wire not supported for ASIO");
        bDualWire = false;
        SetChannels(uChannelCount);
    }
    if (vecDriverNames.empty())
        DeviceLookup(uDir);
    // Counts when there is no settings element; with one, InitAudioBase replaces it by the
    // period_time key, or by 0 if that key is absent.
    iASIOPeriodTime = int32_t(uPeriodTime);
    InitAudioBase(strDeviceName, uDir);
}

void clASIOEngine::InitAudioBase(const clString &strNameIn, uint32_t)
{
    clString strName(strNameIn);
    if (bDriverLoaded)
    {
        ASIOExit();
        bDriverLoaded = false;
    }
    // Back to no offset and the identity map, so that keys from an earlier call do not linger.
    iASIOChannelOffset = 0;
    for (uint32_t uIndex = 0; uIndex < upChannelMap.size(); uIndex++)
        upChannelMap[uIndex] = uIndex;

    // An empty name means the first listed driver. With no names at all the method returns before
    // any key is read, and no driver is loaded.
    if (strName.IsEmpty())
    {
        if (vecDriverNames.empty())
            return;
        strName = clString(vecDriverNames[0].data());
    }

    // upSettingsCopy goes before pSettings. A null pKeys matters twice more: ASIO_SDMDIV is read
    // instead of the keys, and a failing ASIOInit returns instead of throwing.
    const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
    if (pKeys != nullptr)
    {
        const clString *pValue = nullptr;
        if (pKeys->GetAttribute(&pValue, "device") && !pValue->IsEmpty())
            strName = *pValue;
        if (pKeys->GetAttribute(&pValue, "channel_offset") && !pValue->IsEmpty())
            iASIOChannelOffset = pValue->ToInt();
        if (pKeys->GetAttribute(&pValue, "use_map") && pValue->ToInt() != 0)
            bUseChannelMap = true;
        if (pKeys->GetAttribute(&pValue, "pdm_div"))
        {
            // 1 means that DSD buffer sizes are in bytes, 8 that they are in bits, as SetSDM logs.
            // Any other value becomes 8, while an absent key leaves the divider alone.
            const int32_t iDivider = pValue->ToInt();
            if (iDivider == 1 || iDivider == 8)
                iSDMDivider = iDivider;
            else
            {
                iSDMDivider = 8;
                LogLine('#', " clASIOEngine::InitAudioBase(): invalid value for pdm_div");
            }
        }
        for (const clXmlElement *pChild : pKeys->listElements)
        {
            if (pChild->strName.Compare("channel") != 0)
                continue;
            const int32_t iSrc = pChild->GetAttribute("src").ToInt();
            const int32_t iDst = pChild->GetAttribute("dst").ToInt();
            // A src outside the eight entries is ignored, and for a repeated src the last element
            // wins: src 1 with dst 5 sets upChannelMap[1] to 5.
            if (iSrc >= 0 && iSrc < int32_t(upChannelMap.size()))
                upChannelMap[size_t(iSrc)] = uint32_t(iDst);
        }
        if (pKeys->GetAttribute(&pValue, "period_time"))
        {
            iASIOPeriodTime = pValue->ToInt();
            LogLine(' ', " period time set");
        }
        else
        {
            iASIOPeriodTime = 0;
            LogLine(' ', " period time not set, using default");
        }
    }
    else if (clEnvironment::IsSet("ASIO_SDMDIV"))
    {
        const clString strValue = clEnvironment::GetValue("ASIO_SDMDIV");
        // strtol stops at the first character that is no digit, so "8x" is taken as 8; text
        // without a number gives 0 and ends in the fallback.
        const long lDivider = std::strtol(strValue.c_str(), nullptr, 10);
        if (lDivider == 1 || lDivider == 8)
            iSDMDivider = int32_t(lDivider);
        else
        {
            iSDMDivider = 8;
            LogLine('#', " clASIOEngine::InitAudioBase(): invalid value for ASIO_SDMDIV");
        }
    }

    // Initialize still returns normally after a failed load. bDriverLoaded stays false, which
    // makes DiscoverRates and DiscoverFormats return without asking the driver.
    if (pAsioDrivers == nullptr || !pAsioDrivers->loadDriver(strName.c_str()))
    {
        LogError("win\\ASIO\\ASIOEngine", "AsioDrivers::loadDriver()");
        return;
    }
    // Set before ASIOInit, so that a driver which loads but fails to initialise is still closed by
    // the next Uninitialize or the destructor.
    bDriverLoaded = true;
    Log.Add(' ', (clString("Loaded ASIO driver: ") + strName).c_str());

    std::memset(&DriverInfo, 0, sizeof(DriverInfo));
    DriverInfo.iAsioVersion = 2;
    DriverInfo.vpSysRef = reinterpret_cast<void *>(hMainWindow.load());
    const ASIOError iInit = ASIOInit(&DriverInfo);
    if (iInit != AsioOk)
    {
        if (pKeys == nullptr)
            return;
        // The driver writes this text; the forced terminator keeps the concatenation below from
        // reading past the field.
        DriverInfo.cErrorMessage[sizeof(DriverInfo.cErrorMessage) - 1] = '\0';
        throw clXASIOEngine(std::string("clASIOEngine::InitAudioBase(): ASIOInit(): (") + std::to_string(iInit) +
                            ") " + DriverInfo.cErrorMessage);
    }

    // IoFormat writes the driver's answer back into iType, so the variable is set again before
    // each question.
    int32_t iType = AsioFormatDSD;
    if (IoFormat(AsioCanDoIoFormat, iType))
    {
        bDSDSupported = true;
        LogLine(' ', " device supports DSD");
        iType = AsioFormatPCM;
        // Asked only of drivers that accept DSD. One that refuses the DSD question keeps the
        // earlier bPCMSupported, which starts out true.
        bPCMSupported = IoFormat(AsioCanDoIoFormat, iType);
        if (bPCMSupported)
            LogLine(' ', " device supports PCM");
    }
    else
        bDSDSupported = false;

    // Only a starting value here: on success the driver's current format replaces it, and on
    // failure bSDM stays as it was.
    iType = AsioFormatPCM;
    if (IoFormat(AsioGetIoFormat, iType))
    {
        if (iType == AsioFormatDSD)
        {
            bSDM = true;
            LogLine(' ', " default format is DSD");
        }
        else
        {
            bSDM = false;
            LogLine(' ', " default format is PCM");
            bPCMSupported = true;
        }
    }
    // Comes last because bSDM, settled just above, decides which rate table is tried.
    DiscoverRates();
}

bool clASIOEngine::IoFormat(int32_t iSelector, int32_t &iType)
{
    ASIOIoFormat Format;
    std::memset(&Format, 0, sizeof(Format));
    Format.iFormatType = iType;
    // ASIOFuture reports success by a code of its own, not by AsioOk. Any other result counts as a
    // refusal and leaves iType untouched.
    if (ASIOFuture(iSelector, &Format) != AsioFutureSuccess)
        return false;
    iType = Format.iFormatType;
    return true;
}

uint32_t clASIOEngine::DiscoverRates()
{
    const bool bDoP = bSDM && uPackSDM == uPackDoP;
    const uint32_t *upTable = bSDM && !bDoP ? upDSDRates : upPCMRates;
    const size_t sizeTable = bSDM && !bDoP ? std::size(upDSDRates) : std::size(upPCMRates);
    const uint64_t uMultiplier = bDoP ? 16 : 1;
    if (!bDriverLoaded)
        return 0;

    vecRates.clear();
    LogLine(' ', " rates available:");
    for (size_t uIndex = 0; uIndex < sizeTable; uIndex++)
    {
        const uint32_t uEntry = upTable[uIndex];
        if (ASIOCanSampleRate(double(uEntry)) != AsioOk)
            continue;
        if (bSDM)
        {
            const uint64_t uValue = uMultiplier * uEntry;
            // Under DoP the product must reach a 1-bit rate: 96000 gives 1536000 and is dropped,
            // 176400 gives 2822400 and stays. Without bAnyDSD only multiples of 44100 pass, so
            // 192000, giving 3072000, is dropped as well.
            if (uValue >= 2000000 && (bAnyDSD || uValue % 44100 == 0))
                vecRates.push_back(uint32_t(uValue));
        }
        else
            vecRates.push_back(uEntry);
        // Logs the rate the driver accepted, so DoP lines show the PCM rate, and rates filtered
        // out above appear too.
        LogLine(' ', (clString("\t") + clString(uEntry)).c_str());
    }
    if (vecRates.empty())
        LogLine('!', " no sampling rates available");
    // The channels are read again with the rates, because a format switch in SetSDM can change the
    // sample type that uDeviceBits comes from.
    DiscoverChannels();
    return uint32_t(vecRates.size());
}

uint32_t clASIOEngine::DiscoverChannels()
{
    if (ASIOGetChannels(&iInputChannels, &iOutputChannels) != AsioOk)
        throw clXASIOEngine("clASIOEngine::DiscoverChannels(): ASIOGetChannels()");
    LogLine(' ', (clString(" channels: ") + clString(iInputChannels) + " in / " + clString(iOutputChannels) +
                  " out")
                     .c_str());
    const int32_t iCount = uDirection == 1 ? iInputChannels : iOutputChannels;
    std::vector<ASIOChannelInfo> vecInfo(size_t(iCount > 0 ? iCount : 0));
    vecChannelNames.clear();
    LogLine(' ', " channel map:");
    for (size_t uIndex = 0; uIndex < vecInfo.size(); uIndex++)
    {
        ASIOChannelInfo &Info = vecInfo[uIndex];
        std::memset(&Info, 0, sizeof(Info));
        // ASIOGetChannelInfo reads the channel number and direction from the structure, so both
        // must be set after the memset and before the call.
        Info.iChannel = int32_t(uIndex);
        Info.bIsInput = uDirection == 1 ? 1 : 0;
        if (ASIOGetChannelInfo(&Info) != AsioOk)
            throw clXASIOEngine("clASIOEngine::DiscoverChannels(): ASIOGetChannelInfo()");
        Info.cName[sizeof(Info.cName) - 1] = '\0';
        vecChannelNames.emplace_back(Info.cName);
        LogLine(' ', (clString("\t") + clString(uint32_t(uIndex)) + ": " + Info.cName).c_str());
        if (uIndex == 0)
            ApplySampleType(Info.iType);
    }
    return uint32_t(vecChannelNames.size());
}

void clASIOEngine::ApplySampleType(ASIOSampleType iType)
{
    // Native DSD has sample types of its own; DoP words are PCM to the driver and take the table
    // below. A DSD type not matched here is logged as unknown and leaves uDeviceBits unchanged.
    if (bSDM && uPackSDM != uPackDoP)
    {
        const char *cpName = "unknown";
        if (iType == 32 || iType == 33)
        {
            cpName = iType == 32 ? "LSB1" : "MSB1";
            uDeviceBits = 1;
        }
        else if (iType == 40)
        {
            cpName = "NER8";
            // This type spends a whole driver byte on each 1-bit sample, hence 8 and not 1.
            uDeviceBits = 8;
        }
        LogLine(' ', (clString(" DSD format ") + cpName).c_str());
        return;
    }
    const uint32_t uTypeBits = SampleTypeBits(iType);
    if (uTypeBits != 0)
        uDeviceBits = uTypeBits;
    LogLine(' ', (clString(" SampleFormat ") + clString(iType) + ", " + clString(uDeviceBits) + "-bit").c_str());
}

bool clASIOEngine::SupportsPCM()
{
    return bPCMSupported;
}

bool clASIOEngine::SupportsSDM()
{
    // DoP words need the base's 24 bits: a narrower device plays the markers
    // as noise.
    if (uPackSDM == uPackDoP)
        return clAudioEngine::SupportsSDM();
    return bDSDSupported;
}

bool clASIOEngine::SetSDM(bool bEnable)
{
    if (bEnable == bSDM)
        return bSDM;
    if (uPackSDM == uPackDoP)
    {
        // Under DoP the driver is not told of the switch, since it goes on receiving PCM words;
        // only the rate list changes.
        if (bEnable && !clAudioEngine::SupportsSDM())
            return bSDM;
        bSDM = bEnable;
    }
    else
    {
        int32_t iType = bEnable ? AsioFormatDSD : AsioFormatPCM;
        const bool bDone = IoFormat(AsioSetIoFormat, iType);
        if (bEnable)
        {
            bSDM = bDone;
            LogLine(' ', bDone ? " format set to DSD" : " failed to change format to DSD");
            LogLine(' ', iSDMDivider == 1 ? " DSD buffer size is in bytes" : " DSD buffer size is in bits");
        }
        else
        {
            // A refused return to PCM leaves the driver in DSD, so the flag stays true and the DSD
            // table remains in use.
            bSDM = !bDone;
            LogLine(' ', bDone ? " format set to PCM" : " failed to change format to PCM");
        }
    }
    // Also runs after a refused switch, so the lists match whatever bSDM has ended up as.
    DiscoverRates();
    return bSDM;
}

void clASIOEngine::SetSampleRate(uint32_t uStreamRate)
{
    if (uStreamRate != 0)
        clAudioEngine::SetSampleRate(uStreamRate);
    // Each DoP word carries 16 bits of the 1-bit stream: 2822400 >> 4 is 176400, the rate the
    // driver is asked for.
    const uint32_t uDriverRate = bSDM && uPackSDM == uPackDoP ? uDeviceRate >> 4 : uDeviceRate;
    const ASIOError iSet = ASIOSetSampleRate(double(uDriverRate));
    // For 0 a refusal is ignored, because the rate the driver really runs at is read back below.
    if (iSet != AsioOk && uStreamRate != 0)
        throw clXASIOEngine("clASIOEngine::SetSampleRate(): ASIOSetSampleRate()");
    if (uStreamRate == 0)
    {
        ASIOSampleRate dRate = 0.0;
        if (ASIOGetSampleRate(&dRate) != AsioOk)
            throw clXASIOEngine("clASIOEngine::SetSampleRate(): ASIOGetSampleRate()");
        // The driver reports a double, and the cast drops any fraction.
        SetCurrentRate(int32_t(dRate));
    }
    DiscoverChannels();
}

void clASIOEngine::ListFormats(const uint32_t *upTable, size_t sizeTable, bool bFormatSDM, uint32_t uFormatBits)
{
    for (size_t uIndex = 0; uIndex < sizeTable; uIndex++)
    {
        const uint32_t uRateEntry = upTable[uIndex];
        if (ASIOCanSampleRate(double(uRateEntry)) != AsioOk)
            continue;
        vecFormats.push_back({bFormatSDM ? 1u : 0u, uRateEntry, uFormatBits, uChannels});
        LogLine(' ', (clString("\t") + clString(uRateEntry) + "/" + clString(uFormatBits) + "/" +
                      clString(uChannels))
                         .c_str());
    }
}

void clASIOEngine::DiscoverFormats()
{
    if (!bDriverLoaded)
        return;
    vecFormats.clear();
    LogLine(' ', " PCM formats available:");
    int32_t iType = AsioFormatPCM;
    // The switch comes before the rate questions because ASIOCanSampleRate answers for the format
    // the driver is in at that moment.
    if (IoFormat(AsioSetIoFormat, iType))
        ListFormats(upPCMRates, std::size(upPCMRates), false, uDeviceBits);
    LogLine(' ', " DSD formats available:");
    iType = AsioFormatDSD;
    if (IoFormat(AsioSetIoFormat, iType))
        ListFormats(upDSDRates, std::size(upDSDRates), true, 1);
    iType = AsioFormatPCM;
    IoFormat(AsioSetIoFormat, iType);
    // Empty when both switches were refused or no rate was accepted. The PCM table is then tried
    // once more without depending on the selector.
    if (vecFormats.empty())
    {
        LogLine(' ', " format selector not supported, assuming PCM");
        LogLine(' ', " PCM formats available:");
        ListFormats(upPCMRates, std::size(upPCMRates), false, uDeviceBits);
    }
}

void clASIOEngine::Uninitialize()
{
    // Before ASIOExit, for the reason given in the destructor. Clearing bDriverLoaded afterwards
    // keeps a second Uninitialize, or the destructor, from closing the driver twice.
    Stop();
    if (bDriverLoaded)
    {
        ASIOExit();
        bDriverLoaded = false;
    }
    vecDriverNames.clear();
    uDriverCount = 0;
    clAudioEngine::Uninitialize();
}
