/*
 * Answers every ASIO call from the FakeAsioState the driver shares with whoever configured it, and
 * records calls there so a test can inspect them afterwards. CreateBuffers stores the buffer
 * halves and the host's callbacks in that state, and Start marks it running. From then on buffer
 * switches come either from the driver's clock thread through SwitchIfRunning or from a caller
 * stepping Switch directly. SwitchMutex ties the clock to Stop and the destructor, which clear
 * bRunning under it and then join the thread.
 */
#include "platform/asio/FakeAsioDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace
{

// Truncates to fit and always terminates: with a 32-byte destination at most 31 characters are
// kept. sizeDst must be at least 1, since 0 would wrap around in the subtraction.
void CopyText(char *cpDst, size_t sizeDst, const std::string &strText)
{
    const size_t sizeCopy = std::min(strText.size(), sizeDst - 1);
    std::memcpy(cpDst, strText.data(), sizeCopy);
    cpDst[sizeCopy] = '\0';
}

}  // namespace

FakeAsioDriver::FakeAsioDriver(std::shared_ptr<FakeAsioState> spNewState) : spState(std::move(spNewState))
{
    // Goes through the member because spNewState has been moved from and is null here.
    spState->iLoaded++;
}

FakeAsioDriver::~FakeAsioDriver()
{
    if (Clock.joinable())
    {
        {
            // Taking the mutex waits out a switch in progress. It is released before the join,
            // because the clock thread needs it to see bRunning cleared and leave its loop.
            std::lock_guard<std::mutex> Lock(spState->SwitchMutex);
            spState->bRunning = false;
        }
        JoinClock();
    }
    spState->iLoaded--;
}

void FakeAsioDriver::Install(const std::string &strName, const std::shared_ptr<FakeAsioState> &spState)
{
    // The lambda holds its own reference, so the state outlives the caller's pointer, and every
    // driver it creates works on the same state.
    AsioDrivers::Install(strName, [spState]() { return std::make_unique<FakeAsioDriver>(spState); });
}

ASIOError FakeAsioDriver::Init(ASIODriverInfo &Info)
{
    spState->iInits++;
    spState->vpSysRef = Info.vpSysRef;
    spState->iAsioVersion = Info.iAsioVersion;
    Info.iDriverVersion = 1;
    CopyText(Info.cName, sizeof(Info.cName), "Fake ASIO");
    // The version and name are already filled in at this point, so a failing Init still reports
    // them beside the error text.
    if (!spState->strInitError.empty())
    {
        CopyText(Info.cErrorMessage, sizeof(Info.cErrorMessage), spState->strInitError);
        return AsioNotPresent;
    }
    return AsioOk;
}

ASIOError FakeAsioDriver::GetChannels(int32_t &iInputs, int32_t &iOutputs)
{
    if (spState->bFailGetChannels)
        return AsioNotPresent;
    iInputs = spState->iInputs;
    iOutputs = spState->iOutputs;
    return AsioOk;
}

ASIOError FakeAsioDriver::GetChannelInfo(ASIOChannelInfo &Info)
{
    const bool bInput = Info.bIsInput != 0;
    const int32_t iCount = bInput ? spState->iInputs : spState->iOutputs;
    // The range check comes before the cast to size_t, which would turn a negative channel into a
    // huge index.
    if (spState->bFailChannelInfo || Info.iChannel < 0 || Info.iChannel >= iCount)
        return AsioNotPresent;
    const auto uIndex = size_t(Info.iChannel);
    const std::vector<std::string> &vecNames = bInput ? spState->vecInputNames : spState->vecOutputNames;
    const std::string strName = uIndex < vecNames.size()
                                    ? vecNames[uIndex]
                                    : std::string(bInput ? "In " : "Out ") + std::to_string(uIndex + 1);
    CopyText(Info.cName, sizeof(Info.cName), strName);
    Info.bIsActive = 0;
    Info.iChannelGroup = 0;
    // Inputs and outputs share vecPCMTypes: input 0 and output 0 both read entry 0.
    if (spState->iFormat == AsioFormatDSD)
        Info.iType = spState->iDSDType;
    else
        Info.iType = uIndex < spState->vecPCMTypes.size() ? spState->vecPCMTypes[uIndex] : spState->iPCMType;
    return AsioOk;
}

// The set follows the current I/O format, so a format switch through Future changes which rates
// are accepted while dRate keeps its value.
const std::set<double> &FakeAsioDriver::Rates() const
{
    return spState->iFormat == AsioFormatDSD ? spState->setDSDRates : spState->setPCMRates;
}

ASIOError FakeAsioDriver::CanSampleRate(ASIOSampleRate dRate)
{
    spState->iRateQueries++;
    return Rates().count(dRate) != 0 ? AsioOk : AsioNoClock;
}

ASIOError FakeAsioDriver::GetSampleRate(ASIOSampleRate &dRate)
{
    if (spState->bFailGetRate)
        return AsioNotPresent;
    dRate = spState->dRate;
    return AsioOk;
}

ASIOError FakeAsioDriver::SetSampleRate(ASIOSampleRate dRate)
{
    // Recorded before the checks, so refused rates appear in the list too.
    spState->vecSetRates.push_back(dRate);
    if (spState->bFailSetRate || Rates().count(dRate) == 0)
        return AsioNoClock;
    spState->dRate = dRate;
    return AsioOk;
}

ASIOError FakeAsioDriver::Future(int32_t iSelector, void *vpParam)
{
    spState->iFutureCalls++;
    if (!spState->bIoFormatSelector || vpParam == nullptr)
        return AsioNotPresent;
    auto *pFormat = static_cast<ASIOIoFormat *>(vpParam);
    const int32_t iType = pFormat->iFormatType;
    // Judges the type the caller passed in. The get selector ignores it and overwrites the field
    // with the current format.
    const bool bCan = (iType == AsioFormatPCM && spState->bCanPCM) || (iType == AsioFormatDSD && spState->bCanDSD);
    switch (iSelector)
    {
    case AsioCanDoIoFormat:
        return bCan ? AsioFutureSuccess : AsioNotPresent;
    case AsioGetIoFormat:
        pFormat->iFormatType = spState->iFormat;
        return AsioFutureSuccess;
    case AsioSetIoFormat:
        if (!bCan)
            return AsioNotPresent;
        spState->iFormat = iType;
        return AsioFutureSuccess;
    default:
        return AsioNotPresent;
    }
}

void FakeAsioDriver::JoinClock()
{
    // A thread that joins itself gets an exception, hence the id check. After a join Clock is no
    // longer joinable, which lets a later Start create a new thread.
    if (Clock.joinable() && Clock.get_id() != std::this_thread::get_id())
        Clock.join();
}

ASIOError FakeAsioDriver::GetBufferSize(int32_t &iMin, int32_t &iMax, int32_t &iPreferred, int32_t &iGranularity)
{
    if (spState->bFailBufferSize)
        return AsioNotPresent;
    iMin = spState->iMinSize;
    iMax = spState->iMaxSize;
    iPreferred = spState->iPreferredSize;
    iGranularity = spState->iGranularity;
    return AsioOk;
}

ASIOError FakeAsioDriver::CreateBuffers(ASIOBufferInfo *pInfos, int32_t iChannels, int32_t iBufferSize,
                                        const ASIOCallbacks &Callbacks)
{
    if (spState->bFailCreateBuffers || spState->bBuffers)
        return AsioNotPresent;
    // All records are checked before anything is stored, so a refused call leaves the previous
    // buffers and callbacks untouched.
    for (int32_t iRecord = 0; iRecord < iChannels; iRecord++)
    {
        const int32_t iCount = pInfos[iRecord].bIsInput != 0 ? spState->iInputs : spState->iOutputs;
        if (pInfos[iRecord].iChannelNum < 0 || pInfos[iRecord].iChannelNum >= iCount)
            return AsioNotPresent;
    }
    // For 2 records of 1024 frames this makes 4 halves of 8192 bytes; record 1 has entries 2 and
    // 3.
    spState->vecHalves.assign(2 * size_t(iChannels),
                              std::vector<unsigned char>(size_t(iBufferSize) * FakeAsioState::kBytesPerFrame, 0));
    for (int32_t iRecord = 0; iRecord < iChannels; iRecord++)
        for (int32_t iHalf = 0; iHalf < 2; iHalf++)
            pInfos[iRecord].vpBuffers[iHalf] = spState->Half(size_t(iRecord), iHalf);
    // Copied after the loop above so that the saved records include the buffer pointers.
    spState->vecBufferInfo.assign(pInfos, pInfos + iChannels);
    spState->iBufferSize = iBufferSize;
    spState->Callbacks = Callbacks;
    spState->bHaveCallbacks = true;
    spState->bBuffers = true;
    return AsioOk;
}

ASIOError FakeAsioDriver::DisposeBuffers()
{
    spState->iDisposes++;
    if (!spState->bBuffers)
        return AsioNotPresent;
    spState->bBuffers = false;
    spState->bRunning = false;
    return AsioOk;
}

ASIOError FakeAsioDriver::GetLatencies(int32_t &iInput, int32_t &iOutput)
{
    if (spState->bFailLatencies)
        return AsioNotPresent;
    iInput = spState->iInputLatency;
    iOutput = spState->iOutputLatency;
    return AsioOk;
}

ASIOError FakeAsioDriver::OutputReady()
{
    spState->iOutputReadyCalls++;
    return spState->bOutputReady ? AsioOk : AsioNotPresent;
}

ASIOError FakeAsioDriver::Start()
{
    spState->iStarts++;
    if (spState->bFailStart || !spState->bBuffers)
        return AsioNotPresent;
    spState->lSamplePosition = 0;
    spState->bRunning = true;
    if (spState->bRealClock && !Clock.joinable())
    {
        // 1024 frames at 44100 Hz give about 23.2 ms.
        const auto Period = std::chrono::duration<double>(double(spState->iBufferSize) / spState->dRate);
        Clock = std::thread(
            [this, Period]
            {
                auto Next = std::chrono::steady_clock::now();
                for (int32_t iHalf = 0; spState->SwitchIfRunning(iHalf); iHalf ^= 1)
                {
                    // Deadlines add up from the thread's start instead of from the current time,
                    // so time spent in callbacks does not accumulate as drift. The first switch,
                    // of half 0, happens at once.
                    Next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(Period);
                    std::this_thread::sleep_until(Next);
                }
            });
    }
    return AsioOk;
}

ASIOError FakeAsioDriver::Stop()
{
    {
        std::lock_guard<std::mutex> Lock(spState->SwitchMutex);
        spState->iStops++;
        spState->bRunning = false;
    }
    JoinClock();
    // A configured failure changes only the answer; the stream has stopped by now.
    return spState->bFailStop ? AsioNotPresent : AsioOk;
}

ASIOError FakeAsioDriver::GetSamplePosition(ASIOSamples &Position, ASIOTimeStamp &Stamp)
{
    if (spState->bFailSamplePosition)
        return AsioNotPresent;
    const auto uPosition = uint64_t(spState->lSamplePosition);
    Position.uHi = uint32_t(uPosition >> 32);
    Position.uLo = uint32_t(uPosition);
    // Milliseconds to nanoseconds, widened first because 32 bits would overflow after about 4.3
    // seconds. A reading of 5000 gives 5000000000, split into uHi 1 and uLo 705032704.
    const uint64_t uNow = uint64_t(timeGetTime()) * 1000000u;
    Stamp.uHi = uint32_t(uNow >> 32);
    Stamp.uLo = uint32_t(uNow);
    return AsioOk;
}

ASIOTime *FakeAsioState::Switch(int32_t iHalf, ASIOTime *pTime, bool bTimeInfo)
{
    if (!bHaveCallbacks)
        return nullptr;
    ASIOTime *pAnswer = nullptr;
    if (bTimeInfo || pTime != nullptr)
        pAnswer = Callbacks.fnBufferSwitchTimeInfo(pTime, iHalf, 1);
    else
        Callbacks.fnBufferSwitch(iHalf, 1);
    // Advances after the callback, so a host asking for the position inside it gets the start of
    // this block: 0 in the first switch after Start, then 1024 with 1024-frame buffers.
    lSamplePosition += iBufferSize;
    return pAnswer;
}

bool FakeAsioState::SwitchIfRunning(int32_t iHalf)
{
    // Held across the whole callback, so once Stop has taken the mutex and cleared bRunning, no
    // further switch gets past the check.
    std::lock_guard<std::mutex> Lock(SwitchMutex);
    if (!bRunning.load())
        return false;
    Switch(iHalf);
    return true;
}

void FakeAsioState::RateChanged(double dNewRate)
{
    if (bHaveCallbacks)
        Callbacks.fnSampleRateDidChange(dNewRate);
}

int32_t FakeAsioState::Message(int32_t iSelector, int32_t iValue)
{
    // A result of 0 can mean either that no callbacks are registered or that the host answered 0.
    return bHaveCallbacks ? Callbacks.fnAsioMessage(iSelector, iValue, nullptr, nullptr) : 0;
}
